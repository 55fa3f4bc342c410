#pragma once
// The task module: TDataTarefa with the schedule creators and the executors on the
// schedule store (docs/tasks.md tells how an executor plugs in).
#include <functional>
#include <string_view>
#include <vector>

#include "schedules/UnitDataAgendamento.h"

class TDataBackup;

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

// The task module: the schedule store with the schedule creators and the executors;
// created for one job, prepared on the service's connections, freed when the job ends.
class TDataTarefa : public TDataAgendamento {
public:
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
    // succeeded and the schedule was marked executed. Every run of a pending schedule
    // records one attempt; a schedule executed already is not run again.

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
    // A schedule that carries its execution mark already is refused before its worker is
    // made, without an attempt row, and gives True: its work was done.
    template <typename TModulo>
    bool ExecutaAgendamento(const TExecutor<TModulo>& FExecutor, TTarefa& FTarefa);

private:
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
    // Registers this machine's schedule with the parameters FParametros writes, all of it
    // or nothing; FIdAgendamento gets its identifier.
    bool RegistraAgendamentoEquipamento(int& FIdAgendamento, TTipoTarefa FTipoTarefa, TTipoAgendamento FTipoAgendamento,
                                        TComando FComando, platform::TDateTime FAgendamento,
                                        const TEscreveParametros& FParametros = {});

    // Steps of the backup creator (UnitDataTarefaBackup.cpp): one kind of plan with its
    // rows, dates and lines; the parameters of one backup run.
    struct TPlanosBackup;
    struct TExecucaoBackup;
    bool VerificaPlanosBackup(TDataBackup& FBackup, const TPlanosBackup& FPlanos, int FNuvem,
                              platform::TDateTime FAgora);
    bool RegistraExecucaoBackup(TTipoAgendamento FTipoAgendamento, platform::TDateTime FAgendamento,
                                const TExecucaoBackup& FExecucao);
};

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
