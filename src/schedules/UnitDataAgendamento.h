#pragma once
// The scheduler's vocabulary (task types, schedule kinds, commands), the task and
// schedule objects, and TDataAgendamento, the schedule store through which every
// module registers the schedules it follows up with.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/UnitDataAux.h"
#include "platform/DateTime.h"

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
// minutes (each 0 when not an integer), added to FDia at 00:00 ("0730" is 07:30, "0"
// 00:00).
platform::TDateTime HoraComandoNoDia(const std::string& FValor, platform::TDateTime FDia);
// Whether the setting, read so, is a time of day from 00:00 to 23:59: "2500" would put a
// schedule on another day than the one its creator looks for it on.
bool HoraComandoValida(const std::string& FValor);
// The time a schedule of a command is set for when its caller gives none: now for the
// setting "0", else the setting's time today, or now when that time has passed.
platform::TDateTime HoraAgendamentoComando(const std::string& FValor, platform::TDateTime FAgora);

// The schedule store: created for one job, prepared on the service's connections, freed
// when the job ends.
class TDataAgendamento : public TDataModulo {
public:
    TDataAgendamento();
    ~TDataAgendamento() override;

    // A task created with the module; no operation reads it.
    TTarefa& Tarefa() { return *FTarefa; }

    // Creates one schedule and returns its identifier in FIdAgendamento. FAgendamento 0
    // asks for the command's configured time of day (parameter
    // "TarefaAgendamentoHoraComando" + the command's ordinal); FIdEquipamento below 1
    // for the central machine; FExecucao above 0 stores the schedule as executed then.
    // A WhatsApp number check already set for the same machine and time is not created
    // again (True, FIdAgendamento unchanged). False when nothing was stored.
    bool RegistraAgendamento(int& FIdAgendamento, int FIdEquipamento, TTipoTarefa FTipoTarefa,
                             TTipoAgendamento FTipoAgendamento, TComando FComando, platform::TDateTime FAgendamento,
                             platform::TDateTime FExecucao);
    // Writes a schedule's parameters with its identifier; whether all were stored.
    using TEscreveParametros = std::function<bool(int FIdAgendamento)>;
    // RegistraAgendamento and then FParametros for the new schedule, in one transaction on
    // the DADOS connection (joining the caller's when one is open there): when any of it
    // is not stored, nothing of it is (FIdAgendamento 0). A WhatsApp number check that
    // existed already is left as it was. Whether all of it was stored.
    bool RegistraAgendamentoComParametros(int& FIdAgendamento, int FIdEquipamento, TTipoTarefa FTipoTarefa,
                                          TTipoAgendamento FTipoAgendamento, TComando FComando,
                                          platform::TDateTime FAgendamento, platform::TDateTime FExecucao,
                                          const TEscreveParametros& FParametros);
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
    // Deletes the schedules FIdsAgendamento with their parameters and attempts, in one
    // transaction as RegistraAgendamentoComParametros; whether all of it went.
    bool RetiraAgendamentos(const std::vector<int>& FIdsAgendamento);
    // Records one attempt of the task's schedule.
    void AdicionarTentativaExecucao(TTarefa& FTarefa);
    // This machine's schedule of the task type, command and kind that FCondicao (SQL
    // conditions on agd, each beginning with "AND") selects. A row is logged as existing,
    // with its "-Diário:" line when FDiario. Whether one exists.
    bool AgendamentoExistente(TTipoTarefa FTipoTarefa, TComando FComando, TTipoAgendamento FTipoAgendamento,
                              const std::string& FCondicao, bool FDiario, std::string_view FPrefixo = "-");
    // Conditions for AgendamentoExistente: set for the day FDia; with the text parameter
    // FNome equal to FValor.
    static std::string CondicaoDia(platform::TDateTime FDia);
    static std::string CondicaoParametroTexto(const std::string& FNome, const std::string& FValor);
    // The text parameter FNome of each of this machine's schedules that AgendamentoExistente
    // would find with FCondicao, in the order they were registered (empty for one without
    // it); for values the database cannot compare, such as versions. No line of its own is
    // logged.
    std::vector<std::string> ParametroTextoAgendamentos(TTipoTarefa FTipoTarefa, TComando FComando,
                                                        TTipoAgendamento FTipoAgendamento,
                                                        const std::string& FCondicao, const std::string& FNome);

protected:
    std::string_view FormaErroPreparacao() const override { return "-Erro = "; }
    // The machine whose schedules are looked for and registered: this one, or the central
    // machine for a machine not in the register, as RegistraAgendamento files it.
    int IdEquipamentoAgendamento();
    // The command's hour setting ("TarefaAgendamentoHoraComando" + its ordinal; stored as
    // "0" when missing), logged; a setting outside 00:00 to 23:59 is refused with a line
    // and gives "0", the default.
    std::string HoraComando(TComando FComando);

private:
    // The query for this machine's schedules of the task type, command and kind that
    // FCondicao selects, returning FColunas.
    std::string SelecaoAgendamentos(const std::string& FColunas, TTipoTarefa FTipoTarefa, TComando FComando,
                                    TTipoAgendamento FTipoAgendamento, const std::string& FCondicao);
    bool RegistraParametro(const std::string& FOperacao, int FIdAgendamento, const std::string& FParametro,
                           const std::string& FValorLog, const std::string& FColuna, const std::string& FLiteral);

    std::unique_ptr<TTarefa> FTarefa;
};

// A follow-up of the backup task (upload, e-mail, copy, the next volume): a schedule store
// prepared on FModulo's connections registers a one-shot schedule of FComando for the
// machine FIdEquipamento, set for now, and FParametros writes its parameters with that
// store and the schedule's identifier. Whether all of it was stored.
bool RegistraSeguimentoBackup(TDataModuloConexoes& FModulo, int FIdEquipamento, TComando FComando,
                              const std::function<bool(TDataAgendamento& FAgenda, int FIdAgendamento)>& FParametros);
