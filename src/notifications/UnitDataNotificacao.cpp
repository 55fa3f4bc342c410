/*
 * Turns one event on a business operation (a reason, the operation's id and the event's time) into
 * user notices and WhatsApp messages, as the reason's CONFIG_NOTIFICACAO rows configure them.
 * RegistraNotificacoesOperacao stores the event in FEvento, reads each configuration row's
 * switches, and hands the row to RegistraAvisos and RegistraWhatsapps. Those resolve each
 * recipient through FDataBase and send each notice or message through Unidade, which skips
 * anything the event has already produced. Each one is written with its NOTIFICACAO row and two
 * link rows in a single transaction. FDataBase must be set before any registration, and FEvento
 * must be set before any helper that reads it.
 */
#include "notifications/UnitDataNotificacao.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "db/Transaction.h"
#include "maintenance/UnitDataSistema.h"
#include "foundation/uAuxVCL.h"
#include "messaging/UnitDataClientWhatsapp.h"
#include "platform/Text.h"

using platform::TDateTime;

namespace {

// Seconds in a day (86,400). The distance between now and the event is compared with this value.
constexpr long long kSegundosDia = 24LL * 60 * 60;

// Indexed by the TTipoNotificacao value, so the order must follow the enumeration. There are five
// names for the values 0 to 4.
constexpr std::array<const char*, 5> kTiposNotificacao = {"tipnotNenhum", "tipnotAviso", "tipnotEmail",
                                                          "tipnotWhatsapp", "tipnotPushNotf"};

// One reason's log name and the table or view whose row, selected by ID_OPERACAO, fills the
// reason's message template.
struct TMotivo {
    const char* Nome;
    const char* Fonte;  // where the template fields come from; none for the first two
};
// Indexed by the TMotivoNotificacao value, so the entries must keep the enumeration's order. There
// are 21 entries for the values 0 to 20.
constexpr std::array<TMotivo, 21> kMotivos = {{
    {"motnotNenhum", nullptr},
    {"motnotOutros", nullptr},
    {"motnotOperacaoCriacao", "VIEW_GRID_ESTOQUE_OPERACOES"},
    {"motnotOperacaoEdicao", "VIEW_GRID_ESTOQUE_OPERACOES"},
    {"motnotOperacaoCancelamento", "VIEW_GRID_ESTOQUE_OPERACOES"},
    {"motnotOperacaoExclusao", "VIEW_GRID_ESTOQUE_OPERACOES"},
    {"motnotOperacaoVisualizada", "OPERACAO_EXECUCAO"},
    {"motnotOperacaoImpressao", "OPERACAO_EXECUCAO"},
    {"motnotOperacaoEnvioEmail", "OPERACAO_EXECUCAO"},
    {"motnotOperacaoEnvioWhatsapp", "OPERACAO_EXECUCAO"},
    {"motnotVndPedidoFinalizado", "VIEW_GRID_VENDA_PEDIDOS"},
    {"motnotSrvOrdemImpressao", "OPERACAO_EXECUCAO"},
    {"motnotSrvOrdemAbertura", "VIEW_GRID_SERVICO_ORDENS"},
    {"motnotSrvOrdemEncerramento", "VIEW_GRID_SERVICO_ORDENS"},
    {"motnotSrvOrdemEntrega", "VIEW_GRID_SERVICO_ORDENS"},
    {"motnotVndCondicionalAbertura", "VIEW_GRID_VENDA_CONSIGNADOS"},
    {"motnotVndCondicionalDevolucao", "VIEW_GRID_ESTOQUE_OPERACOES"},
    {"motnotVndCondicionalConfirmacao", "VIEW_GRID_ESTOQUE_OPERACOES"},
    {"motnotSrvOrdOticaAbertura", "VIEW_GRID_SERVICO_ORDENS_OTICA"},
    {"motnotSrvOrdOticaEncerramento", "VIEW_GRID_SERVICO_ORDENS_OTICA"},
    {"motnotSrvOrdOticaEntrega", "VIEW_GRID_SERVICO_ORDENS_OTICA"},
}};

// Guards every index into kMotivos. For example, 20 is known, while 21 and -1 are not.
bool MotivoConhecido(TMotivoNotificacao FMotivo) {
    return FMotivo >= 0 && static_cast<std::size_t>(FMotivo) < kMotivos.size();
}

// Also true for a string of spaces only, so " " counts as blank, the same as "".
bool EmBranco(const std::string& texto) { return platform::Trim(texto).empty(); }

// The log's moments.
std::string Momento(TDateTime FDataHora) { return platform::FormatDateTime(kFormatoHoraLog, FDataHora); }

// Writes the closing line of an operation however it ends: errors reach its caller.
class TLinhaFinal {
public:
    // The closing line is written once, when the object leaves scope.
    explicit TLinhaFinal(std::string linha) : linha_(std::move(linha)) {}
    // Runs on a normal return, an early return or an exception. Declared first in a method, it is
    // destroyed after the method's other locals, so its line comes last.
    ~TLinhaFinal() { AdicionaLog(linha_); }
    // Copying is deleted so that no second destructor writes the closing line twice.
    TLinhaFinal(const TLinhaFinal&) = delete;
    TLinhaFinal& operator=(const TLinhaFinal&) = delete;

private:
    std::string linha_;
};

// How a notice's and a message's recipient is compared with what the event produced.
constexpr const char* kDestinoAviso =
    "JOIN NOTIFICACAO_AVISO v ON v.ID_NOTIFICACAO = n.ID_NOTIFICACAO "
    "JOIN SISTEMA_AVISO d ON d.ID_AVISO = v.ID_AVISO AND d.ID_USUARIO = :DESTINO ";
// For WhatsApp, the recipient compared is the phone number in PARA, not a person's id. Both
// conditions end with a space because NotificacaoExistente appends its WHERE clause directly after
// them. :DESTINO is bound there.
constexpr const char* kDestinoWhatsapp =
    "JOIN NOTIFICACAO_WHATSAPP v ON v.ID_NOTIFICACAO = n.ID_NOTIFICACAO "
    "JOIN WHATSAPP_MENSAGEM d ON d.ID_WHATSAPPMSG = v.ID_WHATSAPPMSG AND d.PARA = :DESTINO ";

} // namespace

// Who a notice or message goes to: the label in the log, the switch of the configuration
// row and how the operation names the person.
struct TDataNotificacao::TDestinatario {
    // The name used in the log lines "Verifica", "Prepara" and "Executa".
    const char* Rotulo;
    // The configuration parameter's value. PorDestinatario acts only on 1, so 0, 2 or a missing
    // parameter all skip the recipient.
    int Chave;
    // Called on FDataBase with the event's operation id, it returns the person the operation
    // names; zero or less means nobody.
    int (TDataAux::*IdFromOperacao)(int);
};

// Compares enum values, so 2 to 20 give tipmotOperacao. Everything else, including motnotNenhum,
// gives tipmotOutros, so tipmotNenhum is never returned.
TTipoMotivo TipoMotFromMotivo(TMotivoNotificacao FMotivo) {
    return FMotivo >= motnotOperacaoCriacao && FMotivo <= motnotSrvOrdOticaEntrega ? tipmotOperacao : tipmotOutros;
}

std::string TipoNotificacaoToStr(TTipoNotificacao FTipo) {
    // The bounds check comes before the index. For example, 3 gives "tipnotWhatsapp" and 7 gives
    // "".
    return FTipo >= 0 && static_cast<std::size_t>(FTipo) < kTiposNotificacao.size() ? kTiposNotificacao[FTipo] : "";
}

std::string MotivoNotificacaoToStr(TMotivoNotificacao FMotivo) {
    return MotivoConhecido(FMotivo) ? kMotivos[FMotivo].Nome : "";
}

// Each query starts with a SELECT that matches no row (key IS NULL), so its dataset's columns are
// known before any real query. The lists name each table's key columns. The message data and the
// count are only read, so they get none.
TDataNotificacao::TDataNotificacao() : TDataModulo("DataNotificacao") {
    const auto conjunto = [](db::FDQuery& qry, db::ClientDataSet& cds, const std::string& sql,
                             std::vector<std::string> chaves) {
        qry.SetSQL(sql);
        cds.SetProvider(&qry, std::move(chaves));
    };
    conjunto(QryNotificacao, CdsNotificacao, "SELECT * FROM NOTIFICACAO WHERE ID_NOTIFICACAO IS NULL;",
             {"ID_NOTIFICACAO"});
    conjunto(QryNotificacaoRegistro, CdsNotificacaoRegistro,
             "SELECT * FROM NOTIFICACAO_REGISTRO WHERE ID_NOTIFICACAO IS NULL;",
             {"ID_NOTIFICACAO", "REGISTRO", "IDENTIFICADOR"});
    conjunto(QryNotificacaoAviso, CdsNotificacaoAviso, "SELECT * FROM NOTIFICACAO_AVISO WHERE ID_NOTIFICACAO IS NULL;",
             {"ID_NOTIFICACAO", "ID_AVISO"});
    conjunto(QryNotificacaoEmail, CdsNotificacaoEmail, "SELECT * FROM NOTIFICACAO_EMAIL WHERE ID_NOTIFICACAO IS NULL;",
             {"ID_NOTIFICACAO", "ID_EMAIL"});
    conjunto(QryNotificacaoWhatsapp, CdsNotificacaoWhatsapp,
             "SELECT * FROM NOTIFICACAO_WHATSAPP WHERE ID_NOTIFICACAO IS NULL;", {"ID_NOTIFICACAO", "ID_WHATSAPPMSG"});
    conjunto(QryConfigNotificacao, CdsConfigNotificacao,
             "SELECT * FROM CONFIG_NOTIFICACAO WHERE ID_CONFIGNOTIF IS NULL;", {"ID_CONFIGNOTIF"});
    conjunto(QryConfigNotificacaoParametro, CdsConfigNotificacaoParametro,
             "SELECT * FROM CONFIG_NOTIFICACAO_PARAMETRO WHERE ID_CONFIGNOTIF IS NULL;",
             {"ID_CONFIGNOTIF", "PARAMETRO"});
    conjunto(QryConfigNotificacaoMensagem, CdsConfigNotificacaoMensagem,
             "SELECT * FROM CONFIG_NOTIFICACAO_MENSAGEM WHERE ID_CONFIGNOTMSG IS NULL;", {"ID_CONFIGNOTMSG"});
    // A placeholder only: MensagemFromMotivoOperacao replaces it with the reason's source table
    // for each message.
    conjunto(QryDadosMensagem, CdsDadosMensagem, "SELECT ID_PESSOA FROM PESSOAS WHERE ID_PESSOA IS NULL;", {});
    conjunto(QryVerificacao, CdsVerificacao, "SELECT COUNT(*) FROM NOTIFICACAO WHERE ID_NOTIFICACAO IS NULL;", {});
}

TDataNotificacao::~TDataNotificacao() = default;

// ---- Events ----

bool TDataNotificacao::RegistraNotificacoesOperacao(TMotivoNotificacao FMotivo, int FIdOperacao, TDateTime FDataHora) {
    // Declared before anything else, so "RegistraNotificacoesOperacao;" closes the log on every
    // return and on any exception.
    const TLinhaFinal fim("RegistraNotificacoesOperacao;");
    AdicionaLog("RegistraNotificacoesOperacao:");
    AdicionaLog("-FMotivo = " + MotivoNotificacaoToStr(FMotivo));
    AdicionaLog("-FIdOperacao = " + std::to_string(FIdOperacao));
    AdicionaLog("-FDataHora = " + Momento(FDataHora));
    AdicionaLog("-Verifica: Dados para notificação;");
    // Ids below 1 are rejected before the date check or any database access.
    if (FIdOperacao < 1) {
        AdicionaLog("=Operação não informada;");
        return false;
    }
    // Whole days between now and the event, without sign (a whole day is also more than
    // ten minutes): an event a day or more away is news no longer, in either direction.
    if (std::llabs(platform::SecondsBetween(platform::Now(), FDataHora)) >= kSegundosDia) {
        // The result is true because a stale event is not a failure. For example, an event 90,000
        // seconds before or after now registers nothing.
        AdicionaLog("-Data da notificação anterior ao dia atual;");
        return true;
    }
    // Throws instead of returning false, so a module that was never prepared reaches the caller.
    if (!FDataBase) throw std::runtime_error("Módulo não preparado");

    AdicionaLog("-Verifica: Motivo configurado;");
    // MOTIVO is inserted as a number. ORDER BY TIPO processes the notice rows (1) before the
    // WhatsApp rows (3). A false result means the query itself failed, not that it found no rows.
    if (!Consulta(CdsConfigNotificacao, QryConfigNotificacao,
                  "SELECT * FROM CONFIG_NOTIFICACAO WHERE MOTIVO = " + std::to_string(FMotivo) + " ORDER BY TIPO; ")) {
        AdicionaLog("=Configuração de notificações não consultada;");
        return false;
    }
    // A reason with no configured row is not an error.
    if (CdsConfigNotificacao.IsEmpty()) {
        AdicionaLog("-Nenhuma notificação configurada;");
        return true;
    }

    AdicionaLog("-Executa: Registro de notificações;");
    // Set here, before the loop. PorDestinatario, NotificacaoExistente, RegistraNotificacaoEvento
    // and the message helpers all read the reason, operation and time from FEvento, not from
    // parameters.
    FEvento = {FMotivo, FIdOperacao, FDataHora};
    int falhas = 0;
    // The helpers inside the loop use other datasets, never CdsConfigNotificacao, so this cursor
    // stays on its row between iterations.
    for (CdsConfigNotificacao.First(); !CdsConfigNotificacao.Eof(); CdsConfigNotificacao.Next()) {
        const int idConfig = CdsConfigNotificacao.FieldByName("ID_CONFIGNOTIF").AsInteger();
        const auto motivo = static_cast<TMotivoNotificacao>(CdsConfigNotificacao.FieldByName("MOTIVO").AsInteger());
        const auto tipo = static_cast<TTipoNotificacao>(CdsConfigNotificacao.FieldByName("TIPO").AsInteger());
        AdicionaLog("-ID_CONFIGNOTIF = " + std::to_string(idConfig) + ";");
        AdicionaLog("-MOTIVO = " + MotivoNotificacaoToStr(motivo) + ";");
        AdicionaLog("-TIPO = " + TipoNotificacaoToStr(tipo) + ";");

        TChaves chaves;
        // A missing parameter reads as 0, which means the switch is off. PESSOA is used only by
        // the WhatsApp channel.
        chaves.Empresa = ParametroInteger(idConfig, "EMPRESA", 0);
        chaves.Pessoa = ParametroInteger(idConfig, "PESSOA", 0);
        chaves.Usuario = ParametroInteger(idConfig, "USUARIO", 0);
        chaves.Vendedor = ParametroInteger(idConfig, "VENDEDOR", 0);
        // 0 means no chosen template, and MensagemFromMotivo then falls back to the reason's first
        // template.
        const int idConfigMsg = ParametroInteger(idConfig, "ID_CONFIGNOTMSG", 0);
        AdicionaLog("-EMPRESA = " + IntToSimNao(chaves.Empresa) + ";");
        AdicionaLog("-PESSOA = " + IntToSimNao(chaves.Pessoa) + ";");
        AdicionaLog("-USUARIO = " + IntToSimNao(chaves.Usuario) + ";");
        AdicionaLog("-VENDEDOR = " + IntToSimNao(chaves.Vendedor) + ";");
        AdicionaLog("-ID_CONFIGNOTMSG = " + std::to_string(idConfigMsg) + ";");

        // Rows of the e-mail and push channels produce nothing.
        falhas += RegistraAvisos(tipo, chaves, idConfigMsg);
        // Each row goes to both channels. Each helper returns 0 for a row whose TIPO is not its
        // channel.
        falhas += RegistraWhatsapps(tipo, chaves, idConfigMsg);
    }
    // Failures from all rows are summed, and one failure does not stop the other rows. For
    // example, two failed phones are logged as "= 2" and the result is false.
    if (falhas > 0) {
        AdicionaLog("=Notificações não registradas = " + std::to_string(falhas) + ";");
        return false;
    }
    AdicionaLog("RegistraNotificacoesOperacao = OK;");
    return true;
}

int TDataNotificacao::PorDestinatario(TTipoNotificacao FTipo, TTipoNotificacao FCanal,
                                      const std::vector<TDestinatario>& FDestinatarios,
                                      const std::function<int(const TDestinatario&, int FIdPessoa)>& FRegistra) {
    // Any channel other than a notice is labeled "Whatsapp" in the log.
    const std::string canal = FCanal == tipnotAviso ? "Aviso" : "Whatsapp";
    int falhas = 0;
    for (const TDestinatario& destinatario : FDestinatarios) {
        // Logged for every recipient, including those skipped below, so the log shows each one
        // that was checked.
        AdicionaLog("-Verifica: " + canal + " para " + destinatario.Rotulo + ";");
        // Skips everything when the row's TIPO is another channel, and skips any recipient whose
        // switch is not exactly 1.
        if (FTipo != FCanal || destinatario.Chave != 1) continue;
        AdicionaLog("-Prepara: " + canal + " para " + destinatario.Rotulo + ";");
        // Calls the member pointer on FDataBase with the event's operation. FDataBase is known to
        // be set because RegistraNotificacoesOperacao checked it. The person id may be 0 or less,
        // and the callback decides what that means.
        falhas += FRegistra(destinatario, (FDataBase.get()->*destinatario.IdFromOperacao)(FEvento.IdOperacao));
    }
    return falhas;
}

int TDataNotificacao::RegistraAvisos(TTipoNotificacao FTipo, const TChaves& FChaves, int FIdConfigMsg) {
    // There are three recipients only: the operation's participant ("Pessoa") receives WhatsApp
    // messages but no notice.
    const std::vector<TDestinatario> destinatarios = {
        {"Empresa", FChaves.Empresa, &TDataAux::IdEmpresaFromOperacao},
        {"Usuário", FChaves.Usuario, &TDataAux::IdUsuarioFromOperacao},
        {"Vendedor", FChaves.Vendedor, &TDataAux::IdVendedorFromOperacao},
    };
    // The lambda captures by reference. That is valid because PorDestinatario calls it before
    // RegistraAvisos returns.
    return PorDestinatario(FTipo, tipnotAviso, destinatarios, [&](const TDestinatario& FDestinatario, int FIdPessoa) {
        const std::string rotulo = FDestinatario.Rotulo;
        // Both texts are loaded again for each recipient. The subject always comes from the
        // reason's first template, even when FIdConfigMsg picks another template for the message.
        const std::string assunto = AssuntoFromMotivo(FEvento.Motivo, tipnotAviso);
        const std::string mensagem = MensagemFromMotivoOperacao(FEvento.Motivo, tipnotAviso, FIdConfigMsg);
        AdicionaLog("-Executa: Aviso para " + rotulo + ";");
        AdicionaLog("-FIdPessoa = " + std::to_string(FIdPessoa));
        AdicionaLog("-FAssunto = " + assunto);
        AdicionaLog("-FMensagem = " + mensagem);
        // An operation without that party has nobody to tell: nothing is missing.
        if (FIdPessoa <= 0) {
            AdicionaLog("-Aviso para " + rotulo + " sem destinatário;");
            return 0;
        }
        // The destination compared is the person id, matched against SISTEMA_AVISO.ID_USUARIO by
        // kDestinoAviso. A registered or already present notice counts 0, and a failed one counts
        // 1.
        return Unidade("Aviso para " + rotulo, tipnotAviso, kDestinoAviso, FIdPessoa,
                       [&] { return RegistraAvisoPara(FIdPessoa, assunto, mensagem); })
                   ? 0
                   : 1;
    });
}

int TDataNotificacao::RegistraWhatsapps(TTipoNotificacao FTipo, const TChaves& FChaves, int FIdConfigMsg) {
    const std::vector<TDestinatario> destinatarios = {
        {"Empresa", FChaves.Empresa, &TDataAux::IdEmpresaFromOperacao},
        {"Pessoa", FChaves.Pessoa, &TDataAux::IdPessoaFromOperacao},
        {"Usuário", FChaves.Usuario, &TDataAux::IdUsuarioFromOperacao},
        {"Vendedor", FChaves.Vendedor, &TDataAux::IdVendedorFromOperacao},
    };
    return PorDestinatario(FTipo, tipnotWhatsapp, destinatarios, [&](const TDestinatario& FDestinatario, int FIdPessoa) {
        const std::string rotulo = FDestinatario.Rotulo;
        // The participant's phones come with the operation, also for one not registered.
        const TAux::TFoneTipoOptions whatsapp{TAux::fontipWhatsapp};
        // The participant entry is recognized by its member pointer, not its label. Only that
        // entry takes its phones from the operation; the others look up the person's phones.
        const TAux::TPesFones fones = FDestinatario.IdFromOperacao == &TDataAux::IdPessoaFromOperacao
                                          ? FDataBase->FonesFromOperacaoPessoa(FEvento.IdOperacao, whatsapp)
                                          : FDataBase->FonesFromPessoa(FIdPessoa, whatsapp);
        // The message is built once per recipient and shared by all of that recipient's phones.
        const std::string mensagem = MensagemFromMotivoOperacao(FEvento.Motivo, tipnotWhatsapp, FIdConfigMsg);
        int falhas = 0;
        // Each phone is a unit of its own. For example, with two phones and one failure this
        // returns 1.
        for (std::size_t i = 0; i < fones.size(); ++i) {
            const std::string numero = fones[i].Numero;
            AdicionaLog("-FFone[" + std::to_string(i) + "] = " + numero + ";");
            // A blank phone or a blank message is skipped without counting as a failure, so an
            // empty template sends nothing and still succeeds.
            if (EmBranco(numero) || EmBranco(mensagem)) continue;
            AdicionaLog("-Executa: Whatsapp para " + rotulo + ";");
            AdicionaLog("-FIdPessoa = " + std::to_string(FIdPessoa));
            AdicionaLog("-FMensagem = " + mensagem);
            AdicionaLog("-FPara = " + numero);
            // The duplicate check runs per phone number. A number listed twice is reported "já
            // registrado" the second time, once the first registration has succeeded.
            if (!Unidade("Whatsapp para " + rotulo, tipnotWhatsapp, kDestinoWhatsapp, numero,
                         [&] { return RegistraWhatsappPara(numero, mensagem); }))
                ++falhas;
        }
        return falhas;
    });
}

bool TDataNotificacao::Unidade(const std::string& FDescricao, TTipoNotificacao FTipo,
                               const std::string& FCondicaoDestino, const db::Variant& FDestino,
                               const std::function<bool()>& FRegistra) {
    // Any std::exception from the check or the registration becomes false. One failing recipient
    // is counted, and the loops carry on with the rest.
    try {
        if (NotificacaoExistente(FTipo, FCondicaoDestino, FDestino)) {
            AdicionaLog("-" + FDescricao + " já registrado;");
            return true;
        }
        // A false result without an exception falls through to the "não registrado" line, just as
        // an exception does.
        if (FRegistra()) {
            AdicionaLog("-" + FDescricao + " = OK;");
            return true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("=Erro: ", e));
    }
    AdicionaLog("=" + FDescricao + " não registrado;");
    return false;
}

bool TDataNotificacao::NotificacaoExistente(TTipoNotificacao FTipo, const std::string& FCondicaoDestino,
                                            const db::Variant& FDestino) {
    // Counts the notifications of this reason, channel and exact event time that are linked to the
    // operation and, through FCondicaoDestino's joins, to the same recipient. The same operation
    // with a different event time counts as new.
    const std::string sql = "SELECT COUNT(*) FROM NOTIFICACAO n "
                            "JOIN NOTIFICACAO_REGISTRO r ON r.ID_NOTIFICACAO = n.ID_NOTIFICACAO "
                            "AND r.REGISTRO = 'ID_OPERACAO' AND r.IDENTIFICADOR = :OPERACAO " +
                            FCondicaoDestino +
                            "WHERE n.MOTIVO = :MOTIVO AND n.TIPO = :TIPO AND n.DATAHORA_EVENTO = :EVENTO; ";
    // The dataset is opened only after all five parameters are bound below.
    Consulta(CdsVerificacao, QryVerificacao, sql, false);
    QryVerificacao.ParamByName("OPERACAO").SetAsInteger(FEvento.IdOperacao);
    QryVerificacao.ParamByName("DESTINO").SetValue(FDestino);
    QryVerificacao.ParamByName("MOTIVO").SetAsInteger(FEvento.Motivo);
    QryVerificacao.ParamByName("TIPO").SetAsInteger(FTipo);
    QryVerificacao.ParamByName("EVENTO").SetAsDateTime(FEvento.DataHora);
    CdsVerificacao.Open();
    // The single column is the COUNT(*).
    return CdsVerificacao.Fields(0).AsInteger() > 0;
}

bool TDataNotificacao::RegistraAvisoPara(int FIdPessoa, const std::string& FAssunto, const std::string& FMensagem) {
    // Prepared with this module's four connections, so the notice is written on the connection
    // whose transaction opens below.
    TDataSistema sistema;
    if (!sistema.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                               QryXmlDB.GetConnection()))
        return false;
    // Commit is reached only when the notice, the notification, its operation link and its notice
    // link all succeed. Any false returns before it.
    db::TransactionScope transacao(*QryDados.GetConnection());
    int idAviso = 0;
    // The || stops at the first failure. The link lambda runs only after RegistraAviso has filled
    // idAviso.
    if (!sistema.RegistraAviso(idAviso, FIdPessoa, FAssunto, FMensagem, FEvento.DataHora) ||
        !RegistraNotificacaoEvento(tipnotAviso, [&](int FIdNotificacao) {
            return RegistraNotificacaoAviso(FIdNotificacao, idAviso);
        }))
        return false;
    transacao.Commit();
    return true;
}

bool TDataNotificacao::RegistraWhatsappPara(const std::string& FPara, const std::string& FMensagem) {
    TDataClientWhatsapp whatsapp;
    if (!whatsapp.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                QryXmlDB.GetConnection()))
        return false;
    db::TransactionScope transacao(*QryDados.GetConnection());
    // As with notices, FWhatsappMesgId is read in the lambda only after WhatsappRegistraMensagem
    // has succeeded.
    if (!whatsapp.WhatsappRegistraMensagem(FMensagem, FPara) ||
        !RegistraNotificacaoEvento(tipnotWhatsapp, [&](int FIdNotificacao) {
            return RegistraNotificacaoWhatsapp(FIdNotificacao, whatsapp.FWhatsappMesgId);
        }))
        return false;
    transacao.Commit();
    return true;
}

bool TDataNotificacao::RegistraNotificacaoEvento(TTipoNotificacao FTipo,
                                                 const std::function<bool(int FIdNotificacao)>& FVinculo) {
    int idNotificacao = 0;
    // The && chain stops at the first false. idNotificacao is filled by RegistraNotificacao and
    // then used by both links. The "ID_OPERACAO" key matches the one NotificacaoExistente joins
    // on.
    return RegistraNotificacao(idNotificacao, FEvento.Motivo, FTipo, FEvento.DataHora) &&
           RegistraNotificacaoRegistro(idNotificacao, FEvento.IdOperacao, "ID_OPERACAO") && FVinculo(idNotificacao);
}

// ---- Templates and parameters ----

std::string TDataNotificacao::MensagemFromMotivoOperacao(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo,
                                                         int FIdConfigMsg) {
    const std::string modelo = MensagemFromMotivo(FMotivo, FTipo, FIdConfigMsg);
    // A value past the last reason loads the placeholder, which has no rows, so the template comes
    // back unfilled.
    if (FMotivo > motnotSrvOrdOticaEntrega) {
        Consulta(CdsDadosMensagem, QryDadosMensagem, "SELECT ID_PESSOA FROM PESSOAS WHERE ID_PESSOA IS NULL;");
    } else if (MotivoConhecido(FMotivo) && kMotivos[FMotivo].Fonte) {
        // The operation id is inserted as a number. Reasons sharing a source read the same row,
        // such as OPERACAO_EXECUCAO for 6 to 9 and 11.
        Consulta(CdsDadosMensagem, QryDadosMensagem,
                 std::string("SELECT * FROM ") + kMotivos[FMotivo].Fonte +
                     " WHERE ID_OPERACAO = " + std::to_string(FEvento.IdOperacao) + ";");
    }
    // Reasons without a source keep the row loaded before.
    if (CdsDadosMensagem.Active() && !CdsDadosMensagem.IsEmpty())
        return FDataBase->MensagemComDados(modelo, CdsDadosMensagem);
    return modelo;
}

namespace {

// The reason and channel's templates, the first one first.
std::string ModelosDoMotivo(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo) {
    // Sorted by id, so callers reading the current row get the template with the lowest
    // ID_CONFIGNOTMSG.
    return "SELECT * FROM CONFIG_NOTIFICACAO_MENSAGEM WHERE MOTIVO = " + std::to_string(FMotivo) +
           " AND TIPO = " + std::to_string(FTipo) + " ORDER BY ID_CONFIGNOTMSG; ";
}

} // namespace

std::string TDataNotificacao::MensagemFromMotivo(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo,
                                                 int FIdConfigMsg) {
    db::ClientDataSet& modelos = CdsConfigNotificacaoMensagem;
    // The chosen template is looked up by id alone, without checking reason or channel. An id of
    // 0, a failed query or a missing row falls back to the reason's first template. For example, 7
    // with no row falls back.
    const bool escolhido = FIdConfigMsg > 0 &&
                           Consulta(modelos, QryConfigNotificacaoMensagem,
                                    "SELECT * FROM CONFIG_NOTIFICACAO_MENSAGEM WHERE ID_CONFIGNOTMSG = " +
                                        std::to_string(FIdConfigMsg) + "; ") &&
                           !modelos.IsEmpty();
    // Both lookups failing or empty gives "", which RegistraWhatsapps treats as nothing to send.
    if (!escolhido && (!Consulta(modelos, QryConfigNotificacaoMensagem, ModelosDoMotivo(FMotivo, FTipo)) ||
                       modelos.IsEmpty()))
        return {};
    return modelos.FieldByName("MENSAGEM").AsString();
}

std::string TDataNotificacao::AssuntoFromMotivo(TMotivoNotificacao FMotivo, TTipoNotificacao FTipo) {
    // Shares the dataset with MensagemFromMotivo and replaces whatever it held; callers keep the
    // returned string, not the dataset.
    db::ClientDataSet& modelos = CdsConfigNotificacaoMensagem;
    if (!Consulta(modelos, QryConfigNotificacaoMensagem, ModelosDoMotivo(FMotivo, FTipo)) || modelos.IsEmpty())
        return {};
    return modelos.FieldByName("ASSUNTO").AsString();
}

int TDataNotificacao::ParametroInteger(int FIdConfig, const std::string& FParametro, int FDefault) {
    db::ClientDataSet& parametros = CdsConfigNotificacaoParametro;
    // The parameter name is quoted with QuotedStr, and the id is inserted as a number. Only the
    // first matching row is read.
    if (!Consulta(parametros, QryConfigNotificacaoParametro,
                  "SELECT * FROM CONFIG_NOTIFICACAO_PARAMETRO WHERE (ID_CONFIGNOTIF = " + std::to_string(FIdConfig) +
                      ") AND (PARAMETRO = " + QuotedStr(FParametro) + "); ") ||
        parametros.IsEmpty())
        return FDefault;
    return parametros.FieldByName("VINTEGER").AsInteger();
}

// ---- Notifications and their links ----

bool TDataNotificacao::RegistraNotificacao(int& FIdNotificacao, TMotivoNotificacao FMotivo, TTipoNotificacao FTipo,
                                           TDateTime FDataHora) {
    const TLinhaFinal fim("RegistraNotificacao;");
    AdicionaLog("RegistraNotificacao:");
    // Logs the value passed in, before it is replaced by the new id.
    AdicionaLog("-FIdNotificacao = " + std::to_string(FIdNotificacao));
    AdicionaLog("-FMotivo = " + MotivoNotificacaoToStr(FMotivo));
    AdicionaLog("-FTipo = " + TipoNotificacaoToStr(FTipo));
    AdicionaLog("-FDataHora = " + Momento(FDataHora));
    if (!FDataBase) throw std::runtime_error("Módulo não preparado");
    // The id comes from the generator before the row exists, and both link rows use it.
    FIdNotificacao = FDataBase->NovoID("GEN_ID_NOTIFICACAO", 1);
    // Selecting by the new id, which should find nothing, ties the dataset to NOTIFICACAO before
    // the Append.
    if (!Consulta(CdsNotificacao, QryNotificacao,
                  "SELECT * FROM NOTIFICACAO WHERE ID_NOTIFICACAO = " + std::to_string(FIdNotificacao) + "; "))
        return false;
    CdsNotificacao.Append();
    CdsNotificacao.FieldByName("ID_NOTIFICACAO").SetAsInteger(FIdNotificacao);
    CdsNotificacao.FieldByName("MOTIVO").SetAsInteger(FMotivo);
    CdsNotificacao.FieldByName("TIPO").SetAsInteger(FTipo);
    // DATAHORA records when the notification was written. NotificacaoExistente matches on
    // DATAHORA_EVENTO, the event's own time.
    CdsNotificacao.FieldByName("DATAHORA").SetAsDateTime(platform::Now());
    CdsNotificacao.FieldByName("DATAHORA_EVENTO").SetAsDateTime(FDataHora);
    CdsNotificacao.Post();
    // On failure the text in FReconcile is logged, and the caller's transaction does not reach
    // Commit.
    if (!AplicaAtualizacoes(CdsNotificacao)) {
        AdicionaLog("=Erro: " + FReconcile + ";");
        return false;
    }
    AdicionaLog("RegistraNotificacao = OK");
    return true;
}

bool TDataNotificacao::RegistraVinculo(const std::string& FNome, const std::vector<std::string>& FArgumentos,
                                       db::ClientDataSet& FCds, db::FDQuery& FQry, const std::string& FSQL,
                                       const TCampos& FCampos) {
    const TLinhaFinal fim(FNome + ";");
    AdicionaLog(FNome + ":");
    for (const std::string& linha : FArgumentos) AdicionaLog(linha);
    if (!Consulta(FCds, FQry, FSQL)) return false;
    // Editing an existing row instead of appending means a repeated call rewrites the link with
    // the same values rather than inserting a duplicate.
    if (FCds.IsEmpty()) FCds.Append();
    else FCds.Edit();
    // Each field name is given its value. The fields must exist in the table FSQL selects.
    for (const auto& [campo, valor] : FCampos) FCds.FieldByName(campo).SetValue(valor);
    FCds.Post();
    if (!AplicaAtualizacoes(FCds)) {
        AdicionaLog("=Erro: " + FReconcile + ";");
        return false;
    }
    AdicionaLog(FNome + " = OK");
    return true;
}

// Selects by the three key columns given to this table in the constructor. FRegistro is quoted,
// and the two numbers are inserted as digits.
bool TDataNotificacao::RegistraNotificacaoRegistro(int FIdNotificacao, int FIdentificador,
                                                   const std::string& FRegistro) {
    const std::string id = std::to_string(FIdNotificacao);
    const std::string identificador = std::to_string(FIdentificador);
    return RegistraVinculo("RegistraNotificacaoRegistro",
                           {"-FIdNotificacao = " + id, "-FIdentificador = " + identificador, "-FRegistro = " + FRegistro},
                           CdsNotificacaoRegistro, QryNotificacaoRegistro,
                           "SELECT * FROM NOTIFICACAO_REGISTRO WHERE (ID_NOTIFICACAO = " + id +
                               ") AND (IDENTIFICADOR = " + identificador + ") AND (REGISTRO = " + QuotedStr(FRegistro) +
                               "); ",
                           {{"ID_NOTIFICACAO", FIdNotificacao}, {"IDENTIFICADOR", FIdentificador}, {"REGISTRO", FRegistro}});
}

// Shared by the three tables that link a notification to what it produced. Each is keyed by
// ID_NOTIFICACAO and one id column.
bool TDataNotificacao::RegistraNotificacaoProduto(const std::string& FNome, db::ClientDataSet& FCds, db::FDQuery& FQry,
                                                  const std::string& FTabela, const std::string& FCampo,
                                                  const std::string& FArgumento, int FIdNotificacao, int FIdProduto) {
    const std::string id = std::to_string(FIdNotificacao);
    const std::string produto = std::to_string(FIdProduto);
    return RegistraVinculo(FNome, {"-FIdNotificacao = " + id, "-" + FArgumento + " = " + produto}, FCds, FQry,
                           "SELECT * FROM " + FTabela + " WHERE (ID_NOTIFICACAO = " + id + ") AND (" + FCampo + " = " +
                               produto + "); ",
                           {{"ID_NOTIFICACAO", FIdNotificacao}, {FCampo, FIdProduto}});
}

// ID_AVISO is the column kDestinoAviso joins on, so this link is what lets NotificacaoExistente
// find the notice later.
bool TDataNotificacao::RegistraNotificacaoAviso(int FIdNotificacao, int FIdAviso) {
    return RegistraNotificacaoProduto("RegistraNotificacaoAviso", CdsNotificacaoAviso, QryNotificacaoAviso,
                                      "NOTIFICACAO_AVISO", "ID_AVISO", "FIdAviso", FIdNotificacao, FIdAviso);
}

bool TDataNotificacao::RegistraNotificacaoEmail(int FIdNotificacao, int FIdEmail) {
    return RegistraNotificacaoProduto("RegistraNotificacaoEmail", CdsNotificacaoEmail, QryNotificacaoEmail,
                                      "NOTIFICACAO_EMAIL", "ID_EMAIL", "FIdEmail", FIdNotificacao, FIdEmail);
}

// ID_WHATSAPPMSG is the column kDestinoWhatsapp joins on to compare the message's PARA.
bool TDataNotificacao::RegistraNotificacaoWhatsapp(int FIdNotificacao, int FIdWhatsappMsg) {
    return RegistraNotificacaoProduto("RegistraNotificacaoWhatsapp", CdsNotificacaoWhatsapp, QryNotificacaoWhatsapp,
                                      "NOTIFICACAO_WHATSAPP", "ID_WHATSAPPMSG", "FIdWhatsappMsg", FIdNotificacao,
                                      FIdWhatsappMsg);
}
