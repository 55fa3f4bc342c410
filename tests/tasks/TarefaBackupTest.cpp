/*
 * Tests VerificaTarefasBackup, which turns CONFIG_BACKUP plans into cmdBackupExecutar schedules of
 * ttaBackup. TIPO 2 plans are monthly: DIA is the day of the month and the schedule kind is
 * tagMensal. TIPO 1 plans are weekly: DIA is the weekday, 1 for Sunday, and the kind is tagUnico.
 * The check also sets one tagDiario run. The fixture moves the program clock through `agora`, and
 * Agendados reads the schedules back in registration order with their parameters. Tests call
 * Verifica at several times to show that a run is registered once, skipped once its time has
 * passed, and carried across month and year ends.
 */
#include <functional>
#include <map>
#include <vector>

#include "ConexoesFixture.h"
#include "PastaDocumentos.h"
#include "foundation/uAuxVCL.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"
#include "tasks/UnitDataTarefa.h"

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The backup schedule creator on a fresh installation (this is the central machine),
// with the program's clock set far from the database server's own date.
class TarefaBackupTest : public ConexoesFixture {
protected:
    TarefaBackupTest() {
        // The lambda reads `agora` on every call, so assigning `agora` moves the program's time
        // between calls to Verifica.
        platform::SetClock([this] { return agora; });
        // The person's XNOME becomes the company folder in the last test.
        Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Padaria Silva', '12345678000195')"});
    }
    ~TarefaBackupTest() override { platform::SetClock({}); }

    // Every check gets a new module, so nothing carries over between calls except what is in the
    // database.
    bool Verifica() {
        TDataTarefa tarefa;
        EXPECT_TRUE(tarefa.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa.VerificaTarefasBackup();
    }
    // HORA is a string in HHMM form. The fixed values (DADOS 1, EXTERNO 1, '/mnt/copia', EMAIL 0)
    // come back as the monthly schedule's parameters.
    void Plano(int id, int tipo, int dia, const std::string& hora, int xml = 0) {
        Executa({"INSERT INTO CONFIG_BACKUP (ID_CONFIGBACKUP, TIPO, DIA, HORA, DADOS, XML, EXTERNO, EXTERNO_CAMINHO, "
                 "EMAIL, EMAIL_ENDERECO) VALUES (" + std::to_string(id) + ", " + std::to_string(tipo) + ", " +
                 std::to_string(dia) + ", " + QuotedStr(hora) + ", 1, " + std::to_string(xml) +
                 ", 1, '/mnt/copia', 0, 'dono@example.com')"});
    }

    struct Agendado {
        std::string tipo;  // schedule kind
        TDateTime quando;
        std::map<std::string, std::string> parametros;
    };
    // The backup runs registered, in order.
    std::vector<Agendado> Agendados() {
        // The join keeps only schedules of the backup task, and ordering by id gives the order in
        // which they were registered.
        const auto query = Abre(
            "SELECT agd.ID_AGENDAMENTO, agd.TIPO, agd.AGENDAMENTO FROM TAREFA_AGENDAMENTO agd JOIN TAREFA tar ON "
            "tar.ID_TAREFA = agd.ID_TAREFA WHERE tar.TIPO = 'ttaBackup' AND agd.COMANDO = 'cmdBackupExecutar' "
            "ORDER BY agd.ID_AGENDAMENTO");
        std::vector<Agendado> agendados;
        for (; !query->Eof(); query->Next()) {
            Agendado agendado{query->Fields(1).AsString(), query->Fields(2).AsDateTime(), {}};
            // COALESCE yields the string value when set, and the integer value otherwise, so each
            // parameter reads back as one text value.
            const auto parametros = Abre(
                "SELECT NOME, COALESCE(VSTRING, VINTEGER) FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE ID_AGENDAMENTO = " +
                query->Fields(0).AsString());
            for (; !parametros->Eof(); parametros->Next())
                agendado.parametros[parametros->Fields(0).AsString()] = parametros->Fields(1).AsString();
            agendados.push_back(agendado);
        }
        return agendados;
    }
    // The plans' runs only (kinds tagMensal and tagUnico), by time.
    std::vector<TDateTime> Planos() {
        std::vector<TDateTime> quando;
        // Daily runs are left out, leaving monthly and weekly runs in registration order.
        for (const auto& a : Agendados())
            if (a.tipo != "tagDiario") quando.push_back(a.quando);
        return quando;
    }
    bool NoLog(const std::string& linha) const { return LogNovo().find(linha) != std::string::npos; }

    testsupport::PastaDocumentos documentos;
    TDateTime agora = EncodeDateTime(2024, 3, 5, 8, 0, 0, 0);  // a Tuesday
};

TEST_F(TarefaBackupTest, EachSwitchAndTheMachineCanHoldItBack) {
    struct Caso {
        const char* chave;
        const char* valor;
        const char* linha;
    };
    const Caso casos[] = {
        {"BackupModo", "0", "-Backup automático desativado;"},
        {"TarefaBackupVerificar", "0", "-Verificação da tarefa desativada;"},
        {"TarefaBackupVerificar", "sim", "-Erro = "},
    };
    // Both switches are reset to "1" before each case, so only the case's own key is off or
    // invalid. A non-numeric "sim" is logged as an error.
    for (const auto& c : casos) {
        Parametro("BackupModo", "1");
        Parametro("TarefaBackupVerificar", "1");
        Parametro(c.chave, c.valor);
        MarcaLog();
        EXPECT_FALSE(Verifica()) << c.chave;
        EXPECT_TRUE(NoLog(c.linha)) << LogNovo();
        // Each refusal comes before the backup module is prepared.
        EXPECT_FALSE(NoLog("DataBackup.PreparaModulo:"));  // refused before the backup module
    }
    EXPECT_TRUE(Agendados().empty());

    // Somewhere the main database does not lie at its default place.
    Parametro("TarefaBackupVerificar", "1");
    testsupport::TempFolder outra;
    // With the executable moved to an empty temporary folder, the main database is missing where
    // it is expected. The check refuses and writes its log under that folder. The path is restored
    // before the log is read, so later checks use the installation again.
    platform::SetExecutablePath((outra.path() / "Exec" / "BrelixSvcRegistro").string());
    EXPECT_FALSE(Verifica());
    platform::SetExecutablePath((install.ExecFolder() / "BrelixSvcRegistro").string());
    const std::string log = platform::Cp1252ToUtf8(
        testsupport::ReadFile(outra.path() / "Exec" / "Log" /
                              ("BrelixSvcRegistro" + platform::FormatDateTime("yyyyMMdd", agora) + ".log")));
    EXPECT_NE(log.find("-Verificação executada somente pelo equipamento central;"), std::string::npos) << log;
    EXPECT_TRUE(Agendados().empty());
}

TEST_F(TarefaBackupTest, AMonthlyPlanIsSetForItsDayOnceWhileItsTimeIsAhead) {
    // On the 5th, day 10 is still ahead this month while day 3 has passed. Only the first plan is
    // set, and the second is not carried into April either.
    Plano(1, 2, 10, "0930");
    Plano(2, 2, 3, "0930");  // its day has passed this month
    MarcaLog();
    EXPECT_TRUE(Verifica());
    const auto agendados = Agendados();
    // Two schedules: plan 1's monthly run and the daily backup.
    ASSERT_EQ(agendados.size(), 2u);  // the plan and the daily backup
    EXPECT_EQ(agendados[0].tipo, "tagMensal");
    EXPECT_EQ(agendados[0].quando, EncodeDateTime(2024, 3, 10, 9, 30, 0, 0));
    EXPECT_EQ(agendados[0].parametros, (std::map<std::string, std::string>{
                                           {"CAMINHO", ""}, {"ARQUIVO", ""}, {"DADOS", "1"}, {"XML", "0"},
                                           {"EXTERNO", "1"}, {"EXTERNO_CAMINHO", "/mnt/copia"}, {"EMAIL", "0"},
                                           {"EMAIL_ENDERECO", "dono@example.com"}, {"ID_CONFIGBACKUP", "1"},
                                           {"NUVEM", "1"}}));
    EXPECT_TRUE(NoLog("-Dia = 10;"));
    EXPECT_TRUE(NoLog("-Hora = 09:30;"));
    EXPECT_FALSE(NoLog("-Dia = 3;"));

    agora = EncodeDateTime(2024, 3, 6, 8, 0, 0, 0);
    MarcaLog();
    EXPECT_TRUE(Verifica());
    EXPECT_TRUE(NoLog("-Agendamento já existente;"));
    EXPECT_TRUE(NoLog("-Mensal: 10/03/2024 às 09:30 (existente);"));

    // Later in the day than the plan's time, the plan is not looked at.
    agora = EncodeDateTime(2024, 3, 7, 10, 0, 0, 0);
    MarcaLog();
    EXPECT_TRUE(Verifica());
    EXPECT_TRUE(NoLog("-Nenhuma tarefa de backup mensal à ser registrada;"));
    EXPECT_EQ(Planos(), std::vector<TDateTime>{EncodeDateTime(2024, 3, 10, 9, 30, 0, 0)});
}

TEST_F(TarefaBackupTest, ThePlansTimeIsComparedWithTheProgramsTimeOfDay) {
    Plano(1, 2, 20, "0930");
    Plano(2, 2, 20, "1030");
    // At 10:05 the 09:30 plan is skipped although its day, the 20th, is ahead; only the 10:30 plan
    // is set. Only the time of day is compared.
    agora = EncodeDateTime(2024, 3, 5, 10, 5, 0, 0);
    EXPECT_TRUE(Verifica());
    EXPECT_EQ(Planos(), std::vector<TDateTime>{EncodeDateTime(2024, 3, 20, 10, 30, 0, 0)});
}

TEST_F(TarefaBackupTest, APlanThatCannotBeSetThisMonthIsSkippedAndTheOthersGoOn) {
    Plano(1, 2, 31, "0930");   // April has 30 days
    Plano(2, 2, 20, "9:30");   // not a time
    Plano(3, 2, 20, "2500");   // nor this
    Plano(4, 2, 20, "0930");
    Plano(5, 1, 6, "2200");
    // On 2 April, plan 1 asks for day 31 of a 30-day month. Plans 2 and 3 have unreadable times.
    // Plan 4 gives 20 April, and the weekly plan 5 (Friday) gives 5 April. Each skipped plan is
    // logged and the others go on.
    agora = EncodeDateTime(2024, 4, 2, 8, 0, 0, 0);  // a Tuesday
    MarcaLog();
    EXPECT_TRUE(Verifica());
    EXPECT_TRUE(NoLog("-Plano de backup 1 ignorado: dia inexistente neste período;"));
    EXPECT_TRUE(NoLog("-Plano de backup 2 ignorado: hora inválida;"));
    EXPECT_TRUE(NoLog("-Plano de backup 3 ignorado: hora inválida;"));
    EXPECT_EQ(Planos(), (std::vector<TDateTime>{EncodeDateTime(2024, 4, 20, 9, 30, 0, 0),
                                                EncodeDateTime(2024, 4, 5, 22, 0, 0, 0)}));
    EXPECT_EQ(Agendados().size(), 3u);  // and the daily backup
    EXPECT_TRUE(NoLog("-VerificaTarefasBackup = OK;"));
}

TEST_F(TarefaBackupTest, AWeeklyPlanIsSetForItsWeekdayOnceAWeekAlsoAcrossTheYear) {
    // From Wednesday 31 January, the next Friday lies in the next month: 2 February at 22:00.
    // Weekly runs are stored as tagUnico.
    Plano(1, 1, 6, "2200");  // Friday
    agora = EncodeDateTime(2024, 1, 31, 8, 0, 0, 0);  // Wednesday
    EXPECT_TRUE(Verifica());
    EXPECT_EQ(Agendados()[0].tipo, "tagUnico");
    EXPECT_EQ(Planos(), std::vector<TDateTime>{EncodeDateTime(2024, 2, 2, 22, 0, 0, 0)});

    // Only the schedules are deleted. Plan 1 stays in CONFIG_BACKUP, so the loop sets its Friday,
    // 3 January 2025, beside plan 2's Saturday.
    Executa({"DELETE FROM TAREFA_AGENDAMENTO_PARAMETRO", "DELETE FROM TAREFA_AGENDAMENTO"});
    Plano(2, 1, 7, "2300");  // Saturday
    // Monday, Tuesday and Wednesday of one week that spans the new year. Every run is set on the
    // first day and found as existing afterwards.
    for (const TDateTime dia : {EncodeDateTime(2024, 12, 30, 8, 0, 0, 0), EncodeDateTime(2024, 12, 31, 8, 0, 0, 0),
                                EncodeDateTime(2025, 1, 1, 8, 0, 0, 0)}) {
        agora = dia;
        MarcaLog();
        EXPECT_TRUE(Verifica()) << platform::DateToStr(dia);
    }
    EXPECT_TRUE(NoLog("-Semanal: 04/01/2025 às 23:00, sábado (existente);"));
    EXPECT_EQ(Planos(), (std::vector<TDateTime>{EncodeDateTime(2025, 1, 3, 22, 0, 0, 0),
                                                EncodeDateTime(2025, 1, 4, 23, 0, 0, 0)}));
}

TEST_F(TarefaBackupTest, OnASundayEveryWeeklyPlanIsSetForTheWeekAhead) {
    Plano(1, 1, 1, "2300");
    Plano(2, 1, 2, "2300");
    Plano(3, 1, 7, "2300");
    // On Sunday 29 December at 10:00, plans for Sunday, Monday and Saturday give 23:00 on the
    // 29th, the 30th and 4 January. Checking again on Monday adds nothing.
    agora = EncodeDateTime(2024, 12, 29, 10, 0, 0, 0);  // Sunday
    EXPECT_TRUE(Verifica());
    const std::vector<TDateTime> semana{EncodeDateTime(2024, 12, 29, 23, 0, 0, 0),
                                        EncodeDateTime(2024, 12, 30, 23, 0, 0, 0),
                                        EncodeDateTime(2025, 1, 4, 23, 0, 0, 0)};
    EXPECT_EQ(Planos(), semana);
    agora = EncodeDateTime(2024, 12, 30, 10, 0, 0, 0);
    EXPECT_TRUE(Verifica());
    EXPECT_EQ(Planos(), semana);
}

TEST_F(TarefaBackupTest, TheDailyBackupGoesIntoTheFolderOfItsWeekdayOnceADay) {
    agora = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);  // Tuesday
    // With this parameter at "0", the daily run carries NUVEM 0.
    Parametro("CheckTarefaBackupNuvem", "0");
    MarcaLog();
    EXPECT_TRUE(Verifica());
    auto agendados = Agendados();
    ASSERT_EQ(agendados.size(), 1u);
    EXPECT_EQ(agendados[0].tipo, "tagDiario");
    // The daily run is set one minute after the check: 10:00 gives 10:01. Its file name is the
    // weekday's name, and its folder is Documents/Backup/Semana with a trailing slash.
    EXPECT_EQ(agendados[0].quando, EncodeDateTime(2024, 3, 5, 10, 1, 0, 0));
    const std::string semana = (documentos.path() / "Backup" / "Semana").string() + "/";
    EXPECT_EQ(agendados[0].parametros, (std::map<std::string, std::string>{
                                           {"CAMINHO", semana}, {"ARQUIVO", "Terça"}, {"DADOS", "1"}, {"XML", "0"},
                                           {"EXTERNO", "0"}, {"EXTERNO_CAMINHO", ""}, {"EMAIL", "0"},
                                           {"EMAIL_ENDERECO", ""}, {"ID_CONFIGBACKUP", "0"}, {"NUVEM", "0"}}));
    EXPECT_TRUE(NoLog("-Dia = 05/03/2024;"));

    agora = EncodeDateTime(2024, 3, 5, 18, 0, 0, 0);
    MarcaLog();
    EXPECT_TRUE(Verifica());
    EXPECT_TRUE(NoLog("-Diário: 05/03/2024 às 10:01 (existente);"));

    // Just before midnight the next run falls on Wednesday: it is Wednesday's, once.
    for (const TDateTime momento : {EncodeDateTime(2024, 3, 5, 23, 59, 30, 0), EncodeDateTime(2024, 3, 5, 23, 59, 50, 0),
                                    EncodeDateTime(2024, 3, 6, 8, 0, 0, 0)}) {
        agora = momento;
        EXPECT_TRUE(Verifica());
    }
    agendados = Agendados();
    ASSERT_EQ(agendados.size(), 2u);
    EXPECT_EQ(agendados[1].quando, EncodeDateTime(2024, 3, 6, 0, 0, 30, 0));
    EXPECT_EQ(agendados[1].parametros["ARQUIVO"], "Quarta");
}

TEST_F(TarefaBackupTest, WithACompanyFolderTheWeekdayFolderLiesUnderIt) {
    // With MatrizBancoUnico at "2", the weekday folder goes under the company's name, read from
    // the PESSOAS row inserted by the fixture.
    Parametro("MatrizBancoUnico", "2");
    EXPECT_TRUE(Verifica());
    EXPECT_EQ(Agendados()[0].parametros["CAMINHO"],
              (documentos.path() / "Padaria Silva" / "Backup" / "Semana").string() + "/");
}

} // namespace
