#pragma once
// The task module: the scheduler's vocabulary (task types, schedule kinds, commands),
// the task and schedule objects, and TDataTarefa with the schedule store, the schedule
// creators and the executors (docs/tasks.md tells how an executor plugs in).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UnitDataAux.h"
#include "platform/DateTime.h"

class TDataBackup;

// Task types, schedule kinds and commands are stored in the database by their
// identifier texts; the ordinals of TComando are also part of parameter keys
// ("TarefaAgendamentoHoraComando" + ordinal), so no value may move.
enum TTipoTarefa : std::uint8_t {
    ttaNenhum,
    ttaRegistro,
    ttaDepApresentacaoCliente,
    ttaDepApresentacaoContador,
    ttaArquivo,
    ttaBackup,
    ttaDepMovimentacaoEstoqueDia,
    ttaDepResumoDiarioPedidosVenda,
    ttaDepResumoDiarioQtdMinEstoque,
    ttaDepPermissaoVerificada,
    ttaDepPermissaoConcedida,
    ttaDepOperacaoLimiteDesconto,
    ttaDepPedidoVendaLimiteDesconto,
    ttaFechamentoMensal,
    ttaInventarioAnual,
    ttaApiBrelix,
    ttaApiWhatsapp,
    ttaNotificacao,
    ttaDFe,
    ttaDepLog,
    ttaDepOne,
    ttaEgg,
};

enum TTipoAgendamento : std::uint8_t {
    tagNenhum,
    tagUnico,
    tagDiario,
    tagSemanal,
    tagMensal,
    tagAnual,
};

enum TComando : std::uint8_t {
    cmdNenhum = 0,
    cmdDepApresentacaoClienteEnviarMensagem = 2,
    cmdDepApresentacaoContadorEnviarMensagem = 3,
    cmdBackupExecutar = 4,
    cmdBackupEnviarAviso = 5,
    cmdBackupEnviarEmail = 6,
    cmdArquivoVerificar = 7,
    cmdArquivoBaixar = 8,
    cmdArquivoInstalar = 9,
    cmdArquivoEnviarAviso = 10,
    cmdArquivoEnviarEmail = 11,
    cmdDepMovimentacaoEstoqueDiaEnviarMensagem = 12,
    cmdDepResumoDiarioPedidosVendaEnviarAviso = 13,
    cmdDepResumoDiarioPedidosVendaEnviarEmail = 14,
    cmdDepResumoDiarioQtdMinEstoqueEnviarAviso = 15,
    cmdDepResumoDiarioQtdMinEstoqueEnviarEmail = 16,
    cmdDepPermissaoVerificadaEnviarAviso = 17,
    cmdDepPermissaoVerificadaEnviarEmail = 18,
    cmdDepPermissaoConcedidaEnviarAviso = 19,
    cmdDepPermissaoConcedidaEnviarEmail = 20,
    cmdDepOperacaoLimiteDescontoEnviarAviso = 21,
    cmdDepOperacaoLimiteDescontoEnviarEmail = 22,
    cmdDepPedidoVendaLimiteDescontoEnviarAviso = 23,
    cmdDepPedidoVendaLimiteDescontoEnviarEmail = 24,
    cmdFechamentoMensalExecutar = 25,
    cmdFechamentoMensalEnviarAviso = 26,
    cmdFechamentoMensalEnviarEmail = 27,
    cmdInventarioAnualExecutar = 28,
    cmdInventarioAnualEnviarAviso = 29,
    cmdInventarioAnualEnviarEmail = 30,
    cmdApiBrelixSolicitarToken = 31,
    cmdApiBrelixEnviarComando = 33,
    cmdApiWhatsappEnviarMensagem = 34,
    cmdNotificacaoEnviarNotificacao = 35,
    cmdBackupEnviarNuvem = 36,
    cmdBackupGerarCopia = 37,
    cmdDFeDistribuicaoExecutar = 38,
    cmdBackupRestaurar = 39,
    cmdBackupRestaurarZip = 40,
    cmdArquivoLimparLog = 41,
    cmdNotificacaoVerificacao = 42,
    cmdApiWhatsappChecarNumero = 43,
    cmdRegistroRegistrarNumero = 44,
    cmdEggLoveYou = 45,
};

// Carried by the task and the schedule; nothing sets, stores or reads it.
enum TSituacao : std::uint8_t {
    sitNenhum,
    sitEmDia,
    sitReagendada,
    sitEmAtraso,
};

// What a text that names no value converts to (ordinal 255); it matches no value in any
// dispatch, and converts back to the empty text.
inline constexpr TTipoTarefa ttaDesconhecido = static_cast<TTipoTarefa>(255);
inline constexpr TTipoAgendamento tagDesconhecido = static_cast<TTipoAgendamento>(255);
inline constexpr TComando cmdDesconhecido = static_cast<TComando>(255);

// Identifier texts in both directions; texts compare without regard to letter case.
TTipoTarefa StrToTipoTarefa(const std::string& FTexto);
TTipoAgendamento StrToTipoAgendamento(const std::string& FTexto);
TComando StrToComando(const std::string& FTexto);
std::string TipoTarefaToStr(TTipoTarefa FTipoTarefa);
std::string TipoAgendamentoToStr(TTipoAgendamento FTipoAgendamento);
std::string ComandoToStr(TComando FComando);

// Description texts stored beside the identifiers (TAREFA.NOME and
// TAREFA_AGENDAMENTO.DESCRICAO); empty for the values that have none.
std::string DescricaoFromTipoTarefa(TTipoTarefa FTipoTarefa);
std::string DescricaoFromComando(TComando FComando);

// One schedule: its command and named parameters, as the execution step builds it.
class TAgendamento {
public:
    // One named parameter; a writer fills one of the values, the reader takes the one
    // its command expects.
    struct TParametro {
        std::string Nome;
        std::string vString;
        double vFloat = 0;
        std::int32_t vInteger = 0;
        platform::TDateTime vDate;
        platform::TDateTime vTime;
        platform::TDateTime vDateTime;
    };
    using TParametros = std::vector<TParametro>;

    int Id = 0;
    TComando Comando = cmdNenhum;
    TParametros Parametros;
    std::string Descricao;
    TTipoAgendamento TpAgendamento = tagNenhum;
    platform::TDateTime Agendamento;
    platform::TDateTime Execucao;
    int Tentativas = 0;  // attempts recorded before this run
    TSituacao Situacao = sitNenhum;
    bool Erro = false;
    std::string ErroMensagem;

    void AdicionaParametro(TParametro FParametro);
    // The last parameter whose name equals FNome exactly (letter case counts); the
    // empty parameter when none does.
    TParametro ParametroPeloNome(const std::string& FNome) const;
};

// One task to run, with the schedule it carries.
class TTarefa {
public:
    TTarefa();
    ~TTarefa();
    TTarefa(const TTarefa&) = delete;
    TTarefa& operator=(const TTarefa&) = delete;

    int Id = 0;
    TTipoTarefa TpTarefa = ttaNenhum;
    std::string Nome;
    TSituacao Situacao = sitNenhum;
    TAgendamento Agendamento;
};

// "15/03/2024 às 08:30", the form in which schedule times are logged.
std::string DataHoraAgendamentoLog(platform::TDateTime FValor);

// A command's hour setting FValor ("TarefaAgendamentoHoraComando" + its ordinal) as a
// time on the day FDia: the first two characters are the hours and the next two the
// minutes (each 0 when not an integer), added to FDia at 00:00 without range checks
// ("0730" is 07:30, "2500" 01:00 of the next day, "0" 00:00).
platform::TDateTime HoraComandoNoDia(const std::string& FValor, platform::TDateTime FDia);
// The time a schedule of a command is set for when its caller gives none: now for the
// setting "0", else the setting's time today, or now when that time has passed.
platform::TDateTime HoraAgendamentoComando(const std::string& FValor, platform::TDateTime FAgora);

// ---- Executor frame ----

// Where one executor's log lines depart from the frame's; the defaults are the frame's
// own lines. An empty line is not written.
struct TRoteiroExecutor {
    std::string_view Nome = {};  // entry line Nome + ":", exit line Nome + ";"
    std::string_view LinhaExecuta = "-Executa: comando definido;";
    std::string_view PrefixoComando = "-Comando = ";  // followed by the command's identifier
    std::string_view PrefixoRecusa = "-";             // of the refusal lines
    std::string_view LinhaVerifica = "-Verifica: Erro;";
    std::string_view LinhaRegistra = "-Registra: Execução;";
    std::string_view LinhaSucesso = {};  // empty: "-" + Nome + " = OK;"
    // Runs only on the vendor's web-server machine; elsewhere the run is refused (with
    // its attempt row) before the schedule's lines.
    bool SomenteServidorWeb = false;
};

// One command an executor runs: the worker module's operation for it, with the
// schedule's named parameters at hand. True when the command succeeded.
template <typename TModulo>
struct TComandoExecutor {
    TComando Comando;
    bool (*Executa)(TModulo& FModulo, const TAgendamento& FAgendamento);
};

// An executor as data: its lines and its commands, each run on a worker module of type
// TModulo (a TDataModulo) created and prepared for that run. A command not listed is
// refused.
template <typename TModulo>
struct TExecutor {
    TRoteiroExecutor Roteiro;
    std::vector<TComandoExecutor<TModulo>> Comandos;
};

// The task module: created for one job, prepared on the service's connections, freed
// when the job ends.
class TDataTarefa : public TDataModulo {
public:
    TDataTarefa();
    ~TDataTarefa() override;

    // A task created with the module; no operation reads it.
    TTarefa& Tarefa() { return *FTarefa; }

    // ---- Schedule store ----

    // Creates one schedule and returns its identifier in FIdAgendamento. FAgendamento 0
    // asks for the command's configured time of day (parameter
    // "TarefaAgendamentoHoraComando" + the command's ordinal); FIdEquipamento below 1
    // for the central machine; FExecucao above 0 stores the schedule as executed then.
    // A WhatsApp number check already set for the same machine and time is not created
    // again (True, FIdAgendamento unchanged). False when nothing was stored.
    bool RegistraAgendamento(int& FIdAgendamento, int FIdEquipamento, TTipoTarefa FTipoTarefa,
                             TTipoAgendamento FTipoAgendamento, TComando FComando, platform::TDateTime FAgendamento,
                             platform::TDateTime FExecucao);
    // Each adds one named parameter to a schedule, filling the column of its type.
    bool RegistraAgendamentoParametroString(int FIdAgendamento, const std::string& FParametro,
                                            const std::string& FValor);
    bool RegistraAgendamentoParametroInteger(int FIdAgendamento, const std::string& FParametro, int FValor);
    bool RegistraAgendamentoParametroDate(int FIdAgendamento, const std::string& FParametro,
                                          platform::TDateTime FValor);
    bool RegistraAgendamentoParametroTime(int FIdAgendamento, const std::string& FParametro,
                                          platform::TDateTime FValor);
    bool RegistraAgendamentoParametroDateTime(int FIdAgendamento, const std::string& FParametro,
                                              platform::TDateTime FValor);
    bool RegistraAgendamentoParametroText(int FIdAgendamento, const std::string& FParametro,
                                          const std::string& FValor);
    // Records one attempt of the task's schedule.
    void AdicionarTentativaExecucao(TTarefa& FTarefa);

    // ---- Schedule creators ----
    // Each decides from its switch in the parameter store, the machine it runs on and
    // what the database holds whether its task type's schedule for the current period
    // exists, and registers it when it does not. True when the creator reached its end;
    // False when a switch, the machine, a marker or a failure stopped it. Days are the
    // program's clock's.

    // Today's phone-number registration schedule of the central machine, set for now;
    // today's day marker holds it back.
    bool VerificaTarefasRegistro();
    // On every machine: today's version check of each of the suite's programs, today's
    // installation of each program whose downloaded or registered version is newer than
    // the one in use, and today's log cleaning.
    bool VerificaTarefasArquivo();
    // Central machine, automatic closing on: the closing of last month, unless it ran
    // already, once a day.
    bool VerificaTarefasFechamentoMensal();
    // Central machine: one inventory-notice schedule a year for the last day of the
    // previous year, unless the inventory ran already, once a day.
    bool VerificaTarefasInventarioAnual();
    // Central machine: nothing to register.
    bool VerificaTarefasNotificacao();
    // Central machine: today's fiscal-document distribution, set for now.
    bool VerificaTarefasDFe();
    // Web-server machine, off unless switched on: tomorrow's greeting, set for the
    // greeting command's hour setting.
    bool VerificaTarefasEgg();
    // Central machine, a WhatsApp gateway configured for the own company and messages
    // still to send: a sending schedule for today unless one is pending.
    bool VerificaTarefasWhatsapp();
    // Central machine, automatic backup on: the backup runs of the user's monthly and
    // weekly plans (CONFIG_BACKUP) for this month and this week, and the daily backup of
    // DADOS into the folder of its weekday, each registered once.
    bool VerificaTarefasBackup();

    // ---- Executors ----
    // Each runs its task's command on the frame below; True only when the command
    // succeeded and the schedule was marked executed. Every run records one attempt.

    bool ExecutaAgendamentoRegistro(TTarefa& FTarefa);
    bool ExecutaAgendamentoOne(TTarefa& FTarefa);
    // The file task: version check, download, installation and log cleaning.
    bool ExecutaAgendamentoArquivo(TTarefa& FTarefa);
    // Log cleaning alone.
    bool ExecutaAgendamentoLog(TTarefa& FTarefa);
    // Sends the pending WhatsApp messages, or has the gateway check the numbers of the
    // schedule's LISTA (an empty list: the ONE database's numbers due for a check).
    bool ExecutaAgendamentoWhatsapp(TTarefa& FTarefa);
    // On the web-server machine only: registers the greeting message of Config.ini
    // (section WHATSAPP, SaudacaoTexto to SaudacaoFone); nothing when either is blank.
    bool ExecutaAgendamentoEgg(TTarefa& FTarefa);
    // Registers the notices and WhatsApp messages of one event on an operation (the
    // schedule's MOTIVO, ID_OPERACAO and DATAHORA); a reason not about an operation
    // succeeds with nothing to do.
    bool ExecutaAgendamentoNotificacao(TTarefa& FTarefa);
    // Downloads the fiscal documents addressed to the company (the fiscal module's
    // distribution command).
    bool ExecutaAgendamentoDFe(TTarefa& FTarefa);
    // The monthly closing: builds the package of the month "MES" and registers its
    // e-mail, or e-mails the closing "ID_FECHAMENTO".
    bool ExecutaAgendamentoFechamentoMensal(TTarefa& FTarefa);
    // The yearly inventory has no command here: every one is refused (with its attempt
    // row) after the worker module was prepared.
    bool ExecutaAgendamentoInventarioAnual(TTarefa& FTarefa);
    // The backup task (UnitDataTarefaBackupExecucao.cpp): a backup run, its e-mail,
    // upload (by backup or by a later volume's file) and external copy, and the restores
    // from a zip archive or a backup file.
    bool ExecutaAgendamentoBackup(TTarefa& FTarefa);

    // The frame every executor runs: the schedule's lines, then the command of
    // FTarefa's schedule on a fresh worker module prepared on this module's connections
    // (a failed preparation fails the command); on success the execution mark; in any
    // case one attempt row after it, also for a refused command and after an exception.
    template <typename TModulo>
    bool ExecutaAgendamento(const TExecutor<TModulo>& FExecutor, TTarefa& FTarefa);

protected:
    std::string_view FormaErroPreparacao() const override { return "-Erro = "; }

private:
    // The command's hour setting ("TarefaAgendamentoHoraComando" + its ordinal; stored as
    // "0" when missing), logged.
    std::string HoraComando(TComando FComando);
    bool RegistraParametro(const std::string& FOperacao, int FIdAgendamento, const std::string& FParametro,
                           const std::string& FValorLog, const std::string& FColuna, const std::string& FLiteral);

    // The frame without the worker: FComando runs the schedule's command.
    enum class TResultadoComando { Recusado, NaoPreparado, Falhou, Executado };
    using TExecutaComando = std::function<TResultadoComando(const TAgendamento& FAgendamento)>;
    bool ExecutaRoteiro(const TRoteiroExecutor& FRoteiro, TTarefa& FTarefa, const TExecutaComando& FComando);

    // Steps the creators share.
    // Entry line FNome + ":", FCorpo, the OK line "-" + FNome + " = OK;" when it gave
    // True and FLinhaOk, "-Erro = " for an exception, exit line FNome + ";".
    bool Verificacao(std::string_view FNome, const std::function<bool()>& FCorpo, bool FLinhaOk = true);
    // Whether the parameter store's FChave (stored with FPadrao when missing) holds the
    // number FAtivo; a text that is no number raises.
    bool ParametroIgual(const std::string& FChave, int FPadrao, int FAtivo);
    // "-Verifica: Parâmetro;" and the switch; when off, the refusal line with FPrefixo.
    bool ChaveAtiva(const std::string& FChave, int FPadrao, int FAtivo, std::string_view FPrefixo);
    // "-Verifica: Equipamento;" and the central-machine condition; the refusal line with FPrefixo.
    bool EquipamentoCentral(std::string_view FPrefixo);
    bool MarcadorExiste(const std::string& FMarcador);
    // The day marker FMarcador of a creator that runs once a day: whether it is absent
    // (its lines and, when present, the refusal); RegistraVerificacao writes it.
    bool SemVerificacaoNoDia(const std::string& FMarcador);
    void RegistraVerificacao(const std::string& FMarcador);
    // The machine whose schedules the creators look for and register: this one, or the
    // central machine for a machine not in the register, as RegistraAgendamento files it.
    int IdEquipamentoAgendamento();
    // This machine's schedule of the task type, command and kind that FCondicao (SQL
    // conditions on agd, each beginning with "AND") selects. A row is logged as existing,
    // with its "-Diário:" line when FDiario. Whether one exists.
    bool AgendamentoExistente(TTipoTarefa FTipoTarefa, TComando FComando, TTipoAgendamento FTipoAgendamento,
                              const std::string& FCondicao, bool FDiario, std::string_view FPrefixo = "-");
    // Conditions for AgendamentoExistente: set for the day FDia; with the text parameter
    // FNome equal to FValor.
    static std::string CondicaoDia(platform::TDateTime FDia);
    static std::string CondicaoParametroTexto(const std::string& FNome, const std::string& FValor);
    // Registers this machine's schedule; FIdAgendamento gets its identifier.
    bool RegistraAgendamentoEquipamento(int& FIdAgendamento, TTipoTarefa FTipoTarefa, TTipoAgendamento FTipoAgendamento,
                                        TComando FComando, platform::TDateTime FAgendamento);

    // Steps of the backup creator (UnitDataTarefaBackup.cpp): one kind of plan with its
    // rows, dates and lines; the parameters of one backup run.
    struct TPlanosBackup;
    struct TExecucaoBackup;
    bool VerificaPlanosBackup(TDataBackup& FBackup, const TPlanosBackup& FPlanos, int FNuvem,
                              platform::TDateTime FAgora);
    bool RegistraExecucaoBackup(TTipoAgendamento FTipoAgendamento, platform::TDateTime FAgendamento,
                                const TExecucaoBackup& FExecucao);

    std::unique_ptr<TTarefa> FTarefa;
};

// A follow-up of the backup task (upload, e-mail, copy, the next volume): a task module
// prepared on FModulo's connections registers a one-shot schedule of FComando for the
// machine FIdEquipamento, set for now, and FParametros writes its parameters with that
// module and the schedule's identifier. Whether all of it was stored.
bool RegistraSeguimentoBackup(TDataModuloConexoes& FModulo, int FIdEquipamento, TComando FComando,
                              const std::function<bool(TDataTarefa& FTarefa, int FIdAgendamento)>& FParametros);

template <typename TModulo>
bool TDataTarefa::ExecutaAgendamento(const TExecutor<TModulo>& FExecutor, TTarefa& FTarefa) {
    return ExecutaRoteiro(FExecutor.Roteiro, FTarefa, [&](const TAgendamento& FAgendamento) {
        for (const auto& comando : FExecutor.Comandos) {
            if (comando.Comando != FAgendamento.Comando) continue;
            // Created for this run and freed before the execution mark.
            TModulo modulo;
            if (!modulo.PreparaModulo(QryDados.GetConnection(), QryXml.GetConnection(), QryDadosDB.GetConnection(),
                                      QryXmlDB.GetConnection()))
                return TResultadoComando::NaoPreparado;
            return comando.Executa(modulo, FAgendamento) ? TResultadoComando::Executado : TResultadoComando::Falhou;
        }
        return TResultadoComando::Recusado;
    });
}
