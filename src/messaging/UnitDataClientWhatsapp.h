#pragma once
// The WhatsApp message store and sender: modules register outgoing texts and files in
// WHATSAPP_MENSAGEM; a task later sends the pending ones through the gateway configured
// for the issuing company (WHATSAPP_CONFIG), and another asks the gateway to check
// numbers. Created per job, prepared, used and freed.
#include <cstddef>
#include <string>

#include "db/ClientDataSet.h"
#include "db/Query.h"
#include "foundation/UnitDataAux.h"

// The largest file a message may carry. It travels whole in one request body, in Base64
// (a third larger), and goes to the log and the HTTP journal as it is sent; the gateway
// publishes no limit of its own (WhatsApp's is 100 MB for a document).
inline constexpr std::size_t kTamanhoMaximoArquivoWhatsapp = 16 * 1024 * 1024;

// Loads the ids of the messages still to send (not marked sent and registered less than
// 24 hours ago by the program's clock, oldest first) into FDataBase's first work query
// and opens it. False (logged) when the query is busy or fails.
bool ConsultaMensagensPendentes(TDataAux& FDataBase);

class TDataClientWhatsapp : public TDataModulo {
public:
    TDataClientWhatsapp();

    db::FDQuery QryWhatsappMsg{this, "QryWhatsappMsg"};
    db::ClientDataSet CdsWhatsappMsg{this, "CdsWhatsappMsg"};
    db::FDQuery QryWhatsappTxt{this, "QryWhatsappTxt"};
    db::ClientDataSet CdsWhatsappTxt{this, "CdsWhatsappTxt"};
    db::FDQuery QryWhatsappArq{this, "QryWhatsappArq"};
    db::ClientDataSet CdsWhatsappArq{this, "CdsWhatsappArq"};

    // The id of the message registered last.
    int FWhatsappMesgId = 0;

    // The company's configuration (WHATSAPP_CONFIG). Database errors reach the caller.
    // The gateway kind: apiNenhuma without a row, with the row switched off or without a
    // known kind.
    TAux::TApi WhatsappApiConfigurada(int FIdEmitente);
    // The gateway key, whether the row is switched on or not; empty without a row.
    std::string WhatsappTokenConfigurado(int FEmitente);
    // The sender's number; empty without a row, with the row switched off or blank.
    std::string WhatsappFoneConfigurado(int FIdEmitente);

    // Registers a message of company 1 from its configured number to FPara, the message and
    // its text or file in one transaction. Numbers shorter than 12 characters are
    // normalised or refused as the parameter store's WhatsappTelefone* switches say; a
    // sender, recipient or file path longer than its column is refused.
    bool WhatsappRegistraMensagem(const std::string& FTexto, const std::string& FPara);
    // FArquivo.Caminho holds the file's full path; the sender reads the file from it.
    bool WhatsappRegistraMensagem(const TAux::TArquivo& FArquivo, const std::string& FPara);
    // For every phone, in order: the text (unless blank) and every file with a path.
    // False when any of them was not registered.
    bool WhatsappRegistraMensagem(const std::string& FTexto, const TAux::TPesFones& FFones,
                                  const TAux::TArquivos& FArquivos);

    // Sends one stored message through its company's gateway and marks it sent. False,
    // and the message stays pending, when it has no content, its kind is unknown or
    // nothing transmitted it.
    bool ComandoEnviaMensagem(int FIdMensagem);
    // Sends every pending message, oldest first; a failed one stays pending for the next
    // run. True once the list was read. FFalhaAoEnviar has no effect.
    bool ComandoEnviaMensagensPendentes(bool FFalhaAoEnviar);
    // Asks company 1's gateway to check the numbers FFones (separated by commas); an
    // empty list is made from the ONE database's numbers not verified in the last 30 days.
    bool ComandoChecaNumeros(const std::string& FFones);

private:
    // Steps shared by the text and file forms: numbers, key, the message row and, through
    // FConteudo, its content row, all in one transaction.
    template <typename Conteudo>
    bool RegistraMensagem(TAux::TTipoMensagem FTipo, const std::string& FPara, Conteudo&& FConteudo);
    // A number as the parameter FChave says: normalised when it is on and the trimmed
    // number is shorter than 12 characters; FLinha prefixes the number's log line.
    std::string TrataFone(const std::string& FNumero, const std::string& FChave, const std::string& FLinha);
    bool Ligado(const std::string& FChave, int FPadrao);

    // Runs FPedido on a gateway client prepared on this module's connections and logs
    // FLinhaOK after its success; only the WhatsGW kind transmits, any other gets FRecusa.
    template <typename Pedido>
    bool PeloGateway(TAux::TApi FApi, const std::string& FRecusa, const std::string& FLinhaOK, Pedido&& FPedido);
    bool EnviaTexto(TAux::TApi FApi, const std::string& FDe, const std::string& FPara, const std::string& FTexto,
                    const std::string& FId, const std::string& FToken);
    bool EnviaArquivo(TAux::TApi FApi, const std::string& FDe, const std::string& FPara, const std::string& FArquivo,
                      const std::string& FDescricao, const std::string& FId, const std::string& FToken);
    bool ChecaNumerosWhatsapp(TAux::TApi FApi, const std::string& FDe, const std::string& FNumeros,
                              const std::string& FToken);
    // The ONE database's numbers due for a check, separated by commas.
    std::string FonesParaVerificar();
};
