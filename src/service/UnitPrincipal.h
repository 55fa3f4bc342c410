#pragma once
// The service module: owns the four database connections, reads the service settings,
// learns which machine it runs on and drives all scheduled work from one timer whose
// ticks run on the main thread's event loop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>

#include "db/ClientDataSet.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "foundation/uAux.h"
#include "platform/DateTime.h"
#include "platform/EventLoop.h"
#include "platform/ServiceHost.h"

namespace UnitPrincipal {

// ---- Timing rules of the tick ----

// An interval setting of Config.ini: its integer value, or FPadrao for a missing or
// non-integer text.
int IntervaloServico(const std::string& FTexto, int FPadrao);
// Timer interval in milliseconds after the first tick: the smaller interval in seconds
// times 1000, never below one second, so that an interval of 0 cannot stop the ticks.
int TemporizadorServico(int FTempoVerificacao, int FTempoExecucao);
// Whether a phase is due: more whole seconds than FIntervalo between FAgora and the
// phase's last start, in either direction (a clock set back counts too).
bool FaseVencida(platform::TDateTime FAgora, platform::TDateTime FUltima, int FIntervalo);
// The log switch from LOG/LogAtivo: "1" on, any other integer off, anything else on.
bool LogAtivoDoTexto(const std::string& FTexto);

// The execution phase's choice: the earliest schedule of the machine FIdEquipamento, of
// the registration type, set for FAgora's day, not executed and admitted by the retry
// rule at FAgora: fewer attempts than 3 x (1 + whole hours from the latest attempt, or
// from the scheduled time before any attempt, to FAgora).
std::string SqlTarefaPendente(int FIdEquipamento, platform::TDateTime FAgora);

// How long a stop waits for the work running on the main thread (a tick, the start
// steps) to end before it ends the program without it. Every wait of that work is
// bounded below this: a connect by the database layer's connect time-out, a cloud call by
// its own limits. The systemd unit's stop time-out (TimeoutStopSec) lies above it.
inline constexpr std::chrono::seconds kEsperaParada{90};
// The stop time-out of the systemd unit: the stop's wait and time to end the program.
inline constexpr std::chrono::seconds kTempoParadaUnidade = kEsperaParada + std::chrono::seconds(30);

class TBrelixRegistro : public platform::Service, public db::DataModule {
public:
    // The timer belongs to FLoop, the main thread's loop, which runs every tick and the
    // start steps. FEsperaParada: how long a stop waits for them (shorter in tests).
    explicit TBrelixRegistro(platform::EventLoop& FLoop,
                             std::chrono::milliseconds FEsperaParada = kEsperaParada);

    // Off at creation; 60000 ms until the first tick sets the configured interval.
    platform::Timer TimerExecucao;
    db::SQLConnection xCon{"xCon"};
    db::SQLConnection xXml{"xXml"};
    db::FDConnection FConDADOS{"FConDADOS"};
    db::FDConnection FConXML{"FConXML"};
    // The execution step's schedule row and its parameter rows.
    db::SQLQuery QryExecAgendamento{this, "QryExecAgendamento"};
    db::ClientDataSet CdsExecAgendamento{this, "CdsExecAgendamento"};
    db::SQLQuery QryAgendParametro{this, "QryAgendParametro"};
    db::ClientDataSet CdsAgendParametro{this, "CdsAgendParametro"};

    // Connects (True) or disconnects (False) xCon, xXml, FConDADOS and FConXML in that
    // order, each connect configured from Config.ini first; the error of a connect that
    // fails is logged (whatever LogAtivo says) and the next connection is still
    // handled. True when xCon ended in the state asked for.
    virtual bool PreparaConexao(bool FConnect);
    // The start steps: connect, settings, this executable, this machine, disconnect.
    // True when all of them succeeded; otherwise the connections are closed again and the
    // timer's next event, at the initial interval, runs them again.
    bool PreparaInicio();
    bool PreparaParametros();
    bool PreparaDadosArquivo();
    bool PreparaDadosEquipamento();
    // One event of TimerExecucao: a tick, or the start steps again while they have not
    // succeeded yet.
    void TimerExecucaoTimer();
    // The verification phase: the task module creates the day's schedule.
    void VerificaTarefasExecutar();
    // The execution phase (FIdTarefa 0: the next admitted schedule of this machine).
    void ExecutaTarefa(int FIdTarefa);

    // "--install": Config.ini beside the program receives the installed defaults of the
    // credentials it lacks and becomes readable by its owner (the service's user) only.
    bool ServiceAfterInstall(std::string& message) override;

    bool LogAtivo() const { return FLogAtivo; }
    bool Preparado() const { return FPreparado; }
    int TempoVerificacao() const { return FTempoVerificacao; }
    int TempoExecucao() const { return FTempoExecucao; }
    int Temporizador() const { return FTemporizador; }
    platform::TDateTime HoraVerificacao() const { return FHoraVerificacao; }
    platform::TDateTime HoraExecucao() const { return FHoraExecucao; }
    const TAux::TArquivo& Executavel() const { return FExecutavel; }
    const TAux::TEquipamentoPC& Equipamento() const { return FEquipamento; }

protected:
    void ServiceStart(bool& Started) override;
    void ServiceStop(bool& Stopped) override;
    void ServicePause(bool& Paused) override;
    void ServiceContinue(bool& Continued) override;

    void SetHoraVerificacao(platform::TDateTime Value);
    void SetHoraExecucao(platform::TDateTime Value);

private:
    class FimDoTrabalho;

    // The first run of the start steps, posted by the start to the main thread's loop so
    // that the control thread goes on taking signals while they run.
    void InicioServico();
    // Marks the main thread's work as running; false (nothing to do) while other work
    // runs or once the service no longer runs. FComTimer: only while the timer is on.
    bool EntraTrabalho(bool FComTimer);
    // The end of that work: its exit line, the timer re-armed while the service runs,
    // a waiting stop released.
    void TerminaTrabalho(std::string_view FLinhaSaida) noexcept;

    platform::EventLoop& FLoop;
    const std::chrono::milliseconds FEsperaParada;

    // Whether the start steps have succeeded; only the main thread's work reads and
    // writes it.
    bool FPreparado = false;
    TAux::TArquivo FExecutavel;
    TAux::TEquipamentoPC FEquipamento;
    platform::TDateTime FHoraVerificacao;
    platform::TDateTime FHoraExecucao;
    // The settings' defaults, until the start steps read them (no tick runs before).
    int FTempoVerificacao = 600;
    int FTempoExecucao = 60;
    int FTemporizador = 60000;
    std::atomic<bool> FLogAtivo{false};

    // The control thread switches the timer while a tick may be ending on the main
    // thread; both do it under FControle, and a stop waits on FFimTick for the tick (or
    // the start steps).
    std::mutex FControle;
    std::condition_variable FFimTick;
    bool FTickEmExecucao = false;
};

// The one instance, created by the program's main block.
extern TBrelixRegistro* BrelixRegistro;

// The service module's own log lines: passed to the daily log only while the module's
// LogAtivo switch is on.
void AdicionaLog(std::string_view FLinha);

// The application's handler of exceptions that nothing else handled (a tick's or a
// control request's), installed by the program's main block: the helper module's handler
// writes the message to the daily log, and the service goes on.
void AppEventsException(const std::exception& E);

} // namespace UnitPrincipal
