#include "messaging/UnitDataClientWhatsappGW.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "platform/TextCase.h"

namespace {

constexpr const char* kCaminhoSend = "/api/WhatsGw/Send";
constexpr const char* kCaminhoCheckExistNumbers = "/api/WhatsGw/CheckExistNumbers";
constexpr const char* kUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/51.0.2704.103 Safari/537.36";
// The connect and the read time-out, unless Config.ini names others.
constexpr int kTempoLimitePadraoMs = 5000;

using TMembros = std::vector<std::pair<std::string, std::string>>;

std::string Mascarado(const std::string& valor) { return valor.empty() ? valor : "***"; }

// One JSON string: a message text can hold quotes, backslashes and line breaks, and
// each must stay inside its own member.
std::string TextoJson(const std::string& valor) {
    return nlohmann::json(valor).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The gateway's body layout: "{  " + members separated by ",   " + " }", each member as
// "name": "value".
std::string CorpoJson(const TMembros& membros) {
    std::string corpo = "{  ";
    for (std::size_t i = 0; i < membros.size(); ++i) {
        if (i > 0) corpo += ",   ";
        corpo += "\"" + membros[i].first + "\": " + TextoJson(membros[i].second);
    }
    return corpo + " }";
}

// Each character beyond ASCII, and each malformed one, as "?".
std::string SomenteAscii(const std::string& texto) {
    std::string lido;
    lido.reserve(texto.size());
    for (std::size_t posicao = 0; posicao < texto.size();) {
        const std::size_t inicio = posicao;
        bool valido = false;
        const char32_t c = platform::NextCodePoint(texto, posicao, &valido);
        if (valido && c < 0x80) lido.append(texto, inicio, posicao - inicio);
        else lido.push_back('?');
    }
    return lido;
}

// A text of the answer as the log shows it: cut, with its secrets masked as it came, then
// reduced to ASCII (and upper-cased by the caller where the line wants it). Masked after
// either change, a secret would no longer be recognised in the spelling they make.
std::string AsciiLog(const std::string& texto) { return SomenteAscii(ValorLogMascarado(texto)); }

std::string Maiusculas(std::string texto) {
    for (char& c : texto) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return texto;
}

} // namespace

TDataClientWhatsappGW::TDataClientWhatsappGW() : TDataModulo("DataClientWhatsappGW") {}

bool TDataClientWhatsappGW::PreparaModuloComplemento() {
    const std::string host(platform::Trim(ParametroIni("WHATSAPP", "Host", "", false)));
    FUrlSend = "http://" + host + kCaminhoSend;
    FUrlCheckExistNumbers = "http://" + host + kCaminhoCheckExistNumbers;
    FTempoLimiteMs = TempoLimiteIni("WHATSAPP", kTempoLimitePadraoMs);
    return true;
}

bool TDataClientWhatsappGW::EnviaTexto(const std::string& Fapikey, const std::string& Fphone_number,
                                       const std::string& Fcontact_phone_number, const std::string& Fmessage_body,
                                       const std::string& Fmessage_custom_id) {
    AdicionaLog("EnviaTexto:");
    AdicionaLog("-apikey= " + Mascarado(Fapikey) + ";");
    AdicionaLog("-phone_number= " + Fphone_number + ";");
    AdicionaLog("-contact_phone_number= " + Fcontact_phone_number + ";");
    AdicionaLog("-message_body= " + ValorLog(Fmessage_body) + ";");
    AdicionaLog("-message_custom_id= " + Fmessage_custom_id + ";");
    return Envia("EnviaTexto", FUrlSend,
                 {{"apikey", Fapikey},
                  {"phone_number", Fphone_number},
                  {"contact_phone_number", Fcontact_phone_number},
                  {"message_custom_id", Fmessage_custom_id},
                  {"message_type", "text"},
                  {"message_body", Fmessage_body},
                  {"check_status", "1"},
                  {"schedule", platform::FormatDateTime("yyyy/MM/dd hh:mm:ss", platform::Now())},
                  {"message_to_group", "0"}});
}

bool TDataClientWhatsappGW::EnviaArquivo(const std::string& Fapikey, const std::string& Fphone_number,
                                         const std::string& Fcontact_phone_number,
                                         const std::string& Fmessage_custom_id, const std::string& Fmessage_type,
                                         const std::string& Fmessage_caption,
                                         const std::string& Fmessage_body_mimetype,
                                         const std::string& Fmessage_body_filename, const std::string& Fmessage_body) {
    AdicionaLog("EnviaArquivo:");
    AdicionaLog("-apikey= " + Mascarado(Fapikey) + ";");
    AdicionaLog("-phone_number= " + Fphone_number + ";");
    AdicionaLog("-contact_phone_number= " + Fcontact_phone_number + ";");
    AdicionaLog("-message_custom_id= " + Fmessage_custom_id + ";");
    AdicionaLog("-Fmessage_type= " + Fmessage_type + ";");
    AdicionaLog("-Fmessage_caption= " + ValorLog(Fmessage_caption) + ";");
    AdicionaLog("-Fmessage_body_mimetype= " + Fmessage_body_mimetype + ";");
    AdicionaLog("-Fmessage_body_filename= " + Fmessage_body_filename + ";");
    AdicionaLog("-message_body= " + ValorLog(Fmessage_body) + ";");
    return Envia("EnviaArquivo", FUrlSend,
                 {{"apikey", Fapikey},
                  {"phone_number", Fphone_number},
                  {"contact_phone_number", Fcontact_phone_number},
                  {"message_custom_id", Fmessage_custom_id},
                  {"message_type", Fmessage_type},
                  {"message_caption", Fmessage_caption},
                  {"message_body_mimetype", Fmessage_body_mimetype},
                  {"message_body_filename", Fmessage_body_filename},
                  {"message_body", Fmessage_body}});
}

bool TDataClientWhatsappGW::CheckExistNumbers(const std::string& Fapikey, const std::string& Fphone_number,
                                              const std::string& Fnumbers) {
    AdicionaLog("CheckExistNumbers:");
    AdicionaLog("-apikey= " + Mascarado(Fapikey) + ";");
    AdicionaLog("-phone_number= " + Fphone_number + ";");
    AdicionaLog("-Fnumbers= " + ValorLog(Fnumbers) + ";");
    return Envia("CheckExistNumbers", FUrlCheckExistNumbers,
                 {{"apikey", Fapikey}, {"phone_number", Fphone_number}, {"numbers", Fnumbers}});
}

bool TDataClientWhatsappGW::Envia(const std::string& FOperacao, const std::string& FURL, const TMembros& FMembros) {
    bool resultado = false;
    try {
        if (!FDataBase) throw std::runtime_error("Módulo não preparado");
        AdicionaLog("-Prepara: Parâmetro(s) de envio;");
        const std::string corpo = CorpoJson(FMembros);

        AdicionaLog("-Prepara: Componente de envio;");
        TIdHTTP cliente;
        cliente.Request.headers = {{"User-Agent", kUserAgent}};
        // The read time-out is silence: a large file on a slow uplink goes on as long as
        // bytes move, within the request's deadline (platform/HttpClient.h).
        cliente.Request.connectTimeoutMs = FTempoLimiteMs;
        cliente.Request.idleTimeoutMs = FTempoLimiteMs;

        AdicionaLog("-Executa: Envio da requsição;");
        std::string resposta;
        if (!FDataBase->RequisicaoHTTP(cliente, FURL, corpo, resposta, TAux::hmPost, TAux::apiWhatsappGW)) {
            AdicionaLog("=Requisição não enviada;");
        } else {
            AdicionaLog("-Verifica: Resultado;");
            AdicionaLog("-Response= " + ValorLogMascarado(resposta) + ";");
            // Read in UTF-8, not reduced to ASCII first: each text logged from it is masked
            // before it is reduced. Malformed text reads as "?", so that an answer is judged
            // by its "result" whatever the members beside it hold.
            const nlohmann::json retorno = platform::ParseJsonReadingMalformedTextAsQuestionMarks(resposta);
            if (!retorno.is_object()) throw std::runtime_error("A resposta não é um objeto JSON");
            const auto membro = retorno.find("result");
            if (membro == retorno.end() || !membro->is_string())
                throw std::runtime_error("A resposta não traz o texto \"result\"");
            const std::string result = membro->get<std::string>();
            AdicionaLog("-Result= " + AsciiLog(result) + ";");
            if (Maiusculas(result) == "FAIL") {
                AdicionaLog("=Resultado não confirmado. [" + Maiusculas(AsciiLog(retorno.dump())) + "];");
            } else {
                AdicionaLog("-" + FOperacao + " = OK;");
                resultado = true;
            }
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog(FOperacao + ";");
    return resultado;
}
