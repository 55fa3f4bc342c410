/*
 * Exercises the TBrelixRegistro module on a test installation's real databases, with the platform
 * clock replaced by the fixture's atomic agora and the event loop driven by hand on the test
 * thread. Inicia sends Start and then runs the steps it posted, so it comes before any Tick; Tick
 * moves the clock by the timer interval and calls the tick handler directly. ServicoEspiao counts
 * connects and disconnects and runs aoConectar before each connect, which tests use to move the
 * clock, throw, or send Stop or Pause from another thread while a start or tick is under way.
 */
#include "service/UnitPrincipal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "TestDatabase.h"
#include "foundation/uAuxVCL.h"
#include "platform/IniFile.h"

using namespace UnitPrincipal;
using platform::ServiceControl;
using platform::ServiceStatus;
using platform::TDateTime;
using testsupport::TestInstallation;

namespace {

// A fixed start moment; log dates checked below, such as 08:01:00.000 for the first tick, count
// from it.
TDateTime Inicio() { return platform::EncodeDateTime(2024, 3, 15, 8, 0, 0, 0); }

// TDateTime holds days, so milliseconds are divided by 86,400,000: 60000 ms adds 1/1440 of a day.
TDateTime Mais(TDateTime momento, long long ms) { return {momento.value + ms / 86400000.0}; }

// The search resumes past each match, so matches do not overlap: "aa" occurs once in "aaa".
int Ocorrencias(const std::string& texto, const std::string& parte) {
    int n = 0;
    for (auto at = texto.find(parte); at != std::string::npos; at = texto.find(parte, at + parte.size())) ++n;
    return n;
}

// The service module with its real connections to a test installation; the spy only
// counts connects and disconnects and may act while a tick connects.
class ServicoEspiao : public TBrelixRegistro {
public:
    using TBrelixRegistro::TBrelixRegistro;
    // Atomic because a Stop or Pause sent from another thread can disconnect while the test reads
    // the counts.
    std::atomic<int> conexoes{0};
    std::atomic<int> desconexoes{0};
    // Runs inside the start or tick, before the real connect, so what it does happens while that
    // step is under way.
    std::function<void()> aoConectar;

    // The flag picks the counter; the callback runs before the base connect, so an exception it
    // throws skips the connect.
    bool PreparaConexao(bool FConnect) override {
        ++(FConnect ? conexoes : desconexoes);
        if (FConnect && aoConectar) aoConectar();
        return TBrelixRegistro::PreparaConexao(FConnect);
    }
};

class ServicoRegistro : public ::testing::Test {
protected:
    void SetUp() override {
        // Every time the module reads comes from agora, which only the test moves; atomic since
        // stop threads may read it.
        platform::SetClock([this] { return agora.load(); });
        Ini("LOG", "LogAtivo", "1");
        // Cleared in TearDown so no later test reaches this fixture's destroyed service through
        // the global.
        BrelixRegistro = &servico;
    }
    void TearDown() override {
        BrelixRegistro = nullptr;
        platform::SetClock({});
    }
    void Ini(const std::string& secao, const std::string& chave, const std::string& valor) {
        platform::IniFile ini(instalacao.ConfigIni().string());
        ini.WriteString(secao, chave, valor);
        ini.UpdateFile();
    }
    // The start hands its steps to the main thread's loop, whose thread is the test's.
    bool Inicia() {
        // Controller returns once the start is accepted; ProcessPending then runs the posted
        // steps, so connections, timer and Preparado show the start's outcome when Inicia returns.
        const bool iniciado = servico.Controller(ServiceControl::Start);
        loop.ProcessPending();
        return iniciado;
    }
    // The timer fires one interval after it was switched on: the clock moves on by
    // the interval, then the tick runs (what the event loop does in real time).
    void Tick() {
        ASSERT_TRUE(servico.TimerExecucao.Enabled());
        // Interval is in milliseconds; with 60000 the clock moves one minute before the tick.
        agora = Mais(agora, servico.TimerExecucao.Interval());
        servico.TimerExecucaoTimer();
    }
    std::string Log() const { return instalacao.LogText(); }

    // Declared before loop and servico, so the installation exists when the service is built and
    // is destroyed after it.
    TestInstallation instalacao;
    std::atomic<TDateTime> agora{Inicio()};
    platform::EventLoop loop;
    ServicoEspiao servico{loop};
};

} // namespace

TEST_F(ServicoRegistro, FirstTickAMinuteAfterAGoodStartRunsBothPhasesThenExecutionEverySecondTick) {
    ASSERT_TRUE(Inicia());
    EXPECT_TRUE(servico.TimerExecucao.Enabled());
    // The start arms one minute; the 600/60 defaults also give min(600, 60) × 1000 = 60000.
    EXPECT_EQ(servico.TimerExecucao.Interval(), 60000u);
    // The start's own connect and disconnect; each tick adds one of each, hence 13 after twelve
    // ticks.
    EXPECT_EQ(servico.conexoes, 1);
    EXPECT_EQ(servico.desconexoes, 1);

    // Tick n comes 60 s after tick n-1 ended; with 600/60 the execution phase asks for
    // more than 60 whole seconds, the verification phase for more than 600.
    struct Esperado { bool verificacao, execucao; };
    // Tick 1 at 08:01 runs both phases since neither ran; execution then sees 60 whole seconds on
    // even ticks and 120 on odd ones; verification is due again only at tick 12, 660 s after
    // 08:01, while tick 11 is exactly 600.
    const Esperado ticks[] = {
        {true, true}, {false, false}, {false, true}, {false, false}, {false, true}, {false, false},
        {false, true}, {false, false}, {false, true}, {false, false}, {false, true}, {true, false},
    };
    int n = 0;
    for (const auto& esperado : ticks) {
        SCOPED_TRACE(++n);
        const TDateTime antes = servico.HoraVerificacao(), antesExecucao = servico.HoraExecucao();
        Tick();
        EXPECT_EQ(servico.HoraVerificacao() != antes, esperado.verificacao);
        EXPECT_EQ(servico.HoraExecucao() != antesExecucao, esperado.execucao);
        if (esperado.execucao) {
            // Nothing moves the clock during these ticks, so the phase stamps exactly the tick's
            // moment.
            EXPECT_EQ(servico.HoraExecucao(), agora.load());
        }
        EXPECT_TRUE(servico.TimerExecucao.Enabled());
        EXPECT_EQ(servico.TimerExecucao.Interval(), 60000u);
        // Each tick disconnects both databases at its end, so nothing holds the files between
        // ticks.
        EXPECT_FALSE(servico.xCon.Connected());
        EXPECT_FALSE(servico.FConXML.Connected());
    }
    EXPECT_EQ(servico.conexoes, 13);
    EXPECT_EQ(servico.desconexoes, 13);
    const std::string log = Log();
    EXPECT_NE(log.find("-FHoraVerificacao = 15/03/2024 08:01:00.000;"), std::string::npos) << log;
    // Tick 3 runs the first execution after tick 1: 08:01 plus two minutes.
    EXPECT_NE(log.find("-FHoraExecucao = 15/03/2024 08:03:00.000;"), std::string::npos) << log;
}

TEST_F(ServicoRegistro, ATickThatTakesTimeStillCountsTheIntervalFromItsEnd) {
    ASSERT_TRUE(Inicia());
    // Half a second to connect: the phase starts late, the next tick one interval after
    // the end, so the execution phase measures 60.x seconds and waits one more tick.
    servico.aoConectar = [this] { agora = Mais(agora, 500); };
    // Each connect adds 500 ms: tick 1 stamps 60.5 s; tick 2 connects at 121.0 s, 60.5 s later,
    // only 60 whole; tick 3 connects at 181.5 s, 3 × 60500 ms, and runs.
    Tick();
    const TDateTime primeira = servico.HoraExecucao();
    EXPECT_EQ(primeira, Mais(Inicio(), 60500));
    Tick();
    EXPECT_EQ(servico.HoraExecucao(), primeira);
    Tick();
    EXPECT_EQ(servico.HoraExecucao(), Mais(Inicio(), 3 * 60500));
}

TEST_F(ServicoRegistro, IntervalsFromConfigIniSetTheTimerAfterTheFirstTick) {
    // Cases run in order on the same Config.ini, so each case's keys persist into the next; the
    // first writes neither key and gets the defaults.
    struct Caso { const char* verificacao; const char* execucao; int tv, te; unsigned ms; };
    const Caso casos[] = {
        {nullptr, nullptr, 600, 60, 60000},
        {"600", "30", 600, 30, 30000},
        {"abc", "60", 600, 60, 60000},   // not an integer: the default
        {"600", "1.5", 600, 60, 60000},
        {"20", "60", 20, 60, 20000},
        {"600", "0", 600, 0, 1000},      // 0 must not stop the ticks
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.verificacao ? c.verificacao : "-") + "/" + (c.execucao ? c.execucao : "-"));
        if (c.verificacao) Ini("SERVICO_REGISTRO", "TempoVerificacao", c.verificacao);
        if (c.execucao) Ini("SERVICO_REGISTRO", "TempoExecucao", c.execucao);
        // Each call reads Config.ini again; Temporizador is the smaller interval in milliseconds,
        // at least 1000.
        EXPECT_TRUE(servico.PreparaParametros());
        EXPECT_EQ(servico.TempoVerificacao(), c.tv);
        EXPECT_EQ(servico.TempoExecucao(), c.te);
        EXPECT_EQ(servico.Temporizador(), static_cast<int>(c.ms));
    }

    ASSERT_TRUE(Inicia());  // reads "600"/"0" again
    Tick();
    // The first tick replaces the start's one minute with the configured period, the 1000 ms floor
    // for 0.
    EXPECT_EQ(servico.TimerExecucao.Interval(), 1000u);
    EXPECT_TRUE(servico.TimerExecucao.Enabled());
    Tick();  // TempoExecucao 0: one whole second since the last phase is enough
    EXPECT_EQ(servico.HoraExecucao(), agora.load());
}

TEST_F(ServicoRegistro, ATickWhoseConnectFailsLogsTheEnginesReasonRunsNoPhaseAndRearms) {
    ASSERT_TRUE(Inicia());
    // The switch is turned off and reread, so the error lines below show the failure is logged
    // regardless of it.
    Ini("LOG", "LogAtivo", "0");  // the reason is written whatever the switch says
    ASSERT_TRUE(servico.PreparaParametros());
    // The next connect uses this missing file without another PreparaParametros.
    Ini("DADOS", "Database", (instalacao.Root() / "Base" / "AUSENTE.FDB").string());
    Tick();
    // No phase ran, so both stamps stay the empty TDateTime.
    EXPECT_EQ(servico.HoraVerificacao(), TDateTime{});
    EXPECT_EQ(servico.HoraExecucao(), TDateTime{});
    // The start's disconnect and the failed tick's: the tick still disconnects.
    EXPECT_EQ(servico.desconexoes, 2);
    EXPECT_TRUE(servico.TimerExecucao.Enabled());
    EXPECT_EQ(servico.TimerExecucao.Interval(), 60000u);
    const std::string log = Log();
    EXPECT_EQ(log.find("BrelixRegistro.VerificaTarefasExecutar:"), std::string::npos) << log;
    // xCon and FConDADOS, each with the engine's own words.
    EXPECT_EQ(Ocorrencias(log, "-Erro = I/O error during \"open\" operation for file \"" +
                                   (instalacao.Root() / "Base" / "AUSENTE.FDB").string() + "\""),
              2)
        << log;
}

TEST_F(ServicoRegistro, AStopDuringATickWaitsForItLeavesTheDisconnectToItAndDoesNotRearm) {
    ASSERT_TRUE(Inicia());
    std::optional<std::thread> parada;
    std::atomic<bool> parou{false};
    // Runs inside the tick's connect: sends Stop from another thread, gives it about 100 ms, and
    // expects it still waiting with only the start's disconnect done.
    servico.aoConectar = [&] {
        // Only the first connect starts the stop.
        if (parada) return;
        parada.emplace([&] {
            servico.Controller(ServiceControl::Stop);
            parou = true;
        });
        // Give a stop that does not wait every chance to finish under the tick.
        for (int i = 0; i < 50 && !parou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(parou);
        EXPECT_EQ(servico.desconexoes, 1);  // only the start's
    };
    Tick();
    // The stop can end only after the tick returns, so join waits for it here.
    parada->join();
    EXPECT_TRUE(parou);
    EXPECT_EQ(servico.Status(), ServiceStatus::Stopped);
    EXPECT_FALSE(servico.TimerExecucao.Enabled());
    EXPECT_EQ(servico.desconexoes, 2);  // the start's and the tick's own
    EXPECT_FALSE(servico.xCon.Connected());
    EXPECT_NE(servico.HoraExecucao(), TDateTime{});  // the tick ran its phases on open connections
    const std::string log = Log();
    const auto fimTick = log.find("BrelixRegistro.TimerExecucaoTimer;");
    const auto fimParada = log.find("BrelixRegistro.ServiceStop;");
    ASSERT_NE(fimTick, std::string::npos) << log;
    ASSERT_NE(fimParada, std::string::npos) << log;
    // The tick's end is logged before the stop's, showing the stop waited for it.
    EXPECT_LT(fimTick, fimParada);
    EXPECT_EQ(log.find("-Erro"), std::string::npos) << log;
}

TEST_F(ServicoRegistro, AnExceptionInATickIsLoggedAndTheServiceGoesOnTicking) {
    struct Caso { const char* nome; std::function<void()> lanca; const char* linha; };
    // A std::runtime_error, whose message the tick logs, and an int, which the tick does not
    // catch.
    const Caso casos[] = {
        {"caught by the tick", [] { throw std::runtime_error("Falha simulada"); }, "-Erro = Falha simulada;"},
        // Passes the tick's own handler: the event loop hands it to the application's.
        {"escapes the tick", [] { throw 42; }, ": Unknown exception"},
    };
    // Installed before the start so an exception escaping a tick is logged by the module's
    // handler.
    platform::SetApplicationExceptionHandler(AppEventsException);
    ASSERT_TRUE(Inicia());
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        servico.aoConectar = caso.lanca;
        // Posted to the loop so an escaping throw reaches the loop, which hands it to the
        // application handler, instead of the test.
        loop.Post([this] { Tick(); });
        loop.ProcessPending();
        const std::string log = Log();
        EXPECT_NE(log.find(caso.linha), std::string::npos) << log;
        EXPECT_EQ(servico.Status(), ServiceStatus::Running);
        EXPECT_TRUE(servico.TimerExecucao.Enabled());
        EXPECT_FALSE(servico.xCon.Connected());
        // A throw at connect skips the phases, yet the tick disconnects and rearms.
        EXPECT_EQ(servico.HoraExecucao(), TDateTime{});
    }
    platform::SetApplicationExceptionHandler({});
    servico.aoConectar = nullptr;
    Tick();
    EXPECT_NE(servico.HoraExecucao(), TDateTime{});  // the next tick runs its phases
    if (HasFailure()) return;  // a tick left marked as running would hold the stop for good
    EXPECT_TRUE(servico.Controller(ServiceControl::Stop));
}

TEST_F(ServicoRegistro, AStopBetweenTicksDisconnectsAndSwitchesTheTimerOff) {
    ASSERT_TRUE(Inicia());
    // Between ticks the stop disconnects itself, the second disconnect after the start's.
    ASSERT_TRUE(servico.Controller(ServiceControl::Stop));
    EXPECT_FALSE(servico.TimerExecucao.Enabled());
    EXPECT_EQ(servico.desconexoes, 2);
    const std::string log = Log();
    EXPECT_NE(log.find("BrelixRegistro.ServiceStop:"), std::string::npos) << log;
    EXPECT_NE(log.find("-ServiceStop = Sim;"), std::string::npos) << log;
}

TEST_F(ServicoRegistro, AFailedStartSaysWhyAndRunsItsStepsAgainEveryMinuteUntilTheDatabaseComesBack) {
    const auto dados = instalacao.Database("DADOS");
    const auto guardado = instalacao.Root() / "DADOS.guardado";
    std::filesystem::rename(dados, guardado);  // late at boot
    ASSERT_TRUE(Inicia());
    // The start is not refused: Running with Preparado false and a one-minute timer whose ticks
    // retry the start steps.
    EXPECT_EQ(servico.Status(), ServiceStatus::Running);
    EXPECT_FALSE(servico.Preparado());
    EXPECT_FALSE(servico.xCon.Connected());
    EXPECT_FALSE(servico.FConXML.Connected());  // nothing holds the files meanwhile
    EXPECT_TRUE(servico.TimerExecucao.Enabled());
    EXPECT_EQ(servico.TimerExecucao.Interval(), 60000u);
    std::string log = Log();
    // The switch is still off (the settings were never read), yet the reason is there.
    EXPECT_NE(log.find("-Erro = I/O error during \"open\" operation for file \"" + dados.string() + "\""),
              std::string::npos)
        << log;
    EXPECT_EQ(Ocorrencias(log, "-Início do serviço não concluído; nova tentativa em 60 segundo(s);"), 1) << log;

    Tick();
    EXPECT_FALSE(servico.Preparado());
    EXPECT_EQ(servico.HoraVerificacao(), TDateTime{});  // no phase without this machine's record
    // Each failed retry writes the same line again.
    EXPECT_EQ(Ocorrencias(Log(), "-Início do serviço não concluído; nova tentativa em 60 segundo(s);"), 2);
    EXPECT_EQ(servico.TimerExecucao.Interval(), 60000u);

    std::filesystem::rename(guardado, dados);
    Tick();
    // The retry that finds the file completes the start steps and reads the settings, but runs no
    // phase.
    EXPECT_TRUE(servico.Preparado());
    EXPECT_TRUE(servico.LogAtivo());
    EXPECT_EQ(servico.Executavel().Nome, "BrelixSvcRegistro");
    EXPECT_TRUE(servico.Equipamento().Servidor);
    EXPECT_EQ(servico.HoraVerificacao(), TDateTime{});  // the first tick comes a minute later
    EXPECT_FALSE(servico.xCon.Connected());
    EXPECT_EQ(servico.TimerExecucao.Interval(), 60000u);
    Tick();
    // The first tick after preparation runs both phases at the clock's moment.
    EXPECT_EQ(servico.HoraVerificacao(), agora.load());
    EXPECT_EQ(servico.HoraExecucao(), agora.load());
}

TEST_F(ServicoRegistro, PauseAndContinueAfterAFailedStartRunTheStartStepsBeforeAnyPhase) {
    // A missing DADOS path makes the start steps fail.
    Ini("DADOS", "Database", (instalacao.Root() / "Base" / "AUSENTE.FDB").string());
    ASSERT_TRUE(Inicia());
    ASSERT_FALSE(servico.Preparado());
    EXPECT_TRUE(servico.Controller(ServiceControl::Pause));
    EXPECT_FALSE(servico.TimerExecucao.Enabled());  // no attempts while paused
    Ini("DADOS", "Database", instalacao.Database("DADOS").string());
    // Continue rearms the timer, so the tick retries the start steps with the restored path.
    EXPECT_TRUE(servico.Controller(ServiceControl::Continue));
    Tick();
    EXPECT_TRUE(servico.Preparado());
    EXPECT_TRUE(servico.Equipamento().Servidor);
    EXPECT_NE(Log().find("-BrelixRegistro.DadosEquipamentoExecucao = OK;"), std::string::npos) << Log();
    // The tick that prepares runs no phase; the next one does.
    EXPECT_EQ(servico.HoraVerificacao(), TDateTime{});
    Tick();
    EXPECT_EQ(servico.HoraVerificacao(), agora.load());
}

TEST_F(ServicoRegistro, AStopDuringTheStartStepsWaitsForThemAndFindsTheConnectionsClosed) {
    std::optional<std::thread> parada;
    // Runs during the start's connect inside Inicia; for the 50 ms the Stop must stay StopPending,
    // waiting for the start steps.
    servico.aoConectar = [&] {
        if (parada) return;
        parada.emplace([&] { servico.Controller(ServiceControl::Stop); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(servico.Status(), ServiceStatus::StopPending);
    };
    ASSERT_TRUE(Inicia());
    parada->join();
    EXPECT_EQ(servico.Status(), ServiceStatus::Stopped);
    EXPECT_FALSE(servico.TimerExecucao.Enabled());
    EXPECT_FALSE(servico.xCon.Connected());
    const std::string log = Log();
    const auto fimInicio = log.find("BrelixRegistro.ServiceStart;");
    const auto fimParada = log.find("BrelixRegistro.ServiceStop;");
    ASSERT_NE(fimInicio, std::string::npos) << log;
    ASSERT_NE(fimParada, std::string::npos) << log;
    EXPECT_LT(fimInicio, fimParada);
}

TEST_F(ServicoRegistro, APauseDuringATickKeepsTheTimerOffAfterIt) {
    ASSERT_TRUE(Inicia());
    // Pause runs on another thread and is joined inside the tick, so a Pause that waited for the
    // tick would never return.
    servico.aoConectar = [&] { std::thread([&] { servico.Controller(ServiceControl::Pause); }).join(); };
    Tick();
    EXPECT_EQ(servico.Status(), ServiceStatus::Paused);
    // The tick's end does not rearm a paused service.
    EXPECT_FALSE(servico.TimerExecucao.Enabled());
    servico.aoConectar = nullptr;
    // Continue rearms the timer, which Tick asserts before firing.
    ASSERT_TRUE(servico.Controller(ServiceControl::Continue));
    Tick();
    EXPECT_TRUE(servico.TimerExecucao.Enabled());
}

TEST_F(ServicoRegistro, AGoodStartRecordsTheExecutableAndThisMachine) {
    ASSERT_TRUE(Inicia());
    EXPECT_EQ(servico.Executavel().Nome, "BrelixSvcRegistro");
    // Caminho is the Exec folder with a trailing slash.
    EXPECT_EQ(servico.Executavel().Caminho, instalacao.ExecFolder().string() + "/");
    const std::string log = Log();
    for (const char* linha : {"-LogAtivo = Sim;", "-Nome = BrelixSvcRegistro;", "-BrelixRegistro.PreparaDadosArquivo = OK;",
                              "-BrelixRegistro.DadosEquipamentoExecucao = OK;", "BrelixRegistro.ServiceStart;"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
    // The switch starts off: the start's own first lines are never written.
    EXPECT_EQ(log.find("BrelixRegistro.ServiceStart:"), std::string::npos) << log;
}

// Whatever a tick waits on, a stop is honoured in time: after its wait the program ends
// without the tick, and the log says so.
TEST(ParadaDoServico, ATickThatDoesNotEndInTimeIsLeftBehindAndTheProgramEnds) {
    TestInstallation instalacao;
    GravaParametroIni("LOG", "LogAtivo", "1");
    platform::EventLoop loop;
    // The stop waits at most 1 s for a running tick.
    ServicoEspiao servico(loop, std::chrono::seconds(1));
    BrelixRegistro = &servico;
    ASSERT_TRUE(servico.Controller(ServiceControl::Start));
    loop.ProcessPending();
    ASSERT_TRUE(servico.Preparado());
    // EXPECT_EXIT runs the block in a child process: the connect starts a detached Stop and never
    // returns, so only the stop's 1 s limit can end the child, with code 0.
    EXPECT_EXIT(
        {
            servico.aoConectar = [&] {
                std::thread([&] { servico.Controller(ServiceControl::Stop); }).detach();
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            };
            servico.TimerExecucaoTimer();
        },
        ::testing::ExitedWithCode(0), "");
    BrelixRegistro = nullptr;
    // The child wrote the log file, so the parent reads it afterwards.
    const std::string log = instalacao.LogText();
    const auto erro = log.find("-Erro = Tarefa em execução não terminou em 1 segundo(s); serviço encerrado sem aguardá-la;");
    ASSERT_NE(erro, std::string::npos) << log;
    // The stop's exit line follows the error that says why it gave up.
    EXPECT_NE(log.find("BrelixRegistro.ServiceStop;", erro), std::string::npos) << log;
}

namespace {

struct CasoLogAtivo {
    const char* nome;
    bool arquivo;                       // Config.ini exists
    std::optional<std::string> valor;   // LOG/LogAtivo, nullopt: key missing
    bool ativo;
    std::string guardado;               // LogAtivo in the file afterwards
};

// Failure messages name the case by nome.
void PrintTo(const CasoLogAtivo& caso, std::ostream* saida) { *saida << caso.nome; }

class LogAtivo : public ::testing::TestWithParam<CasoLogAtivo> {};

} // namespace

TEST_P(LogAtivo, SwitchesTheModulesOwnLinesAndStoresAMissingKeyAsOff) {
    const CasoLogAtivo& caso = GetParam();
    // No databases: PreparaParametros only reads Config.ini, which exists or not per case.
    TestInstallation instalacao(TestInstallation::Options{.databases = false, .configIni = caso.arquivo});
    // nullopt leaves the key out of the file.
    if (caso.valor) GravaParametroIni("LOG", "LogAtivo", *caso.valor);
    platform::EventLoop loop;
    TBrelixRegistro servico(loop);
    BrelixRegistro = &servico;
    EXPECT_TRUE(servico.PreparaParametros());
    BrelixRegistro = nullptr;

    EXPECT_EQ(servico.LogAtivo(), caso.ativo);
    const std::string log = instalacao.LogText();
    // The parameter lines are written only when the switch is on.
    EXPECT_EQ(log.find("-TempoVerificacao = 600;") != std::string::npos, caso.ativo) << log;
    // A missing key reads as on for this run but is written back as "0"; without a file none is
    // created, so the read gives its default "".
    EXPECT_EQ(ParametroIni("LOG", "LogAtivo", "", false), caso.guardado);
    EXPECT_EQ(std::filesystem::exists(instalacao.ConfigIni()), caso.arquivo);
}

// Case names become the test names.
INSTANTIATE_TEST_SUITE_P(
    Casos, LogAtivo,
    ::testing::Values(CasoLogAtivo{"ChaveAusente", true, std::nullopt, true, "0"},
                      CasoLogAtivo{"Um", true, "1", true, "1"},
                      CasoLogAtivo{"Zero", true, "0", false, "0"},
                      CasoLogAtivo{"Texto", true, "abc", true, "abc"},
                      CasoLogAtivo{"SemArquivo", false, std::nullopt, true, ""}),
    [](const auto& info) { return std::string(info.param.nome); });
