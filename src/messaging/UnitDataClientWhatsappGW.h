#pragma once
// The client of the WhatsGW gateway: a text, a file or a number check, each one JSON body
// posted over plain HTTP through the journalled request helper. Created per request,
// prepared, used once and freed.
#include <string>
#include <utility>
#include <vector>

#include "foundation/UnitDataAux.h"

class TDataClientWhatsappGW : public TDataModulo {
public:
    TDataClientWhatsappGW();

    // The gateway's addresses: "http://" + the host of Config.ini (section WHATSAPP, key
    // Host) + the path; set by the preparation.
    std::string FUrlSend;
    std::string FUrlCheckExistNumbers;
    // The connect and the read time-out of each request: Config.ini, section WHATSAPP, key
    // TempoLimite (milliseconds), else 5,000; set by the preparation.
    int FTempoLimiteMs = 5000;

    // Each is true when the gateway answered 2xx with a JSON object whose "result" is a
    // text other than "FAIL" (any letter case). The key never reaches the log or the
    // journal in clear.
    bool EnviaTexto(const std::string& Fapikey, const std::string& Fphone_number,
                    const std::string& Fcontact_phone_number, const std::string& Fmessage_body,
                    const std::string& Fmessage_custom_id);
    // Fmessage_body: the file's content in Base64.
    bool EnviaArquivo(const std::string& Fapikey, const std::string& Fphone_number,
                      const std::string& Fcontact_phone_number, const std::string& Fmessage_custom_id,
                      const std::string& Fmessage_type, const std::string& Fmessage_caption,
                      const std::string& Fmessage_body_mimetype, const std::string& Fmessage_body_filename,
                      const std::string& Fmessage_body);
    // Fnumbers: the numbers separated by commas. The per-number answer is not read.
    bool CheckExistNumbers(const std::string& Fapikey, const std::string& Fphone_number, const std::string& Fnumbers);

protected:
    bool PreparaModuloComplemento() override;

private:
    // Builds the body from its members, posts it to FURL and judges the answer.
    bool Envia(const std::string& FOperacao, const std::string& FURL,
               const std::vector<std::pair<std::string, std::string>>& FMembros);
};
