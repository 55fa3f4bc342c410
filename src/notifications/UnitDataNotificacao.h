#pragma once
// The notification engine: an event on a business operation (a reason, the operation and
// the event's time) becomes the user notices and WhatsApp messages that CONFIG_NOTIFICACAO
// configures for the reason. Each is recorded in NOTIFICACAO with its links to the
// operation and to the notice or message. Created per event, prepared, used and freed.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/ClientDataSet.h"
#include "db/Query.h"
#include "db/Variant.h"
#include "foundation/UnitDataAux.h"
#include "platform/DateTime.h"

// The channel, stored in TIPO; only notices and WhatsApp messages are produced.
enum TTipoNotificacao : int { tipnotNenhum, tipnotAviso, tipnotEmail, tipnotWhatsapp, tipnotPushNotf };

// The kind of a reason.
enum TTipoMotivo : int { tipmotNenhum, tipmotOutros, tipmotOperacao };

// The reason, stored in MOTIVO; the order is the stored format. The comments name the
// source of the template fields.
enum TMotivoNotificacao : int {
    motnotNenhum,                     // none
    motnotOutros,                     // none
    motnotOperacaoCriacao,            // VIEW_GRID_ESTOQUE_OPERACOES
    motnotOperacaoEdicao,             // VIEW_GRID_ESTOQUE_OPERACOES
    motnotOperacaoCancelamento,       // VIEW_GRID_ESTOQUE_OPERACOES
    motnotOperacaoExclusao,           // VIEW_GRID_ESTOQUE_OPERACOES
    motnotOperacaoVisualizada,        // OPERACAO_EXECUCAO
    motnotOperacaoImpressao,          // OPERACAO_EXECUCAO
    motnotOperacaoEnvioEmail,         // OPERACAO_EXECUCAO
    motnotOperacaoEnvioWhatsapp,      // OPERACAO_EXECUCAO
    motnotVndPedidoFinalizado,        // VIEW_GRID_VENDA_PEDIDOS
    motnotSrvOrdemImpressao,          // OPERACAO_EXECUCAO
    motnotSrvOrdemAbertura,           // VIEW_GRID_SERVICO_ORDENS
    motnotSrvOrdemEncerramento,       // VIEW_GRID_SERVICO_ORDENS
    motnotSrvOrdemEntrega,            // VIEW_GRID_SERVICO_ORDENS
    motnotVndCondicionalAbertura,     // VIEW_GRID_VENDA_CONSIGNADOS
    motnotVndCondicionalDevolucao,    // VIEW_GRID_ESTOQUE_OPERACOES
    motnotVndCondicionalConfirmacao,  // VIEW_GRID_ESTOQUE_OPERACOES
    motnotSrvOrdOticaAbertura,        // VIEW_GRID_SERVICO_ORDENS_OTICA
    motnotSrvOrdOticaEncerramento,    // VIEW_GRID_SERVICO_ORDENS_OTICA
    motnotSrvOrdOticaEntrega,         // VIEW_GRID_SERVICO_ORDENS_OTICA
};

// tipmotOperacao for the operation reasons (2 to 20), tipmotOutros for any other value.
TTipoMotivo TipoMotFromMotivo(TMotivoNotificacao FMotivo);
// The value's name ("tipnotAviso", "motnotOperacaoCriacao"); empty for a value outside
// the enumeration.
std::string TipoNotificacaoToStr(TTipoNotificacao FTipo);
std::string MotivoNotificacaoToStr(TMotivoNotificacao FMotivo);

class TDataNotificacao : public TDataModulo {
public:
    TDataNotificacao();
    ~TDataNotificacao() override;

    db::FDQuery QryNotificacao{this, "QryNotificacao"};
    db::ClientDataSet CdsNotificacao{this, "CdsNotificacao"};
    db::FDQuery QryNotificacaoRegistro{this, "QryNotificacaoRegistro"};
    db::ClientDataSet CdsNotificacaoRegistro{this, "CdsNotificacaoRegistro"};
    db::FDQuery QryNotificacaoAviso{this, "QryNotificacaoAviso"};
    db::ClientDataSet CdsNotificacaoAviso{this, "CdsNotificacaoAviso"};
    db::FDQuery QryNotificacaoEmail{this, "QryNotificacaoEmail"};
    db::ClientDataSet CdsNotificacaoEmail{this, "CdsNotificacaoEmail"};
    db::FDQuery QryNotificacaoWhatsapp{this, "QryNotificacaoWhatsapp"};
    db::ClientDataSet CdsNotificacaoWhatsapp{this, "CdsNotificacaoWhatsapp"};
    db::FDQuery QryConfigNotificacao{this, "QryConfigNotificacao"};
    db::ClientDataSet CdsConfigNotificacao{this, "CdsConfigNotificacao"};
    db::FDQuery QryConfigNotificacaoParametro{this, "QryConfigNotificacaoParametro"};
    db::ClientDataSet CdsConfigNotificacaoParametro{this, "CdsConfigNotificacaoParametro"};
    db::FDQuery QryConfigNotificacaoMensagem{this, "QryConfigNotificacaoMensagem"};
    db::ClientDataSet CdsConfigNotificacaoMensagem{this, "CdsConfigNotificacaoMensagem"};
    // The operation's row of the reason's source, kept until the next one is loaded.
    db::FDQuery QryDadosMensagem{this, "QryDadosMensagem"};
    db::ClientDataSet CdsDadosMensagem{this, "CdsDadosMensagem"};

    // Registers what the reason is configured to produce for the event on the operation
    // FIdOperacao at FDataHora: notices (TIPO 1) for the operation's company, user and
    // seller, WhatsApp messages (TIPO 3) for their WhatsApp phones and the participant's.
    // Each notice or message is registered with its notification rows in one transaction,
    // at most once per recipient for the event, so a retried event adds only what is
    // missing. False for a missing operation, a configuration that could not be read or
    // any notice or message not registered; true for an event a day or more away from
    // now (nothing registered) and for a reason without configuration. Errors outside the
    // single notices and messages reach the caller.
    bool RegistraNotificacoesOperacao(TMotivoNotificacao FMotivo, int FIdOperacao, platform::TDateTime FDataHora);

    // A new notification (FIdNotificacao gets its identifier) of the reason and channel,
    // dated now, for the event at FDataHora.
    bool RegistraNotificacao(int& FIdNotificacao, TMotivoNotificacao FMotivo, TTipoNotificacao FTipo,
                             platform::TDateTime FDataHora);
    // The links of a notification, each written once (an existing link is rewritten): the
    // record it is about (FRegistro names its key, FIdentificador its value), the notice,
    // the e-mail and the WhatsApp message it produced.
    bool RegistraNotificacaoRegistro(int FIdNotificacao, int FIdentificador, const std::string& FRegistro);
    bool RegistraNotificacaoAviso(int FIdNotificacao, int FIdAviso);
    bool RegistraNotificacaoEmail(int FIdNotificacao, int FIdEmail);
    bool RegistraNotificacaoWhatsapp(int FIdNotificacao, int FIdWhatsappMsg);

    // VINTEGER of the configuration row's parameter (null reads 0); FDefault without the
    // parameter or when it cannot be read.
    int ParametroInteger(int FIdConfig, const std::string& FParametro, int FDefault);
    // Subject of the reason and channel's first template; empty without one.
    std::string AssuntoFromMotivo(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo);
    // Message of the template FIdConfigMsg whatever its reason and channel, else of the
    // reason and channel's first template; empty without one.
    std::string MensagemFromMotivo(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo, int FIdConfigMsg);

private:
    struct TEvento {
        TMotivoNotificacao Motivo = motnotNenhum;
        int IdOperacao = 0;
        platform::TDateTime DataHora;
    };
    // The switches of a configuration row.
    struct TChaves {
        int Empresa = 0, Pessoa = 0, Usuario = 0, Vendedor = 0;
    };

    // The template filled from the event operation's row of the reason's source; the
    // template as it is when there is no row.
    std::string MensagemFromMotivoOperacao(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo, int FIdConfigMsg);
    struct TDestinatario;

    // The notices and the WhatsApp messages of one configuration row; how many of them
    // were not registered.
    int RegistraAvisos(TTipoNotificacao FTipo, const TChaves& FChaves, int FIdConfigMsg);
    int RegistraWhatsapps(TTipoNotificacao FTipo, const TChaves& FChaves, int FIdConfigMsg);
    // For a row of the channel FCanal, FRegistra for each recipient whose switch is on and
    // the person the operation names; the sum of the failures it counts.
    int PorDestinatario(TTipoNotificacao FTipo, TTipoNotificacao FCanal, const std::vector<TDestinatario>& FDestinatarios,
                        const std::function<int(const TDestinatario&, int FIdPessoa)>& FRegistra);
    // One notice or message (FDescricao: "Aviso para Empresa"): skipped when the event has
    // produced it for that recipient already (FDestino, compared by the condition
    // FCondicaoDestino), else FRegistra; its outcome line. False when it failed.
    bool Unidade(const std::string& FDescricao, TTipoNotificacao FTipo, const std::string& FCondicaoDestino,
                 const db::Variant& FDestino, const std::function<bool()>& FRegistra);
    bool NotificacaoExistente(TTipoNotificacao FTipo, const std::string& FCondicaoDestino, const db::Variant& FDestino);
    // A notice or message with its notification rows, in one transaction.
    bool RegistraAvisoPara(int FIdPessoa, const std::string& FAssunto, const std::string& FMensagem);
    bool RegistraWhatsappPara(const std::string& FPara, const std::string& FMensagem);
    // The event's notification on the channel, its link to the operation and, through
    // FVinculo, to what it produced.
    bool RegistraNotificacaoEvento(TTipoNotificacao FTipo, const std::function<bool(int FIdNotificacao)>& FVinculo);
    // One link row: opened by FSQL, edited or appended with FCampos, written back. FNome
    // and FArgumentos (the lines of the arguments after the notification's) are logged.
    using TCampos = std::vector<std::pair<std::string, db::Variant>>;
    bool RegistraVinculo(const std::string& FNome, const std::vector<std::string>& FArgumentos, db::ClientDataSet& FCds,
                         db::FDQuery& FQry, const std::string& FSQL, const TCampos& FCampos);
    // The link to what a notification produced: the row of FTabela whose FCampo (logged as
    // FArgumento) holds FIdProduto.
    bool RegistraNotificacaoProduto(const std::string& FNome, db::ClientDataSet& FCds, db::FDQuery& FQry,
                                    const std::string& FTabela, const std::string& FCampo, const std::string& FArgumento,
                                    int FIdNotificacao, int FIdProduto);

    TEvento FEvento;
    db::FDQuery QryVerificacao{this, "QryVerificacao"};
    db::ClientDataSet CdsVerificacao{this, "CdsVerificacao"};
};
