/*
 * Tests the schedule creators of TDataTarefa against a fresh installation's database, with a clock
 * the fixture controls through the member agora. Each check builds a new module wired to the
 * fixture's connections, calls one creator through a pointer-to-member, and then looks at three
 * things: the returned flag, the log lines written since the last MarcaLog, and the rows in
 * TAREFA_AGENDAMENTO and its parameters. Helpers write switches into CONFIG_PARAMETRO and markers
 * into SISTEMA_REGISTRO, both of which the creators read. MarcaLog must come before a call so that
 * NoLog searches only that call's lines, and Limpa resets schedules and markers between cases.
 */
#include "tasks/UnitDataTarefa.h"

#include <filesystem>
#include <functional>
#include <map>

#include "ConexoesFixture.h"
#include "PeImage.h"
#include "foundation/uAuxVCL.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The schedule creators on a fresh installation (this is the central machine), with a
// clock the test sets far from the database's own date.
class VerificaTarefas : public ConexoesFixture {
protected:
    // The lambda reads agora each time the clock is asked, so a test moves time just by assigning
    // agora before the next creator call.
    VerificaTarefas() { platform::SetClock([this] { return agora; }); }
    // Passes an empty function so the installed clock no longer refers to this fixture once it is
    // destroyed.
    ~VerificaTarefas() override { platform::SetClock({}); }

    // Each call gives a freshly prepared module, so no state carries over between runs; a failed
    // preparation is only recorded and the module is still returned.
    std::unique_ptr<TDataTarefa> Modulo() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }
    // The temporary module lives until the end of the full expression, so it outlasts the creator
    // call.
    bool Verifica(bool (TDataTarefa::*criador)()) { return (Modulo().get()->*criador)(); }

    // Deleting first leaves exactly one row for the key, so a repeated call replaces the value
    // instead of adding another row.
    void Parametro(const std::string& chave, const std::string& valor) {
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(chave),
                 "INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, " + QuotedStr(chave) + ", " +
                     QuotedStr(valor) + ")"});
    }
    // Reads the first row only; the key must exist, as the tests ensure by calling this after a
    // run that stores it.
    std::string ValorParametro(const std::string& chave) {
        return Abre("SELECT VALOR FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(chave))->Fields(0).AsString();
    }
    // Markers are the SISTEMA_REGISTRO entries the creators consult to refuse work already done,
    // as the marker tests below show.
    void Marcador(const std::string& marcador) {
        Executa({"INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES (" + QuotedStr(marcador) + ")"});
    }
    bool TemMarcador(const std::string& marcador) {
        return Conta("SELECT COUNT(*) FROM SISTEMA_REGISTRO WHERE REGISTRO = " + QuotedStr(marcador)) > 0;
    }
    // Parameter rows are deleted before the schedules they refer to by ID_AGENDAMENTO, and markers
    // are cleared so the next run is not refused for the day.
    void Limpa() {
        Executa({"DELETE FROM TAREFA_AGENDAMENTO_PARAMETRO", "DELETE FROM TAREFA_AGENDAMENTO", "DELETE FROM SISTEMA_REGISTRO"});
    }
    // An empty command counts every schedule; otherwise only those of that command.
    int Agendamentos(const std::string& comando = {}) {
        return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO" +
                     (comando.empty() ? std::string() : " WHERE COMANDO = " + QuotedStr(comando)));
    }
    // The one schedule of the command: its kind and time.
    std::unique_ptr<db::SQLQuery> Agendamento(const std::string& comando) {
        // A count other than one is recorded with the command name, and the query is still opened,
        // giving the first matching row.
        EXPECT_EQ(Agendamentos(comando), 1) << comando;
        return Abre("SELECT agd.TIPO, agd.AGENDAMENTO, tar.TIPO AS TIPO_TAREFA, agd.ID_AGENDAMENTO "
                    "FROM TAREFA_AGENDAMENTO agd JOIN TAREFA tar ON tar.ID_TAREFA = agd.ID_TAREFA "
                    "WHERE agd.COMANDO = " + QuotedStr(comando));
    }
    // A text parameter of every schedule of the command, by the value of another one.
    std::map<std::string, std::string> ParametrosTexto(const std::string& comando, const std::string& chave,
                                                       const std::string& valor) {
        // Two correlated subqueries give, for each schedule of the command, the VSTRING of its
        // parameter named chave and that of the one named valor.
        const auto query = Abre(
            "SELECT (SELECT VSTRING FROM TAREFA_AGENDAMENTO_PARAMETRO p WHERE p.ID_AGENDAMENTO = agd.ID_AGENDAMENTO "
            "AND p.NOME = " + QuotedStr(chave) + "), (SELECT VSTRING FROM TAREFA_AGENDAMENTO_PARAMETRO p WHERE "
            "p.ID_AGENDAMENTO = agd.ID_AGENDAMENTO AND p.NOME = " + QuotedStr(valor) + ") "
            "FROM TAREFA_AGENDAMENTO agd WHERE agd.COMANDO = " + QuotedStr(comando));
        std::map<std::string, std::string> parametros;
        // Keyed by the first column, so schedules sharing that value collapse into one entry; with
        // chave equal to valor (MES, MES) an entry reads {"022024", "022024"}.
        for (; !query->Eof(); query->Next()) parametros[query->Fields(0).AsString()] = query->Fields(1).AsString();
        return parametros;
    }
    // A substring search over the log written since MarcaLog, so an expected line matches anywhere
    // in that text.
    bool NoLog(const std::string& linha) const { return LogNovo().find(linha) != std::string::npos; }

    // Makes this machine the vendor's web server.
    void ServidorWeb() {
        // The same serial under both keys is what lets the Egg creator accept this machine in the
        // tests below.
        GravaParametroIni("EQUIPAMENTO", "Equipamento", "ABCD1234");
        GravaParametroIni("CREDENCIAIS", "SerialServidorWeb1", "ABCD1234");
    }
    // Runs `corpo` as the program in another folder, where no database lies at its
    // default place; returns the log lines written there.
    std::string EmOutraMaquina(const std::function<void()>& corpo) {
        testsupport::TempFolder outra;
        // Pointing the executable into the temporary folder is what makes the creators treat the
        // run as another machine; the path is put back afterwards.
        platform::SetExecutablePath((outra.path() / "Exec" / "BrelixSvcRegistro").string());
        corpo();
        platform::SetExecutablePath((install.ExecFolder() / "BrelixSvcRegistro").string());
        std::string log;
        // Every log file there is joined and converted from CP1252 so the accented expected lines
        // compare as UTF-8; the file order doesn't matter because callers only search the text.
        for (const auto& arquivo : std::filesystem::directory_iterator(outra.path() / "Exec" / "Log"))
            log += platform::Cp1252ToUtf8(testsupport::ReadFile(arquivo.path()));
        return log;
    }

    // The starting clock, 15 March 2024 at 09:30, which the expected dates below are traced from.
    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
};

struct Criador {
    const char* nome;
    bool (TDataTarefa::*verifica)();
    // The CONFIG_PARAMETRO key that switches the creator on or off.
    const char* chave;
    const char* comando;  // of the schedule it registers; none for the notification creator
    // Log line written when the switch is off; the notification creator prefixes its lines with
    // "=" where the others use "-".
    const char* recusa;
};

const Criador kCriadores[] = {
    {"VerificaTarefasArquivo", &TDataTarefa::VerificaTarefasArquivo, "TarefaAtualizacaoSistemaVerificar",
     "cmdArquivoLimparLog", "-Verificação da tarefa desativada;"},
    {"VerificaTarefasFechamentoMensal", &TDataTarefa::VerificaTarefasFechamentoMensal,
     "TarefaFechamentoMensalVerificar", "cmdFechamentoMensalExecutar", "-Verificação da tarefa desativada;"},
    {"VerificaTarefasInventarioAnual", &TDataTarefa::VerificaTarefasInventarioAnual, "TarefaInventarioAnualVerificar",
     "cmdInventarioAnualEnviarAviso", "-Verificação da tarefa desativada;"},
    {"VerificaTarefasNotificacao", &TDataTarefa::VerificaTarefasNotificacao, "TarefaNotificacaoVerificar", nullptr,
     "=Verificação da tarefa desativada;"},
    {"VerificaTarefasDFe", &TDataTarefa::VerificaTarefasDFe, "TarefaDFeVerificar", "cmdDFeDistribuicaoExecutar",
     "-Verificação da tarefa desativada;"},
    {"VerificaTarefasEgg", &TDataTarefa::VerificaTarefasEgg, "TarefaEggVerificar", "cmdEggLoveYou",
     "-Verificação da tarefa desativada;"},
};

} // namespace

// For each creator: "1" turns it on, while "0" and "sim" turn it off. A missing key turns every
// creator on except Egg, and the key is then stored with its default.
TEST_F(VerificaTarefas, EachSwitchLetsItsCreatorOnOnlyWhenItHoldsItsValue) {
    ServidorWeb();
    struct Valor {
        const char* texto;  // nullptr: the key is missing
        bool ligado;
    };
    for (const auto& criador : kCriadores) {
        // The Egg creator is the only one that stays off when its key is missing.
        const bool eggCriador = std::string(criador.nome) == "VerificaTarefasEgg";
        const Valor valores[] = {{"1", true}, {"0", false}, {"sim", false}, {nullptr, !eggCriador}};
        for (const auto& valor : valores) {
            SCOPED_TRACE(std::string(criador.nome) + " = " + (valor.texto ? valor.texto : "(ausente)"));
            Limpa();
            // Removes the key so the missing case has no row at all; Limpa has already cleared
            // schedules and markers, so the daily marker cannot refuse this run.
            Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = " + QuotedStr(criador.chave)});
            if (valor.texto) Parametro(criador.chave, valor.texto);
            MarcaLog();
            EXPECT_EQ(Verifica(criador.verifica), valor.ligado);
            const std::string fim = std::string(criador.nome) + ";";
            // Every run, on or off, logs the creator's name followed by ";".
            EXPECT_TRUE(NoLog(fim)) << LogNovo();
            if (valor.ligado) {
                // The notification creator registers no schedule, so the total must be zero. The
                // others must have exactly one schedule of their command; for the file creator
                // only cmdArquivoLimparLog is counted, because it also writes cmdArquivoVerificar
                // rows.
                EXPECT_EQ(criador.comando ? Agendamentos(criador.comando) : Agendamentos(), criador.comando ? 1 : 0);
            } else {
                EXPECT_EQ(Agendamentos(), 0);
                // "sim" is not read as on: it logs an error line instead of the refusal line.
                EXPECT_TRUE(NoLog(valor.texto && std::string(valor.texto) == "sim" ? "-Erro = " : criador.recusa))
                    << LogNovo();
            }
            // A missing key is stored with its default.
            if (!valor.texto) {
                // The stored default matches the missing case's expected flag: "0" for Egg and "1"
                // for the rest.
                EXPECT_EQ(ValorParametro(criador.chave), eggCriador ? "0" : "1");
            }
        }
    }
}

TEST_F(VerificaTarefas, OnlyTheMachineEachCreatorIsMeantForGoesOn) {
    // With its switch on, the Egg creator's refusal can only come from the machine check.
    Parametro("TarefaEggVerificar", "1");
    struct Caso {
        bool (TDataTarefa::*verifica)();
        bool resultado;
        const char* linha;
    };
    const Caso casos[] = {
        {&TDataTarefa::VerificaTarefasArquivo, true, "-DataTarefa.VerificaTarefasArquivo = OK;"},
        {&TDataTarefa::VerificaTarefasFechamentoMensal, false, "-Verificação executada somente pelo equipamento central;"},
        {&TDataTarefa::VerificaTarefasInventarioAnual, false, "-Verificação executada somente pelo equipamento central;"},
        {&TDataTarefa::VerificaTarefasNotificacao, false, "=Verificação executada somente pelo equipamento central;"},
        {&TDataTarefa::VerificaTarefasDFe, false, "-Verificação executada somente pelo equipamento central;"},
        {&TDataTarefa::VerificaTarefasEgg, false, "-Equipamento não programado para esta função;"},
    };
    for (const auto& c : casos) {
        // Starts at the opposite of the expected value, so a body that never ran fails the check.
        bool resultado = !c.resultado;
        const std::string log = EmOutraMaquina([&] { resultado = Verifica(c.verifica); });
        EXPECT_EQ(resultado, c.resultado) << c.linha;
        EXPECT_NE(log.find(c.linha), std::string::npos) << log;
    }
    // Only the file-update creator ran there.
    EXPECT_EQ(Agendamentos(), Agendamentos("cmdArquivoVerificar") + Agendamentos("cmdArquivoLimparLog"));
    EXPECT_EQ(Agendamentos("cmdArquivoLimparLog"), 1);

    // The central machine is no web server either; the web server needs not be central.
    MarcaLog();
    EXPECT_FALSE(Verifica(&TDataTarefa::VerificaTarefasEgg));
    EXPECT_TRUE(NoLog("-Equipamento não programado para esta função;"));
    ServidorWeb();
    // The same central machine is accepted once it carries the web server serial.
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasEgg));
    EXPECT_EQ(Agendamentos("cmdEggLoveYou"), 1);
}

TEST_F(VerificaTarefas, ADailyScheduleIsFoundAgainTheSameDayAndMadeAnewTheNext) {
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasDFe));
    auto agendamento = Agendamento("cmdDFeDistribuicaoExecutar");
    EXPECT_EQ(agendamento->FieldByName("TIPO").AsString(), "tagDiario");
    EXPECT_EQ(agendamento->FieldByName("TIPO_TAREFA").AsString(), "ttaDFe");
    // The daily schedule is set exactly at the clock's time, 09:30.
    EXPECT_EQ(agendamento->FieldByName("AGENDAMENTO").AsDateTime(), agora);
    const std::string id = agendamento->FieldByName("ID_AGENDAMENTO").AsString();

    // Later the same day, the existing schedule has to be found rather than a second one made.
    agora = EncodeDateTime(2024, 3, 15, 23, 50, 0, 0);
    MarcaLog();
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasDFe));
    EXPECT_EQ(Agendamentos(), 1);
    // Each search starts where the previous line was found, so these lines must appear in this
    // order.
    std::size_t depois = 0;
    const std::string linhas[] = {"-Dia = 15/03/2024;", "-Agendamento já existente;",
                                  "-Identificador do agendamento = " + id + ";",
                                  "-Diário: 15/03/2024 às 09:30 (existente);", "-VerificaTarefasDFe = OK;"};
    for (const auto& linha : linhas) {
        const auto em = LogNovo().find(linha, depois);
        ASSERT_NE(em, std::string::npos) << linha << "\n" << LogNovo();
        depois = em;
    }

    // Five minutes past midnight is a new day, so a second daily schedule is made.
    agora = EncodeDateTime(2024, 3, 16, 0, 5, 0, 0);
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasDFe));
    EXPECT_EQ(Agendamentos(), 2);
}

TEST_F(VerificaTarefas, TheClosingOfLastMonthIsRegisteredOnceAndItsMarkersHoldItBack) {
    MarcaLog();
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasFechamentoMensal));
    EXPECT_EQ(Agendamento("cmdFechamentoMensalExecutar")->FieldByName("TIPO").AsString(), "tagMensal");
    // On 15 March 2024 the closed month is February, written month then year as "022024".
    EXPECT_EQ(ParametrosTexto("cmdFechamentoMensalExecutar", "MES", "MES"), (std::map<std::string, std::string>{{"022024", "022024"}}));
    EXPECT_TRUE(NoLog("-Mês = 022024;"));
    EXPECT_TRUE(NoLog("-VerificaTarefasFechamentoMensal = OK;"));
    // The day marker is the fixed prefix followed by the clock's date as yyyyMMdd.
    EXPECT_TRUE(TemMarcador("VERIFICACAOTAREFAFECHAMENTOMENSAL20240315"));

    struct Caso {
        const char* marcador;
        const char* linha;
    };
    // The first case relies on the day marker left by the run above; the second wipes the markers
    // and keeps only the one for the February 2024 execution.
    const Caso recusas[] = {
        {nullptr, "-Verificação de tarefa já executada para o dia;"},  // today's own marker
        {"EXECFECHAMENTOMENSAL202402", "-Comando já executado neste mês;"},
    };
    for (const auto& c : recusas) {
        if (c.marcador) {
            // This also removes the day marker, so only the listed marker can cause the refusal.
            Executa({"DELETE FROM SISTEMA_REGISTRO"});
            Marcador(c.marcador);
        }
        MarcaLog();
        EXPECT_FALSE(Verifica(&TDataTarefa::VerificaTarefasFechamentoMensal)) << c.linha;
        EXPECT_TRUE(NoLog(c.linha)) << LogNovo();
    }
    // Without the markers, the same day finds the schedule.
    Executa({"DELETE FROM SISTEMA_REGISTRO"});
    MarcaLog();
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasFechamentoMensal));
    EXPECT_TRUE(NoLog("-Agendamento já existente;"));
    // Finding the existing schedule added no row.
    EXPECT_EQ(Agendamentos(), 1);

    // In January the closed month is December of the year before.
    agora = EncodeDateTime(2024, 1, 10, 8, 0, 0, 0);
    // 10 January is a different day, so the 15 March marker does not apply; the closed month
    // becomes "122023".
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasFechamentoMensal));
    // Both months' schedules are in the map, so only the presence of the new key is checked.
    EXPECT_EQ(ParametrosTexto("cmdFechamentoMensalExecutar", "MES", "MES").count("122023"), 1u);

    // MensalModo "1" turns automatic closing off; the clock moves to 11 January so the day marker
    // of the 10th cannot be the reason for the refusal.
    Parametro("MensalModo", "1");
    agora = EncodeDateTime(2024, 1, 11, 8, 0, 0, 0);
    MarcaLog();
    EXPECT_FALSE(Verifica(&TDataTarefa::VerificaTarefasFechamentoMensal));
    EXPECT_TRUE(NoLog("-Fechamento mensal automático desativado;"));
    EXPECT_EQ(Agendamentos(), 2);
}

TEST_F(VerificaTarefas, OneInventoryNoticeForTheLastDayOfLastYearThroughTheWholeYear) {
    // Four different days of 2024, so no day marker blocks a run; every one of them targets
    // 31/12/2023.
    for (const TDateTime dia : {EncodeDateTime(2024, 1, 2, 8, 0, 0, 0), EncodeDateTime(2024, 1, 3, 8, 0, 0, 0),
                                EncodeDateTime(2024, 6, 15, 8, 0, 0, 0), EncodeDateTime(2024, 12, 31, 23, 0, 0, 0)}) {
        agora = dia;
        MarcaLog();
        EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasInventarioAnual)) << platform::DateToStr(dia);
        EXPECT_TRUE(NoLog("-Data = 31/12/2023;"));
        // Each run leaves its own marker for its day, formatted as yyyyMMdd.
        EXPECT_TRUE(TemMarcador("VERIFICACAOTAREFAINVENTARIOANUAL" + platform::FormatDateTime("yyyyMMdd", dia)));
    }
    // Still pending, and still the only one.
    auto agendamento = Agendamento("cmdInventarioAnualEnviarAviso");
    EXPECT_EQ(agendamento->FieldByName("TIPO").AsString(), "tagAnual");
    // A single DATA parameter for 2023-12-31, so the four runs found one schedule instead of
    // making four.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE NOME = 'DATA' AND VDATE = DATE '2023-12-31'"), 1);
    // EXECUCAO is still empty on the only schedule: it was registered but never run.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NULL"), 1);

    MarcaLog();
    // The clock is still 31 December 2024 at 23:00, whose day marker already exists.
    EXPECT_FALSE(Verifica(&TDataTarefa::VerificaTarefasInventarioAnual));
    EXPECT_TRUE(NoLog("-Verificação de tarefa já executada para o dia;"));

    // Either execution marker refuses the whole year; deleting first removes the day marker, so
    // the refusal comes from the execution marker alone.
    for (const char* marcador : {"EXECINVENTARIOANUAL31122023", "EXECUCAOENVIOCONFERENCIAINVENTARIO2024"}) {
        Executa({"DELETE FROM SISTEMA_REGISTRO"});
        Marcador(marcador);
        MarcaLog();
        EXPECT_FALSE(Verifica(&TDataTarefa::VerificaTarefasInventarioAnual)) << marcador;
        EXPECT_TRUE(NoLog("-Comando já executado para o ano;")) << marcador;
    }

    // In 2025 the target is 2024-12-31, which makes a second schedule.
    agora = EncodeDateTime(2025, 1, 2, 8, 0, 0, 0);
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasInventarioAnual));
    EXPECT_EQ(Agendamentos(), 2);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE NOME = 'DATA' AND VDATE = DATE '2024-12-31'"), 1);
}

TEST_F(VerificaTarefas, TheGreetingIsSetForTomorrowAtTheHourOfItsCommand) {
    ServidorWeb();
    Parametro("TarefaEggVerificar", "1");
    struct Caso {
        const char* hora;  // nullptr: missing
        TDateTime esperado;
    };
    // "0730" gives 07:30 tomorrow, and "0" gives midnight; a missing key falls back to "0", the
    // same midnight.
    const Caso casos[] = {
        {"0730", EncodeDateTime(2024, 3, 16, 7, 30, 0, 0)},
        {"0", EncodeDateTime(2024, 3, 16, 0, 0, 0, 0)},
        {nullptr, EncodeDateTime(2024, 3, 16, 0, 0, 0, 0)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.hora ? c.hora : "(ausente)");
        Limpa();
        // Removes the hour key so the missing case really has no row.
        Executa({"DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'TarefaAgendamentoHoraComando45'"});
        if (c.hora) Parametro("TarefaAgendamentoHoraComando45", c.hora);
        MarcaLog();
        EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasEgg));
        // The logged hour is the value in use, "0" when the key was missing.
        EXPECT_TRUE(NoLog(std::string("-TarefaAgendamentoHoraComando45 = ") + (c.hora ? c.hora : "0") + ";"));
        EXPECT_EQ(Agendamento("cmdEggLoveYou")->FieldByName("AGENDAMENTO").AsDateTime(), c.esperado);
        // The default is written back when the key was missing.
        EXPECT_EQ(ValorParametro("TarefaAgendamentoHoraComando45"), c.hora ? c.hora : "0");
    }
    // At 22:00 the same day the schedule for the 16th is found again rather than made anew.
    agora = EncodeDateTime(2024, 3, 15, 22, 0, 0, 0);
    MarcaLog();
    EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasEgg));
    EXPECT_TRUE(NoLog("-Diário: 16/03/2024 às 00:00 (existente);"));
    EXPECT_EQ(Agendamentos(), 1);
}

TEST_F(VerificaTarefas, AnHourPastMidnightMakesNoSecondScheduleHoweverOftenTheCreatorRuns) {
    ServidorWeb();
    Parametro("TarefaEggVerificar", "1");
    struct Caso {
        const char* nome;
        bool (TDataTarefa::*verifica)();
        const char* chave;
        const char* comando;
        // For the file check all six rows sit at the clock's 09:30 whatever the hour key says; the
        // greeting lands at tomorrow's midnight, the default 0.
        int agendamentos;  // one per period: for the file check, one per program
        TDateTime hora;    // of each
    };
    const Caso casos[] = {
        {"file check", &TDataTarefa::VerificaTarefasArquivo, "TarefaAgendamentoHoraComando7", "cmdArquivoVerificar", 6,
         agora},
        {"greeting", &TDataTarefa::VerificaTarefasEgg, "TarefaAgendamentoHoraComando45", "cmdEggLoveYou", 1,
         EncodeDateTime(2024, 3, 16, 0, 0, 0, 0)},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        Limpa();
        // 2500 is outside 00:00 to 23:59, so it is refused and 0 is used, as the logged line
        // checks.
        Parametro(c.chave, "2500");
        MarcaLog();
        // All ten runs on the same day return true, and none may add a row beyond one per period.
        for (int vez = 0; vez < 10; ++vez) EXPECT_TRUE(Verifica(c.verifica));
        EXPECT_EQ(Agendamentos(c.comando), c.agendamentos);
        // Every row of the command must sit exactly at the expected time.
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE COMANDO = " + QuotedStr(c.comando) +
                        " AND AGENDAMENTO = TIMESTAMP '" + platform::FormatDateTime("yyyy-MM-dd hh:mm:ss", c.hora) + "'"),
                  c.agendamentos);
        EXPECT_TRUE(NoLog(std::string("=Horário recusado, fora de 00:00 a 23:59: ") + c.chave + " = 2500; usado o padrão 0;"));
    }
}

TEST_F(VerificaTarefas, EachProgramGetsItsCheckAndAnInstallationWhenANewerVersionIsAtHand) {
    // Writes a PE image carrying the given four-part version into the exec folder or a subfolder
    // of it.
    const auto programa = [this](const std::string& pasta, const std::string& nome, std::array<std::uint16_t, 4> versao) {
        testsupport::PeImageOptions opcoes;
        opcoes.version = versao;
        std::filesystem::create_directories(install.ExecFolder() / pasta);
        testsupport::WriteFile(install.ExecFolder() / pasta / nome, testsupport::BuildPeImage(opcoes));
    };
    const auto registrado = [this](const std::string& nome, const std::string& versao) {
        Executa({"INSERT INTO SISTEMA_ARQUIVOS (ARQUIVO, VERSAO) VALUES (" + QuotedStr(nome) + ", " + QuotedStr(versao) + ")"});
    };
    // Relative to the exec folder, so downloads sit in Temp/Download beside the running programs.
    const std::string download = "Temp/Download";
    // Running 1.2.3.4, downloaded 1.2.3.5, registered 1.2.3.3.
    programa(".", "Doravel.exe", {1, 2, 3, 4});
    programa(download, "Doravel.exe", {1, 2, 3, 5});
    // The download at 1235 is newer than the running 1234, so the installation is set to "1235";
    // the log also shows the registered 1233.
    registrado("Doravel.exe", "1233");
    // Up to date; the next file's download is not its own.
    programa(".", "Quenbrat.exe", {1, 2, 3, 4});
    // Missing here, registered at 1.2.3.5.
    registrado("Tivoraxe.exe", "1235");
    // 2.0.1.0 is newer than 2.0.0.10, whose digits make the larger number.
    programa(".", "BrelixSvcArquivo.exe", {2, 0, 1, 0});
    programa(download, "BrelixSvcArquivo.exe", {2, 0, 0, 10});
    // Beyond a 32-bit number as digits.
    programa(".", "BrelixSvcBackup.exe", {10, 20, 300, 4000});
    // The versions as digits are 10203004000 and 10203004001; the newer download is installed as
    // "10203004001".
    programa(download, "BrelixSvcBackup.exe", {10, 20, 300, 4001});
    // The registered version is newer than the download.
    programa(".", "BrelixSvcRegistro.exe", {3, 0, 0, 0});
    programa(download, "BrelixSvcRegistro.exe", {3, 0, 0, 1});
    registrado("BrelixSvcRegistro.exe", "3002");

    // A second run must find every schedule again instead of duplicating it.
    for (int vez = 0; vez < 2; ++vez) {
        MarcaLog();
        EXPECT_TRUE(Verifica(&TDataTarefa::VerificaTarefasArquivo));
        EXPECT_EQ(ParametrosTexto("cmdArquivoInstalar", "ARQUIVO", "VERSAO"),
                  (std::map<std::string, std::string>{{"Doravel.exe", "1235"},
                                                      {"Tivoraxe.exe", "1235"},
                                                      {"BrelixSvcBackup.exe", "10203004001"},
                                                      {"BrelixSvcRegistro.exe", "3002"}}));
        std::map<std::string, std::string> verificacoes;
        // Every program in FExecList gets a check row with an empty VERSAO.
        for (const auto& nome : TAux::FExecList) verificacoes[nome] = "";
        EXPECT_EQ(ParametrosTexto("cmdArquivoVerificar", "ARQUIVO", "VERSAO"), verificacoes);
        EXPECT_EQ(Agendamentos("cmdArquivoLimparLog"), 1);
        // Four installations, the six check rows the previous test shows, and one log cleanup: 4 +
        // 6 + 1 = 11.
        EXPECT_EQ(Agendamentos(), 11);
    }
    // The version lines are those of BrelixSvcBackup and Doravel; the log only needs to contain
    // them, in any order.
    for (const char* linha : {"-Instalação não necessária para o arquivo = Quenbrat.exe;",
                              "-Instalação não necessária para o arquivo = BrelixSvcArquivo.exe;",
                              "-Versão execução = 10203004000;", "-Versão download = 10203004001;",
                              "-Versão registro = 1233;", "-Diário: 15/03/2024 às 09:30 (existente);",
                              "-DataTarefa.VerificaTarefasArquivo = OK;"})
        EXPECT_TRUE(NoLog(linha)) << linha << "\n" << LogNovo();
}
