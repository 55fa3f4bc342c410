/*
 * Maps the task kind, schedule kind and command enumerations to the names stored in the database
 * and logs, and back. It turns a configured hour-and-minute setting into the moment a command's
 * schedule runs. TDataAgendamento writes schedules, their typed parameters and their execution
 * attempts through its FDataBase's auxiliary query, logging each step. RegistraAgendamento first
 * makes sure a TAREFA row exists for the task kind, then inserts the schedule.
 * RegistraAgendamentoComParametros runs that and the parameter writes in one transaction. Lookups
 * build one SELECT through SelecaoAgendamentos, extended by condition fragments that each begin
 * with AND.
 */
#include "schedules/UnitDataAgendamento.h"

#include <array>
#include <string_view>

#include "db/Transaction.h"
#include "foundation/uAuxVCL.h"
#include "platform/Regional.h"
#include "platform/TextCase.h"

using platform::FormatDateTime;
using platform::TDateTime;

namespace {

// Pairs an enumerator with its name as written. The tables below are the only mapping between the
// two in either direction.
template <typename T>
struct Nome {
    T valor;
    std::string_view texto;
};

// These names are what goes into TAREFA.TIPO and is queried back, so renaming one would stop
// stored rows from matching. The array's size must equal its entries, because extra slots would be
// value-initialized with an empty name.
constexpr std::array<Nome<TTipoTarefa>, 22> kTiposTarefa{{
    {ttaNenhum, "ttaNenhum"},
    {ttaRegistro, "ttaRegistro"},
    {ttaDepApresentacaoCliente, "ttaDepApresentacaoCliente"},
    {ttaDepApresentacaoContador, "ttaDepApresentacaoContador"},
    {ttaArquivo, "ttaArquivo"},
    {ttaBackup, "ttaBackup"},
    {ttaDepMovimentacaoEstoqueDia, "ttaDepMovimentacaoEstoqueDia"},
    {ttaDepResumoDiarioPedidosVenda, "ttaDepResumoDiarioPedidosVenda"},
    {ttaDepResumoDiarioQtdMinEstoque, "ttaDepResumoDiarioQtdMinEstoque"},
    {ttaDepPermissaoVerificada, "ttaDepPermissaoVerificada"},
    {ttaDepPermissaoConcedida, "ttaDepPermissaoConcedida"},
    {ttaDepOperacaoLimiteDesconto, "ttaDepOperacaoLimiteDesconto"},
    {ttaDepPedidoVendaLimiteDesconto, "ttaDepPedidoVendaLimiteDesconto"},
    {ttaFechamentoMensal, "ttaFechamentoMensal"},
    {ttaInventarioAnual, "ttaInventarioAnual"},
    {ttaApiBrelix, "ttaApiBrelix"},
    {ttaApiWhatsapp, "ttaApiWhatsapp"},
    {ttaNotificacao, "ttaNotificacao"},
    {ttaDFe, "ttaDFe"},
    {ttaDepLog, "ttaDepLog"},
    {ttaDepOne, "ttaDepOne"},
    {ttaEgg, "ttaEgg"},
}};

// These names are stored in TAREFA_AGENDAMENTO.TIPO and compared in SelecaoAgendamentos.
constexpr std::array<Nome<TTipoAgendamento>, 6> kTiposAgendamento{{
    {tagNenhum, "tagNenhum"},
    {tagUnico, "tagUnico"},
    {tagDiario, "tagDiario"},
    {tagSemanal, "tagSemanal"},
    {tagMensal, "tagMensal"},
    {tagAnual, "tagAnual"},
}};

// These names are stored in TAREFA_AGENDAMENTO.COMANDO. Lookups scan linearly, so order here does
// not matter. The hour setting in HoraComando is keyed by the command's numeric value, not by this
// text.
constexpr std::array<Nome<TComando>, 44> kComandos{{
    {cmdNenhum, "cmdNenhum"},
    {cmdDepApresentacaoClienteEnviarMensagem, "cmdDepApresentacaoClienteEnviarMensagem"},
    {cmdDepApresentacaoContadorEnviarMensagem, "cmdDepApresentacaoContadorEnviarMensagem"},
    {cmdBackupExecutar, "cmdBackupExecutar"},
    {cmdBackupEnviarAviso, "cmdBackupEnviarAviso"},
    {cmdBackupEnviarEmail, "cmdBackupEnviarEmail"},
    {cmdArquivoVerificar, "cmdArquivoVerificar"},
    {cmdArquivoBaixar, "cmdArquivoBaixar"},
    {cmdArquivoInstalar, "cmdArquivoInstalar"},
    {cmdArquivoEnviarAviso, "cmdArquivoEnviarAviso"},
    {cmdArquivoEnviarEmail, "cmdArquivoEnviarEmail"},
    {cmdDepMovimentacaoEstoqueDiaEnviarMensagem, "cmdDepMovimentacaoEstoqueDiaEnviarMensagem"},
    {cmdDepResumoDiarioPedidosVendaEnviarAviso, "cmdDepResumoDiarioPedidosVendaEnviarAviso"},
    {cmdDepResumoDiarioPedidosVendaEnviarEmail, "cmdDepResumoDiarioPedidosVendaEnviarEmail"},
    {cmdDepResumoDiarioQtdMinEstoqueEnviarAviso, "cmdDepResumoDiarioQtdMinEstoqueEnviarAviso"},
    {cmdDepResumoDiarioQtdMinEstoqueEnviarEmail, "cmdDepResumoDiarioQtdMinEstoqueEnviarEmail"},
    {cmdDepPermissaoVerificadaEnviarAviso, "cmdDepPermissaoVerificadaEnviarAviso"},
    {cmdDepPermissaoVerificadaEnviarEmail, "cmdDepPermissaoVerificadaEnviarEmail"},
    {cmdDepPermissaoConcedidaEnviarAviso, "cmdDepPermissaoConcedidaEnviarAviso"},
    {cmdDepPermissaoConcedidaEnviarEmail, "cmdDepPermissaoConcedidaEnviarEmail"},
    {cmdDepOperacaoLimiteDescontoEnviarAviso, "cmdDepOperacaoLimiteDescontoEnviarAviso"},
    {cmdDepOperacaoLimiteDescontoEnviarEmail, "cmdDepOperacaoLimiteDescontoEnviarEmail"},
    {cmdDepPedidoVendaLimiteDescontoEnviarAviso, "cmdDepPedidoVendaLimiteDescontoEnviarAviso"},
    {cmdDepPedidoVendaLimiteDescontoEnviarEmail, "cmdDepPedidoVendaLimiteDescontoEnviarEmail"},
    {cmdFechamentoMensalExecutar, "cmdFechamentoMensalExecutar"},
    {cmdFechamentoMensalEnviarAviso, "cmdFechamentoMensalEnviarAviso"},
    {cmdFechamentoMensalEnviarEmail, "cmdFechamentoMensalEnviarEmail"},
    {cmdInventarioAnualExecutar, "cmdInventarioAnualExecutar"},
    {cmdInventarioAnualEnviarAviso, "cmdInventarioAnualEnviarAviso"},
    {cmdInventarioAnualEnviarEmail, "cmdInventarioAnualEnviarEmail"},
    {cmdApiBrelixSolicitarToken, "cmdApiBrelixSolicitarToken"},
    {cmdApiBrelixEnviarComando, "cmdApiBrelixEnviarComando"},
    {cmdApiWhatsappEnviarMensagem, "cmdApiWhatsappEnviarMensagem"},
    {cmdNotificacaoEnviarNotificacao, "cmdNotificacaoEnviarNotificacao"},
    {cmdBackupEnviarNuvem, "cmdBackupEnviarNuvem"},
    {cmdBackupGerarCopia, "cmdBackupGerarCopia"},
    {cmdDFeDistribuicaoExecutar, "cmdDFeDistribuicaoExecutar"},
    {cmdBackupRestaurar, "cmdBackupRestaurar"},
    {cmdBackupRestaurarZip, "cmdBackupRestaurarZip"},
    {cmdArquivoLimparLog, "cmdArquivoLimparLog"},
    {cmdNotificacaoVerificacao, "cmdNotificacaoVerificacao"},
    {cmdApiWhatsappChecarNumero, "cmdApiWhatsappChecarNumero"},
    {cmdRegistroRegistrarNumero, "cmdRegistroRegistrarNumero"},
    {cmdEggLoveYou, "cmdEggLoveYou"},
}};

// Builds an SQL timestamp literal, day first with dots and milliseconds, with the formatted text
// quoted by QuotedStr.
std::string Timestamp(TDateTime FValor) {
    return "TIMESTAMP " + QuotedStr(FormatDateTime("dd.MM.yyyy hh:mm:ss.zzz", FValor));
}

// Both sides are upper-cased, so "TAGDIARIO" finds tagDiario. The first match wins, and an empty
// or unknown text returns the caller's "unknown" value.
template <typename T, std::size_t N>
T PeloTexto(const std::array<Nome<T>, N>& nomes, const std::string& texto, T desconhecido) {
    const std::string procurado = platform::AnsiUpperCase(texto);
    for (const auto& nome : nomes)
        if (platform::AnsiUpperCase(nome.texto) == procurado) return nome.valor;
    return desconhecido;
}

// A value absent from the table gives an empty string, which then goes quoted into SQL and logs.
template <typename T, std::size_t N>
std::string PeloValor(const std::array<Nome<T>, N>& nomes, T valor) {
    for (const auto& nome : nomes)
        if (nome.valor == valor) return std::string(nome.texto);
    return {};
}

} // namespace

// ttaDesconhecido is not in the table, so converting it back to text gives an empty string.
TTipoTarefa StrToTipoTarefa(const std::string& FTexto) { return PeloTexto(kTiposTarefa, FTexto, ttaDesconhecido); }

TTipoAgendamento StrToTipoAgendamento(const std::string& FTexto) {
    return PeloTexto(kTiposAgendamento, FTexto, tagDesconhecido);
}

TComando StrToComando(const std::string& FTexto) { return PeloTexto(kComandos, FTexto, cmdDesconhecido); }

std::string TipoTarefaToStr(TTipoTarefa FTipoTarefa) { return PeloValor(kTiposTarefa, FTipoTarefa); }

std::string TipoAgendamentoToStr(TTipoAgendamento FTipoAgendamento) {
    return PeloValor(kTiposAgendamento, FTipoAgendamento);
}

std::string ComandoToStr(TComando FComando) { return PeloValor(kComandos, FComando); }

std::string DescricaoFromTipoTarefa(TTipoTarefa FTipoTarefa) {
    switch (FTipoTarefa) {
    case ttaNenhum: return "Nenhuma";
    case ttaRegistro: return "Registro de dados";
    case ttaArquivo: return "Arquivo(s) do sistema";
    case ttaBackup: return "Backup de segurança";
    case ttaFechamentoMensal: return "Fechamento mensal";
    case ttaInventarioAnual: return "Inventário anual";
    case ttaApiBrelix: return "Comando: Brelix";
    case ttaApiWhatsapp: return "Envio de mensagens Whatsapp";
    case ttaNotificacao: return "Envio e verificação de notificações do sistema";
    case ttaDFe: return "Distribuição de DFe";
    default: return {};
    }
}

// Only the file commands have a description. It goes into TAREFA_AGENDAMENTO.DESCRICAO, and any
// other command stores an empty one.
std::string DescricaoFromComando(TComando FComando) {
    switch (FComando) {
    case cmdArquivoVerificar: return "Arquivo: Verificar";
    case cmdArquivoBaixar: return "Arquivo: Baixar";
    case cmdArquivoInstalar: return "Arquivo: Instalar";
    case cmdArquivoEnviarAviso: return "Arquivo: Enviar mensagem";
    case cmdArquivoEnviarEmail: return "Arquivo: Enviar email";
    default: return {};
    }
}

// Parameters are appended without checking names, so duplicates are kept.
void TAgendamento::AdicionaParametro(TParametro FParametro) { Parametros.push_back(std::move(FParametro)); }

// The whole list is scanned and the last parameter with that name wins. When none matches, a
// default-constructed TParametro is returned.
TAgendamento::TParametro TAgendamento::ParametroPeloNome(const std::string& FNome) const {
    TParametro resultado;
    for (const auto& parametro : Parametros)
        if (parametro.Nome == FNome) resultado = parametro;
    return resultado;
}

// Besides its members' own construction, the constructor only writes its three log lines.
TTarefa::TTarefa() {
    AdicionaLog("TTarefa.Create:");
    AdicionaLog("TTarefa.Create = OK;");
    AdicionaLog("TTarefa.Create;");
}

TTarefa::~TTarefa() {
    AdicionaLog("TTarefa.Destroy:");
    AdicionaLog("TTarefa.Destroy = OK;");
    AdicionaLog("TTarefa.Destroy;");
}

// Renders a moment as "dd/MM/yyyy às hh:mm" for log lines.
std::string DataHoraAgendamentoLog(TDateTime FValor) {
    return FormatDateTime("dd/MM/yyyy", FValor) + " às " + FormatDateTime("hh:mm", FValor);
}

namespace {

// Hours and minutes as read, not yet range-checked.
struct THoraMinuto {
    int horas, minutos;
};

// The text is read as HHMM: "0730" gives 7 and 30, "7" gives 7 and 0, and "0" gives 0 and 0.
// Non-numeric parts fall back to 0 through StrToIntDef.
THoraMinuto LeHoraComando(const std::string& FValor) {
    return {platform::StrToIntDef(FValor.substr(0, 2), 0),
            platform::StrToIntDef(FValor.size() > 2 ? FValor.substr(2, 2) : std::string(), 0)};
}

} // namespace

// The result is the start of FDia's day plus the read seconds: "1830" adds 18*3600 + 30*60 = 66600
// s. The 64-bit multiplication keeps large read values from overflowing int.
TDateTime HoraComandoNoDia(const std::string& FValor, TDateTime FDia) {
    const auto [horas, minutos] = LeHoraComando(FValor);
    return platform::IncSecond(platform::DateOf(FDia), horas * 3600LL + minutos * 60LL);
}

// A text such as "-100" reads as -1 hour and is refused, as are "2400" and "1260".
bool HoraComandoValida(const std::string& FValor) {
    const auto [horas, minutos] = LeHoraComando(FValor);
    return horas >= 0 && horas <= 23 && minutos >= 0 && minutos <= 59;
}

// "0" means run now. Otherwise the time falls on today, and a time already past becomes now
// instead of tomorrow: at 20:00, "1830" gives 20:00, while at 08:00 it gives 18:30.
TDateTime HoraAgendamentoComando(const std::string& FValor, TDateTime FAgora) {
    if (FValor == "0") return FAgora;
    const TDateTime hora = HoraComandoNoDia(FValor, FAgora);
    return FAgora > hora ? FAgora : hora;
}

// ---- Schedule store ----

// Its log lines keep the task module's name, which support reads them by.

TDataAgendamento::TDataAgendamento() : TDataModulo("DataTarefa") {
    AdicionaLog("DataTarefa.DataModuleCreate:");
    // A failure to create the task is logged and swallowed, so FTarefa stays empty and the module
    // still exists.
    try {
        FTarefa = std::make_unique<TTarefa>();
        AdicionaLog("DataTarefa.DataModuleCreate = OK;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("DataTarefa.DataModuleCreate;");
}

TDataAgendamento::~TDataAgendamento() {
    AdicionaLog("DataTarefa.DataModuleDestroy:");
    // The task is released before the database module.
    FTarefa.reset();
    FDataBase.reset();
    AdicionaLog("DataTarefa.DataModuleDestroy = OK;");
    AdicionaLog("DataTarefa.DataModuleDestroy;");
}

// Exceptions are logged and give false. The duplicate case for the number-check command returns
// true without inserting and leaves FIdAgendamento as passed in. A failed insert returns false
// even though FIdAgendamento already holds the new generator value.
bool TDataAgendamento::RegistraAgendamento(int& FIdAgendamento, int FIdEquipamento, TTipoTarefa FTipoTarefa,
                                      TTipoAgendamento FTipoAgendamento, TComando FComando, TDateTime FAgendamento,
                                      TDateTime FExecucao) {
    bool resultado = false;
    AdicionaLog("RegistraAgendamento:");
    try {
        AdicionaLog("-FIdAgendamento = " + std::to_string(FIdAgendamento) + ";");
        AdicionaLog("-FIdEquipamento = " + std::to_string(FIdEquipamento) + ";");
        AdicionaLog("-FTipoTarefa = " + TipoTarefaToStr(FTipoTarefa) + ";");
        AdicionaLog("-FTipoAgendamento = " + TipoAgendamentoToStr(FTipoAgendamento) + ";");
        AdicionaLog("-FComando = " + ComandoToStr(FComando) + ";");
        AdicionaLog("-FAgendamento = " + DataHoraAgendamentoLog(FAgendamento) + ";");
        AdicionaLog("-FExecucao = " + DataHoraAgendamentoLog(FExecucao) + ";");

        AdicionaLog("-Verifica: Data do agendamento;");
        // A zero value means no time was given, so the command's configured hour is used, counted
        // from now.
        if (FAgendamento.value == 0) FAgendamento = HoraAgendamentoComando(HoraComando(FComando), platform::Now());
        AdicionaLog("-Agendado = " + FormatDateTime("dd/MM/yyyy", FAgendamento) + ";");

        AdicionaLog("-Verifica: Equipamento;");
        // The caller's equipment id is replaced by the one the database module picks for
        // schedules.
        FIdEquipamento = FDataBase->IdEquipamentoAgendamento(FIdEquipamento);

        AdicionaLog("-Verifica: Execução;");
        // The execution is stored only when its value is above zero. Otherwise the IIF in the
        // insert writes NULL.
        const bool executado = FExecucao.value > 0;
        if (executado) AdicionaLog("-Execução = " + FormatDateTime("dd/MM/yyyy", FExecucao) + ";");

        AdicionaLog("-Verifica: Tipo de tarefa;");
        const std::string tipoTarefa = QuotedStr(TipoTarefaToStr(FTipoTarefa));
        const std::string consultaTarefa = "SELECT ID_TAREFA FROM TAREFA WHERE TIPO = " + tipoTarefa + "; ";
        // The lambda reruns the query so that qryAux holds the TAREFA row when ID_TAREFA is read
        // below. Any other query on qryAux in between would replace that result.
        const auto tarefaRegistrada = [&] {
            return FDataBase->ConsultaAux(consultaTarefa) && !FDataBase->qryAux.IsEmpty();
        };
        bool encontrada = tarefaRegistrada();
        if (!encontrada) {
            AdicionaLog("-Registrar tipo de tarefa;");
            // The insert's own result is not checked. The repeated lookup decides whether the kind
            // now exists.
            FDataBase->ExecutaAux("INSERT INTO TAREFA (TIPO, NOME) VALUES (" + tipoTarefa + ", " +
                                  QuotedStr(DescricaoFromTipoTarefa(FTipoTarefa)) + "); ");
            encontrada = tarefaRegistrada();
            if (!encontrada) {
                AdicionaLog("=Não foi possível registrar a tarefa;");
                AdicionaLog("RegistraAgendamento;");
                return false;
            }
            AdicionaLog("-Tarefa registrada com sucesso;");
        }
        const int idTarefa = FDataBase->qryAux.FieldByName("ID_TAREFA").AsInteger();
        AdicionaLog("-Identificador da tarefa = " + std::to_string(idTarefa) + ";");

        const std::string tipo = QuotedStr(TipoAgendamentoToStr(FTipoAgendamento));
        const std::string comando = QuotedStr(ComandoToStr(FComando));
        AdicionaLog("-Verifica: Duplicidade de agendamento;");
        // Only this command is checked for duplicates. It matches equipment, task, kind, command
        // and the exact scheduled timestamp, so one minute apart is not a duplicate.
        if (FComando == cmdApiWhatsappChecarNumero &&
            FDataBase->ConsultaAux("SELECT ID_AGENDAMENTO FROM TAREFA_AGENDAMENTO WHERE (ID_EQUIPAMENTO = " +
                                   std::to_string(FIdEquipamento) + ") " + "AND   (ID_TAREFA = " +
                                   std::to_string(idTarefa) + ") " + "AND   (TIPO = " + tipo + ") " +
                                   "AND   (COMANDO = " + comando + ") " + "AND   (AGENDAMENTO = " +
                                   Timestamp(FAgendamento) + "); ") &&
            !FDataBase->qryAux.IsEmpty()) {
            AdicionaLog("-Agendamento já existente;");
            AdicionaLog("RegistraAgendamento;");
            return true;
        }

        AdicionaLog("-Executa: Registro do agendamento;");
        // The id is taken from the generator before the insert and is written back to the caller's
        // variable.
        FIdAgendamento = FDataBase->NovoID("GEN_ID_AGENDAMENTO", 1);
        // A schedule whose insert failed does not exist: its caller must not go on.
        if (FDataBase->ExecutaAux(
                "INSERT INTO TAREFA_AGENDAMENTO (ID_AGENDAMENTO, ID_EQUIPAMENTO, ID_TAREFA, TIPO, COMANDO, DESCRICAO, "
                "AGENDAMENTO, EXECUCAO) VALUES (" +
                std::to_string(FIdAgendamento) + ", " + std::to_string(FIdEquipamento) + ", " +
                std::to_string(idTarefa) + ", " + tipo + ", " + comando + "," +
                QuotedStr(DescricaoFromComando(FComando)) + ", " + Timestamp(FAgendamento) + ", " + "IIF(" +
                (executado ? "1" : "0") + "=0,NULL, " + Timestamp(FExecucao) + ")); ")) {
            AdicionaLog("-RegistraAgendamento = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog("RegistraAgendamento;");
    return resultado;
}

bool TDataAgendamento::RegistraAgendamentoComParametros(int& FIdAgendamento, int FIdEquipamento,
                                                        TTipoTarefa FTipoTarefa, TTipoAgendamento FTipoAgendamento,
                                                        TComando FComando, TDateTime FAgendamento, TDateTime FExecucao,
                                                        const TEscreveParametros& FParametros) {
    // A schedule without one of its parameters would run on a default (a download from the
    // default address): the schedule and its parameters stand or fall together.
    try {
        // Every write below goes through qryAux on this connection. Without Commit, the scope ends
        // with nothing committed.
        db::TransactionScope transacao(*FDataBase->qryAux.GetConnection());
        // Starting at 0 lets the duplicate path, which returns true without setting an id, skip
        // the parameter writes at the check below.
        FIdAgendamento = 0;
        const bool registrado = RegistraAgendamento(FIdAgendamento, FIdEquipamento, FTipoTarefa, FTipoAgendamento,
                                                    FComando, FAgendamento, FExecucao) &&
                                (FIdAgendamento == 0 || !FParametros || FParametros(FIdAgendamento));
        if (registrado) {
            transacao.Commit();
            return true;
        }
        AdicionaLog("=Agendamento não registrado: o agendamento e seus parâmetros não foram gravados;");
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    // On any failure the id is cleared, so callers never keep the id of a row that was not
    // committed.
    FIdAgendamento = 0;
    return false;
}

// An empty list returns true without touching the database. {4, 9} becomes the list "4,9" in each
// DELETE.
bool TDataAgendamento::RetiraAgendamentos(const std::vector<int>& FIdsAgendamento) {
    if (FIdsAgendamento.empty()) return true;
    std::string ids;
    for (const int id : FIdsAgendamento) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    AdicionaLog("-Retira: Agendamento(s) " + ids + ";");
    try {
        db::TransactionScope transacao(*FDataBase->qryAux.GetConnection());
        // Attempts and parameters are deleted before the schedules they refer to by
        // ID_AGENDAMENTO. The first failed DELETE returns false without Commit.
        for (const char* tabela : {"TAREFA_AGENDAMENTO_EXECUCAO", "TAREFA_AGENDAMENTO_PARAMETRO", "TAREFA_AGENDAMENTO"})
            if (!FDataBase->ExecutaAux(std::string("DELETE FROM ") + tabela + " WHERE ID_AGENDAMENTO IN (" + ids + ");"))
                return false;
        transacao.Commit();
        return true;
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    return false;
}

// The schedule equipment that the database module picks for the current equipment.
int TDataAgendamento::IdEquipamentoAgendamento() {
    return FDataBase->IdEquipamentoAgendamento(FDataBase->FEquipamento.IdEquipamento);
}

// Compares only the date part, so every schedule on that day matches whatever its time.
std::string TDataAgendamento::CondicaoDia(TDateTime FDia) {
    // The program's day, the one the schedules are set by and the execution step takes.
    return "AND   (CAST(agd.AGENDAMENTO AS DATE) = DATE " + QuotedStr(FormatDateTime("dd.MM.yyyy", FDia)) + ") ";
}

// The subquery reads the parameter's VSTRING. A schedule without that parameter yields NULL, which
// equals nothing, so it drops out.
std::string TDataAgendamento::CondicaoParametroTexto(const std::string& FNome, const std::string& FValor) {
    return "AND   ((SELECT prm.VSTRING FROM TAREFA_AGENDAMENTO_PARAMETRO prm WHERE prm.ID_AGENDAMENTO = "
           "agd.ID_AGENDAMENTO AND prm.NOME = " + QuotedStr(FNome) + ") = " + QuotedStr(FValor) + ") ";
}

// FCondicao is appended as it stands after the fixed conditions, so it must begin with AND and end
// with a space. The test on tar.TIPO leaves out schedules with no TAREFA row despite the LEFT
// JOIN.
std::string TDataAgendamento::SelecaoAgendamentos(const std::string& FColunas, TTipoTarefa FTipoTarefa, TComando FComando,
                                                  TTipoAgendamento FTipoAgendamento, const std::string& FCondicao) {
    return "SELECT " + FColunas +
           " FROM TAREFA_AGENDAMENTO agd LEFT JOIN TAREFA tar ON tar.ID_TAREFA = agd.ID_TAREFA WHERE (agd.ID_EQUIPAMENTO = " +
           std::to_string(IdEquipamentoAgendamento()) + ") " + "AND   (tar.TIPO = " +
           QuotedStr(TipoTarefaToStr(FTipoTarefa)) + ") " + "AND   (agd.COMANDO = " + QuotedStr(ComandoToStr(FComando)) +
           ") " + "AND   (agd.TIPO = " + QuotedStr(TipoAgendamentoToStr(FTipoAgendamento)) + ") " + FCondicao + "; ";
}

// A failed query counts as "not existing". When rows exist, the id logged is the one qryAux stands
// on. FDiario also selects AGENDAMENTO so its time can be logged.
bool TDataAgendamento::AgendamentoExistente(TTipoTarefa FTipoTarefa, TComando FComando, TTipoAgendamento FTipoAgendamento,
                                       const std::string& FCondicao, bool FDiario, std::string_view FPrefixo) {
    db::SQLQuery& qryAux = FDataBase->qryAux;
    const std::string sql = SelecaoAgendamentos(FDiario ? "agd.ID_AGENDAMENTO, AGENDAMENTO" : "agd.ID_AGENDAMENTO",
                                                FTipoTarefa, FComando, FTipoAgendamento, FCondicao);
    if (!FDataBase->ConsultaAux(sql) || qryAux.IsEmpty()) return false;
    const std::string prefixo(FPrefixo);
    AdicionaLog(prefixo + "Agendamento já existente;");
    AdicionaLog(prefixo + "Identificador do agendamento = " + qryAux.FieldByName("ID_AGENDAMENTO").AsString() + ";");
    if (FDiario)
        AdicionaLog("-Diário: " + DataHoraAgendamentoLog(qryAux.FieldByName("AGENDAMENTO").AsDateTime()) + " (existente);");
    return true;
}

// Returns one parameter text per matching schedule, in id order. A failed query gives an empty
// vector.
std::vector<std::string> TDataAgendamento::ParametroTextoAgendamentos(TTipoTarefa FTipoTarefa, TComando FComando,
                                                                      TTipoAgendamento FTipoAgendamento,
                                                                      const std::string& FCondicao,
                                                                      const std::string& FNome) {
    db::SQLQuery& qryAux = FDataBase->qryAux;
    const std::string valor = "(SELECT prm.VSTRING FROM TAREFA_AGENDAMENTO_PARAMETRO prm WHERE prm.ID_AGENDAMENTO = "
                              "agd.ID_AGENDAMENTO AND prm.NOME = " + QuotedStr(FNome) + ") AS VALOR";
    std::vector<std::string> valores;
    if (!FDataBase->ConsultaAux(SelecaoAgendamentos(valor, FTipoTarefa, FComando, FTipoAgendamento,
                                                    FCondicao + "ORDER BY agd.ID_AGENDAMENTO")))
        return valores;
    for (qryAux.First(); !qryAux.Eof(); qryAux.Next()) valores.push_back(qryAux.FieldByName("VALOR").AsString());
    return valores;
}

// The setting's key follows the command's numeric value, for example
// "TarefaAgendamentoHoraComando3". A missing or invalid setting gives "0", meaning run now.
std::string TDataAgendamento::HoraComando(TComando FComando) {
    const std::string chave = "TarefaAgendamentoHoraComando" + std::to_string(static_cast<int>(FComando));
    const std::string hora = FDataBase->Parametro(chave, "0").AsString();
    AdicionaLog("-" + chave + " = " + hora + ";");
    if (HoraComandoValida(hora)) return hora;
    AdicionaLog("=Horário recusado, fora de 00:00 a 23:59: " + chave + " = " + hora + "; usado o padrão 0;");
    return "0";
}

// FColuna picks the typed column and FLiteral must already be an SQL literal for it. FValorLog is
// only written to the log. An exception is logged and gives false.
bool TDataAgendamento::RegistraParametro(const std::string& FOperacao, int FIdAgendamento, const std::string& FParametro,
                                    const std::string& FValorLog, const std::string& FColuna,
                                    const std::string& FLiteral) {
    bool resultado = false;
    AdicionaLog(FOperacao + ":");
    try {
        AdicionaLog("-FIdAgendamento = " + std::to_string(FIdAgendamento) + ";");
        AdicionaLog("-FParametro = " + FParametro + ";");
        AdicionaLog("-FValor = " + FValorLog + ";");
        // A parameter whose insert failed is reported, so its schedule is not trusted.
        if (FDataBase->ExecutaAux("INSERT INTO TAREFA_AGENDAMENTO_PARAMETRO (ID_AGENDAMENTO, NOME, " + FColuna +
                                  ") VALUES (" + std::to_string(FIdAgendamento) + ", " + QuotedStr(FParametro) +
                                  ", " + FLiteral + "); ")) {
            AdicionaLog("-" + FOperacao + " = OK;");
            resultado = true;
        }
    } catch (const std::exception& e) {
        AdicionaLog(LinhaErro("-Erro = ", e));
    }
    AdicionaLog(FOperacao + ";");
    return resultado;
}

bool TDataAgendamento::RegistraAgendamentoParametroString(int FIdAgendamento, const std::string& FParametro,
                                                     const std::string& FValor) {
    // Text goes to VSTRING, the column that CondicaoParametroTexto and ParametroTextoAgendamentos
    // read.
    return RegistraParametro("RegistraAgendamentoParametroString", FIdAgendamento, FParametro, FValor, "VSTRING",
                             QuotedStr(FValor));
}

bool TDataAgendamento::RegistraAgendamentoParametroInteger(int FIdAgendamento, const std::string& FParametro, int FValor) {
    return RegistraParametro("RegistraAgendamentoParametroInteger", FIdAgendamento, FParametro, std::to_string(FValor),
                             "VINTEGER", std::to_string(FValor));
}

bool TDataAgendamento::RegistraAgendamentoParametroDate(int FIdAgendamento, const std::string& FParametro,
                                                   TDateTime FValor) {
    // The log shows dd/MM/yyyy, while the literal uses the DATE 'dd.MM.yyyy' form that CondicaoDia
    // also uses.
    return RegistraParametro("RegistraAgendamentoParametroDate", FIdAgendamento, FParametro,
                             FormatDateTime("dd/MM/yyyy", FValor), "VDATE",
                             "DATE " + QuotedStr(FormatDateTime("dd.MM.yyyy", FValor)));
}

bool TDataAgendamento::RegistraAgendamentoParametroTime(int FIdAgendamento, const std::string& FParametro,
                                                   TDateTime FValor) {
    // The time keeps its milliseconds in both the log and the TIME literal.
    return RegistraParametro("RegistraAgendamentoParametroTime", FIdAgendamento, FParametro,
                             FormatDateTime("hh:mm:ss.zzz", FValor), "VTIME",
                             "TIME " + QuotedStr(FormatDateTime("hh:mm:ss.zzz", FValor)));
}

bool TDataAgendamento::RegistraAgendamentoParametroDateTime(int FIdAgendamento, const std::string& FParametro,
                                                       TDateTime FValor) {
    return RegistraParametro("RegistraAgendamentoParametroDateTime", FIdAgendamento, FParametro,
                             FormatDateTime("dd/MM/yyyy hh:mm:ss.zzz", FValor), "VDATETIME", Timestamp(FValor));
}

bool TDataAgendamento::RegistraAgendamentoParametroText(int FIdAgendamento, const std::string& FParametro,
                                                   const std::string& FValor) {
    // Same as the string form but stored in VTEXT, which neither lookup in this file reads.
    return RegistraParametro("RegistraAgendamentoParametroText", FIdAgendamento, FParametro, FValor, "VTEXT",
                             QuotedStr(FValor));
}

void TDataAgendamento::AdicionarTentativaExecucao(TTarefa& FTarefa) {
    // The attempt number is logged as Tentativas + 1. The in-memory count is not increased here,
    // and the insert's result is not checked.
    AdicionaLog("-Tentativa: " + std::to_string(FTarefa.Agendamento.Tentativas + 1) + ";");
    // The attempt's time is the program's clock, the clock the retry rule compares it with.
    FDataBase->ExecutaAux("INSERT INTO TAREFA_AGENDAMENTO_EXECUCAO (ID_AGENDAMENTO,DATAHORA,FINALIZADA) VALUES (" +
                          std::to_string(FTarefa.Agendamento.Id) + "," + Timestamp(platform::Now()) + ",0); ");
}

// Builds its own schedule module on the four connections of FModulo and gives false if it cannot
// be prepared. It registers one single-run backup schedule at the current moment with no
// execution. The callback receives that module so it can write the parameters inside the same
// transaction.
bool RegistraSeguimentoBackup(TDataModuloConexoes& FModulo, int FIdEquipamento, TComando FComando,
                              const std::function<bool(TDataAgendamento& FAgenda, int FIdAgendamento)>& FParametros) {
    TDataAgendamento agenda;
    if (!agenda.PreparaModulo(FModulo.QryDados.GetConnection(), FModulo.QryXml.GetConnection(),
                              FModulo.QryDadosDB.GetConnection(), FModulo.QryXmlDB.GetConnection()))
        return false;
    int idAgendamento = 0;
    return agenda.RegistraAgendamentoComParametros(
        idAgendamento, FIdEquipamento, ttaBackup, tagUnico, FComando, platform::Now(), TDateTime{},
        [&](int FIdAgendamento) { return FParametros(agenda, FIdAgendamento); });
}
