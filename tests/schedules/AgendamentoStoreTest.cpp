/*
 * Tests how TDataAgendamento stores schedules, their parameters and their execution attempts in
 * the database of a fresh test installation. Every test runs through the AgendaTarefas fixture.
 * SetUp points the platform clock at the fixture's agora field, configures four connections,
 * prepares the module with them, and binds a separate query to dadosDB, which the tests use to
 * read tables and views back. Results are checked three ways: by what the module's methods return
 * or write through references, by the rows that query finds, and by lines in the installation's
 * log text. TearDown clears the clock override.
 */
#include "schedules/UnitDataAgendamento.h"

#include <gtest/gtest.h>

#include <optional>

#include "TestDatabase.h"
#include "db/Query.h"

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// A task module prepared on a fresh installation, a query of our own to look at the
// database, and a clock the test sets.
class AgendaTarefas : public ::testing::Test {
protected:
    // The lambda reads agora on every call, so a test that assigns agora later moves the clock for
    // every call after that.
    void SetUp() override {
        platform::SetClock([this] { return agora; });
        ConfiguraConexao(dados, "DADOS");
        ConfiguraConexao(xml, "XML");
        ConfiguraConexao(dadosDB, "DADOS");
        ConfiguraConexao(xmlDB, "XML");
        // If preparation fails, the ASSERT stops SetUp here, and no test body runs against the
        // module.
        ASSERT_TRUE(tarefa.PreparaModulo(&dados, &xml, &dadosDB, &xmlDB));
        // Bound to dadosDB, the same connection object the module was given.
        consulta.SetConnection(&dadosDB);
    }
    // Replaces the test clock with an empty function.
    void TearDown() override { platform::SetClock({}); }

    // Always reuses the single consulta object, so a returned reference only holds these results
    // until the next Abre or Executa replaces its SQL.
    db::Query& Abre(const std::string& sql) {
        consulta.SetSQL(sql);
        consulta.Open();
        return consulta;
    }
    void Executa(const std::string& sql) {
        consulta.SetSQL(sql);
        consulta.ExecSQL();
    }
    // By default agendamento and execucao are left empty and equipment 1 is used. The id the
    // module writes through its reference is returned; a failed registration fails the test
    // through EXPECT_TRUE but still returns that id.
    int Registra(TTipoTarefa tipo, TComando comando, TDateTime agendamento = {}, int equipamento = 1,
                 TDateTime execucao = {}) {
        int id = 0;
        EXPECT_TRUE(tarefa.RegistraAgendamento(id, equipamento, tipo, tagUnico, comando, agendamento, execucao));
        return id;
    }
    db::Query& Agendamento(int id) {
        return Abre("SELECT * FROM VIEW_GRID_AGENDAMENTO WHERE ID_AGENDAMENTO = " + std::to_string(id));
    }
    // Searches the whole log text for a substring, so it also matches lines written by earlier
    // calls in the same test. gtest builds a new fixture, and therefore a new installation, for
    // each test.
    bool NoLog(const std::string& linha) const { return instalacao.LogText().find(linha) != std::string::npos; }

    // Members are built in declaration order, so the installation exists before the connections
    // and the module declared after it, and is destroyed after them.
    testsupport::TestInstallation instalacao;
    TDateTime agora = EncodeDateTime(2024, 3, 15, 7, 0, 0, 0);
    db::FDConnection dados{"FConDADOS"};
    db::FDConnection xml{"FConXML"};
    db::SQLConnection dadosDB{"xCon"};
    db::SQLConnection xmlDB{"xXml"};
    TDataAgendamento tarefa;
    // Owns consulta, which is declared after it, so consulta is built after it and destroyed
    // before it.
    db::DataModule ensaio{"Ensaio"};
    db::SQLQuery consulta{&ensaio, "consulta"};
};

} // namespace

// Each case stores a TarefaAgendamentoHoraComando7 value, sets the clock and registers a schedule
// with no time of its own. For example, "0830" at 07:00 gives 08:30 the same day; at 09:00,
// already past that hour, the schedule takes the current time; "8" gives 08:00.
TEST_F(AgendaTarefas, ACommandsHourSettingSetsTheScheduledTimeOfDay) {
    struct Caso { std::optional<std::string> valor; TDateTime agora; TDateTime esperado; };
    const TDateTime sete = EncodeDateTime(2024, 3, 15, 7, 0, 0, 0);
    const TDateTime nove = EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    const Caso casos[] = {
        {"0830", sete, EncodeDateTime(2024, 3, 15, 8, 30, 0, 0)},
        {"0830", nove, nove},
        {"8", sete, EncodeDateTime(2024, 3, 15, 8, 0, 0, 0)},
        {"2359", sete, EncodeDateTime(2024, 3, 15, 23, 59, 0, 0)},
        // Outside 00:00 to 23:59: refused, the default's now.
        {"2500", sete, sete},
        {"0860", sete, sete},
        {"-100", sete, sete},
        {"0", nove, nove},
        {std::nullopt, sete, sete},  // missing: stored as "0"
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor.value_or("(ausente)"));
        // Cleared every round because each case writes the parameter anew, and the missing case
        // leaves a "0" row behind.
        Executa("DELETE FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'TarefaAgendamentoHoraComando7'");
        if (c.valor)
            Executa("INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES "
                    "(-1, 'TarefaAgendamentoHoraComando7', '" + *c.valor + "')");
        agora = c.agora;
        const int id = Registra(ttaArquivo, cmdArquivoVerificar);
        EXPECT_EQ(Agendamento(id).FieldByName("AGENDAMENTO").AsDateTime(), c.esperado);
        // The parameter table keeps the value exactly as given, refused ones included, and holds
        // "0" after the missing case.
        EXPECT_EQ(Abre("SELECT VALOR FROM CONFIG_PARAMETRO WHERE PARAMETRO = 'TarefaAgendamentoHoraComando7'")
                      .FieldByName("VALOR").AsString(),
                  c.valor.value_or("0"));
    }
    // Only out-of-range values are logged as refused, with the default 0 named; 2359 is accepted
    // as the last minute of the day.
    EXPECT_TRUE(NoLog("-TarefaAgendamentoHoraComando7 = 0830;"));
    EXPECT_TRUE(NoLog("=Horário recusado, fora de 00:00 a 23:59: TarefaAgendamentoHoraComando7 = 2500; usado o padrão 0;"));
    EXPECT_FALSE(NoLog("=Horário recusado, fora de 00:00 a 23:59: TarefaAgendamentoHoraComando7 = 2359;"));
}

// Two schedules of the same type share a single TAREFA row, and their ids are consecutive.
TEST_F(AgendaTarefas, ATaskTypeIsRegisteredOnceWithItsDescription) {
    const int primeiro = Registra(ttaRegistro, cmdRegistroRegistrarNumero, agora);
    const int segundo = Registra(ttaRegistro, cmdRegistroRegistrarNumero, agora);
    EXPECT_EQ(segundo, primeiro + 1);
    auto& tipos = Abre("SELECT COUNT(*) AS N, MIN(NOME) AS NOME FROM TAREFA WHERE TIPO = 'ttaRegistro'");
    EXPECT_EQ(tipos.FieldByName("N").AsInteger(), 1);
    EXPECT_EQ(tipos.FieldByName("NOME").AsString(), "Registro de dados");

    auto& linha = Agendamento(segundo);
    EXPECT_EQ(linha.FieldByName("TAREFA").AsString(), "Registro de dados");
    EXPECT_EQ(linha.FieldByName("TIPO_TAREFA").AsString(), "ttaRegistro");
    EXPECT_EQ(linha.FieldByName("TIPO").AsString(), "tagUnico");
    EXPECT_EQ(linha.FieldByName("COMANDO").AsString(), "cmdRegistroRegistrarNumero");
    // For this command DESCRICAO stays empty, unlike cmdArquivoBaixar in the next test, which gets
    // "Arquivo: Baixar".
    EXPECT_EQ(linha.FieldByName("DESCRICAO").AsString(), "");
    EXPECT_TRUE(linha.FieldByName("EXECUCAO").IsNull());
    EXPECT_EQ(linha.FieldByName("TENTATIVAS").AsInteger(), 0);
    EXPECT_TRUE(NoLog("-Tarefa registrada com sucesso;"));
    EXPECT_TRUE(NoLog("-RegistraAgendamento = OK;"));

    // A task type with no known description is stored with an empty name.
    Registra(ttaDepLog, cmdNenhum, agora);
    EXPECT_EQ(Abre("SELECT NOME FROM TAREFA WHERE TIPO = 'ttaDepLog'").FieldByName("NOME").AsString(), "");
}

// Three equipments are added, and two of them, 3 and 5, are marked SERVIDOR = 1.
TEST_F(AgendaTarefas, ExecutionTimeCommandDescriptionAndCentralMachine) {
    Executa("INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, DESCRICAO) VALUES (3, 'a')");
    Executa("INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, DESCRICAO) VALUES (5, 'b')");
    Executa("INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, DESCRICAO) VALUES (6, 'c')");
    Executa("INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, SERVIDOR, PC_NOME) VALUES (3, 1, 'A')");
    Executa("INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, SERVIDOR, PC_NOME) VALUES (5, 1, 'CENTRAL')");
    Executa("INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, SERVIDOR, PC_NOME) VALUES (6, 0, 'C')");

    const TDateTime quando = EncodeDateTime(2024, 3, 15, 10, 15, 30, 123);
    const TDateTime feito = EncodeDateTime(2024, 3, 15, 10, 20, 0, 0);
    // Passing equipment 0 stores equipment 5, the server named CENTRAL, and not server 3, so the
    // server flag alone does not decide the choice.
    const int id = Registra(ttaArquivo, cmdArquivoBaixar, quando, 0, feito);
    auto& linha = Agendamento(id);
    EXPECT_EQ(linha.FieldByName("ID_EQUIPAMENTO").AsInteger(), 5);
    EXPECT_EQ(linha.FieldByName("NOME_EQUIPAMENTO").AsString(), "CENTRAL");
    EXPECT_EQ(linha.FieldByName("DESCRICAO").AsString(), "Arquivo: Baixar");
    EXPECT_EQ(linha.FieldByName("AGENDAMENTO").AsDateTime(), quando);
    EXPECT_EQ(linha.FieldByName("EXECUCAO").AsDateTime(), feito);
    EXPECT_EQ(linha.FieldByName("SITUACAO").AsString(), "Executado");
    // The log shows the schedule only to the minute, dropping 30 s and 123 ms, and the execution
    // only by date, while the stored values keep the full time.
    EXPECT_TRUE(NoLog("-FAgendamento = 15/03/2024 às 10:15;"));
    EXPECT_TRUE(NoLog("-Execução = 15/03/2024;"));
}

// The repeat returns true without writing a row and without touching the id, which stays 77.
TEST_F(AgendaTarefas, AWhatsappNumberCheckIsNotScheduledTwiceForTheSameTime) {
    const TDateTime quando = EncodeDateTime(2024, 3, 15, 11, 0, 0, 0);
    const int primeiro = Registra(ttaApiWhatsapp, cmdApiWhatsappChecarNumero, quando);
    int id = 77;
    EXPECT_TRUE(tarefa.RegistraAgendamento(id, 1, ttaApiWhatsapp, tagUnico, cmdApiWhatsappChecarNumero, quando, {}));
    EXPECT_EQ(id, 77);
    EXPECT_TRUE(NoLog("-Agendamento já existente;"));
    EXPECT_EQ(Abre("SELECT COUNT(*) AS N FROM TAREFA_AGENDAMENTO").FieldByName("N").AsInteger(), 1);
    // Any other command, or another time, is scheduled again.
    EXPECT_NE(Registra(ttaApiWhatsapp, cmdApiWhatsappChecarNumero, EncodeDateTime(2024, 3, 15, 11, 1, 0, 0)), primeiro);
    Registra(ttaArquivo, cmdArquivoBaixar, quando);
    Registra(ttaArquivo, cmdArquivoBaixar, quando);
    // One check, one check at another minute and two file downloads at the same time: 1 + 1 + 2 =
    // 4 rows.
    EXPECT_EQ(Abre("SELECT COUNT(*) AS N FROM TAREFA_AGENDAMENTO").FieldByName("N").AsInteger(), 4);
}

// Each typed writer fills only its own column; VFLOAT and VALOR stay null in every row, since no
// writer here targets them.
TEST_F(AgendaTarefas, EveryParameterWriterFillsItsOwnColumn) {
    const int id = Registra(ttaBackup, cmdBackupEnviarEmail, agora);
    const TDateTime data = EncodeDateTime(2024, 2, 29, 0, 0, 0, 0);
    const TDateTime hora = platform::EncodeTime(8, 30, 15, 250);
    const TDateTime momento = EncodeDateTime(2024, 2, 29, 23, 59, 58, 7);
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroString(id, "ARQUIVO", "Backup Março.zip"));
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroInteger(id, "ID_BACKUP", -42));
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroDate(id, "DATA", data));
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroTime(id, "HORA", hora));
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroDateTime(id, "MOMENTO", momento));
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroText(id, "CORPO", std::string(3000, 'x') + "\r\nfim"));

    struct Esperado { const char* nome; const char* coluna; };
    const Esperado esperados[] = {{"ARQUIVO", "VSTRING"}, {"ID_BACKUP", "VINTEGER"}, {"DATA", "VDATE"},
                                  {"HORA", "VTIME"},      {"MOMENTO", "VDATETIME"}, {"CORPO", "VTEXT"}};
    // The loop below assumes ID_PARAMETRO grows in the order the parameters were written.
    auto& linhas = Abre("SELECT * FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE ID_AGENDAMENTO = " + std::to_string(id) +
                        " ORDER BY ID_PARAMETRO");
    ASSERT_EQ(linhas.RecordCount(), 6);
    for (const auto& esperado : esperados) {
        SCOPED_TRACE(esperado.nome);
        EXPECT_EQ(linhas.FieldByName("NOME").AsString(), esperado.nome);
        // Exactly one value column per row is non-null: the one named in esperados.
        for (const char* coluna : {"VSTRING", "VFLOAT", "VINTEGER", "VDATE", "VTIME", "VDATETIME", "VTEXT", "VALOR"})
            EXPECT_EQ(linhas.FieldByName(coluna).IsNull(), std::string(coluna) != esperado.coluna) << coluna;
        linhas.Next();
    }
    linhas.First();
    EXPECT_EQ(linhas.FieldByName("VSTRING").AsString(), "Backup Março.zip");
    linhas.Next();
    EXPECT_EQ(linhas.FieldByName("VINTEGER").AsInteger(), -42);
    linhas.Next();
    EXPECT_EQ(linhas.FieldByName("VDATE").AsDateTime(), data);
    linhas.Next();
    EXPECT_EQ(linhas.FieldByName("VTIME").AsDateTime(), hora);
    linhas.Next();
    EXPECT_EQ(linhas.FieldByName("VDATETIME").AsDateTime(), momento);
    linhas.Next();
    EXPECT_EQ(linhas.FieldByName("VTEXT").AsString(), std::string(3000, 'x') + "\r\nfim");

    // Dates are logged as dd/mm/yyyy and times to the millisecond with three digits, so 7 ms shows
    // as .007.
    for (const char* linha : {"RegistraAgendamentoParametroDate:", "-FValor = 29/02/2024;",
                              "-FValor = 08:30:15.250;", "-FValor = 29/02/2024 23:59:58.007;",
                              "-RegistraAgendamentoParametroInteger = OK;", "RegistraAgendamentoParametroTime;"})
        EXPECT_TRUE(NoLog(linha)) << linha;
}

// Names and values with single or doubled quotes are stored exactly as written.
TEST_F(AgendaTarefas, QuotesInNamesAndValuesArriveAsTheyAre) {
    const int id = Registra(ttaArquivo, cmdArquivoInstalar, agora);
    const std::string valor = "O'Brien'); DELETE FROM TAREFA; --";
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroString(id, "NOME'X", valor));
    EXPECT_TRUE(tarefa.RegistraAgendamentoParametroText(id, "TEXTO''", valor));
    auto& linhas = Abre("SELECT NOME, VSTRING, VTEXT FROM TAREFA_AGENDAMENTO_PARAMETRO ORDER BY ID_PARAMETRO");
    ASSERT_EQ(linhas.RecordCount(), 2);
    EXPECT_EQ(linhas.FieldByName("NOME").AsString(), "NOME'X");
    EXPECT_EQ(linhas.FieldByName("VSTRING").AsString(), valor);
    linhas.Next();
    EXPECT_EQ(linhas.FieldByName("NOME").AsString(), "TEXTO''");
    EXPECT_EQ(linhas.FieldByName("VTEXT").AsString(), valor);
    // TAREFA still holding only the ttaArquivo row shows that the DELETE text in the value was
    // stored, not run.
    EXPECT_EQ(Abre("SELECT COUNT(*) AS N FROM TAREFA").FieldByName("N").AsInteger(), 1);
}

TEST_F(AgendaTarefas, InsertsThatFailReportFailure) {
    // A parameter of a schedule that does not exist, and a value too long for its column.
    EXPECT_FALSE(tarefa.RegistraAgendamentoParametroInteger(999, "ID_BACKUP", 1));
    // A schedule that exists makes the next failure depend only on the value's length.
    const int id = Registra(ttaArquivo, cmdArquivoBaixar, agora);
    EXPECT_FALSE(tarefa.RegistraAgendamentoParametroString(id, "ARQUIVO", std::string(129, 'a')));
    // Neither failed write logs its OK line.
    EXPECT_FALSE(NoLog("-RegistraAgendamentoParametroString = OK;"));
    EXPECT_FALSE(NoLog("-RegistraAgendamentoParametroInteger = OK;"));

    // A schedule the database refuses.
    Executa("ALTER TABLE TAREFA_AGENDAMENTO ADD CONSTRAINT CK_ENSAIO CHECK (ID_EQUIPAMENTO <> 99)");
    int recusado = 0;
    // The refused schedule returns false, and the count stays at the one schedule registered
    // earlier.
    EXPECT_FALSE(tarefa.RegistraAgendamento(recusado, 99, ttaArquivo, tagUnico, cmdArquivoBaixar, agora, {}));
    EXPECT_EQ(Abre("SELECT COUNT(*) AS N FROM TAREFA_AGENDAMENTO").FieldByName("N").AsInteger(), 1);
}

TEST_F(AgendaTarefas, AScheduleAndItsParametersAreStoredTogetherOrNotAtAll) {
    const auto contagem = [this](const char* tabela) {
        return Abre(std::string("SELECT COUNT(*) AS N FROM ") + tabela).FieldByName("N").AsInteger();
    };
    // The callback receives the new schedule's id; && skips the URL write once the file name write
    // has failed.
    const auto registra = [this](int& id, const std::string& url) {
        return tarefa.RegistraAgendamentoComParametros(id, 1, ttaArquivo, tagUnico, cmdArquivoBaixar, agora, {},
                                                       [&](int FId) {
                                                           return tarefa.RegistraAgendamentoParametroString(
                                                                      FId, "ARQUIVO", "Doravel.exe") &&
                                                                  tarefa.RegistraAgendamentoParametroString(FId, "URL",
                                                                                                            url);
                                                       });
    };
    int id = 0;
    ASSERT_TRUE(registra(id, "http://127.0.0.1/Doravel.zip"));
    EXPECT_GT(id, 0);
    EXPECT_EQ(Abre("SELECT COUNT(*) AS N FROM TAREFA_AGENDAMENTO_PARAMETRO WHERE ID_AGENDAMENTO = " +
                   std::to_string(id))
                  .FieldByName("N")
                  .AsInteger(),
              2);

    // An address longer than its column: neither the schedule, its first parameter nor a
    // task type registered on the way stays.
    Executa("DELETE FROM TAREFA_AGENDAMENTO_PARAMETRO");
    Executa("DELETE FROM TAREFA_AGENDAMENTO");
    // Emptied so that the zero counts below can only come from the rollback, not from rows left by
    // the first registration.
    Executa("DELETE FROM TAREFA");
    int recusado = 0;
    // The URL is 17 + 120 + 4 = 141 characters, so the URL write fails after the schedule, its
    // task type and the file name were already written.
    EXPECT_FALSE(registra(recusado, "http://127.0.0.1/" + std::string(120, 'a') + ".zip"));
    // On failure the id passed in stays 0.
    EXPECT_EQ(recusado, 0);
    EXPECT_TRUE(NoLog("=Agendamento não registrado: o agendamento e seus parâmetros não foram gravados;"));
    for (const char* tabela : {"TAREFA", "TAREFA_AGENDAMENTO", "TAREFA_AGENDAMENTO_PARAMETRO"})
        EXPECT_EQ(contagem(tabela), 0) << tabela;

    // Inside a caller's transaction the store joins it: the caller's rollback takes all.
    dadosDB.StartTransaction();
    EXPECT_TRUE(registra(id, "http://127.0.0.1/Doravel.zip"));
    // The call neither commits nor ends the caller's transaction.
    EXPECT_TRUE(dadosDB.InTransaction());
    dadosDB.Rollback();
    EXPECT_EQ(contagem("TAREFA_AGENDAMENTO"), 0);

    // A WhatsApp number check that exists already keeps its parameters.
    int whatsapp = 0;
    const auto parametro = [&](int FId) { return tarefa.RegistraAgendamentoParametroInteger(FId, "LOTE", 1); };
    ASSERT_TRUE(tarefa.RegistraAgendamentoComParametros(whatsapp, 1, ttaApiWhatsapp, tagUnico,
                                                        cmdApiWhatsappChecarNumero, agora, {}, parametro));
    int repetido = 0;
    // The repeat still returns true, but it writes neither a second schedule nor a second LOTE
    // parameter.
    EXPECT_TRUE(tarefa.RegistraAgendamentoComParametros(repetido, 1, ttaApiWhatsapp, tagUnico,
                                                        cmdApiWhatsappChecarNumero, agora, {}, parametro));
    EXPECT_EQ(contagem("TAREFA_AGENDAMENTO"), 1);
    EXPECT_EQ(contagem("TAREFA_AGENDAMENTO_PARAMETRO"), 1);
}

// Two schedules each get one parameter and one attempt; withdrawing the first must clear its rows
// from all three tables.
TEST_F(AgendaTarefas, AWithdrawnScheduleTakesItsParametersAndAttemptsAlong) {
    const int retirado = Registra(ttaFechamentoMensal, cmdFechamentoMensalEnviarEmail, agora);
    const int mantido = Registra(ttaFechamentoMensal, cmdFechamentoMensalEnviarEmail, agora);
    for (const int id : {retirado, mantido}) {
        ASSERT_TRUE(tarefa.RegistraAgendamentoParametroInteger(id, "ID_FECHAMENTO", id));
        TTarefa tentativa;
        tentativa.Agendamento.Id = id;
        tarefa.AdicionarTentativaExecucao(tentativa);
    }
    EXPECT_TRUE(tarefa.RetiraAgendamentos({retirado}));
    // An empty list is accepted and removes nothing.
    EXPECT_TRUE(tarefa.RetiraAgendamentos({}));
    for (const char* tabela : {"TAREFA_AGENDAMENTO", "TAREFA_AGENDAMENTO_PARAMETRO", "TAREFA_AGENDAMENTO_EXECUCAO"})
        EXPECT_EQ(Abre(std::string("SELECT LIST(ID_AGENDAMENTO) AS IDS FROM ") + tabela).FieldByName("IDS").AsString(),
                  std::to_string(mantido))
            << tabela;
}

// The first attempt uses a default-built TTarefa and the second has Tentativas set to 1; the log
// must show both "Tentativa: 1" and "Tentativa: 2".
TEST_F(AgendaTarefas, EachAttemptAddsARowThatTheViewCounts) {
    const int id = Registra(ttaRegistro, cmdRegistroRegistrarNumero, agora);
    TTarefa tentativa;
    tentativa.Agendamento.Id = id;
    tarefa.AdicionarTentativaExecucao(tentativa);
    tentativa.Agendamento.Tentativas = 1;
    tarefa.AdicionarTentativaExecucao(tentativa);

    auto& linha = Agendamento(id);
    // The view counts attempt rows, two here.
    EXPECT_EQ(linha.FieldByName("TENTATIVAS").AsInteger(), 2);
    // Stamped by the program's clock, the one the retry rule compares it with.
    EXPECT_EQ(linha.FieldByName("TENTATIVA").AsDateTime(), agora);
    EXPECT_TRUE(linha.FieldByName("EXECUCAO").IsNull());
    auto& tentativas = Abre("SELECT COUNT(*) AS N, MAX(FINALIZADA) AS F FROM TAREFA_AGENDAMENTO_EXECUCAO "
                            "WHERE ID_AGENDAMENTO = " + std::to_string(id));
    EXPECT_EQ(tentativas.FieldByName("N").AsInteger(), 2);
    // A MAX(FINALIZADA) of 0 means neither attempt was marked as finished.
    EXPECT_EQ(tentativas.FieldByName("F").AsInteger(), 0);
    EXPECT_TRUE(NoLog("-Tentativa: 1;"));
    EXPECT_TRUE(NoLog("-Tentativa: 2;"));
}
