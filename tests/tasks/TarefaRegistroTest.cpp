#include "tasks/UnitDataTarefa.h"

#include "CloudClientFixture.h"
#include "platform/Encoding.h"
#include "platform/Paths.h"

#include <filesystem>

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The task module on a test installation whose cloud is the fake, with a clock the
// test sets.
class TarefaRegistro : public CloudClientFixture {
protected:
    TarefaRegistro() {
        platform::SetClock([this] { return agora; });
        answer = Responde(R"([{"numero":"6198765432","whatsapp":1}])");
        Fone(1, 1, "(61) 9876-5432", 0);
    }
    ~TarefaRegistro() override { platform::SetClock({}); }

    std::unique_ptr<TDataTarefa> Modulo() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }
    int Agendamentos() { return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO"); }
    int Tentativas() { return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO"); }
    int Executados() { return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"); }

    // A registration schedule set for now, as the task the execution step builds.
    std::unique_ptr<TTarefa> Tarefa(TComando comando = cmdRegistroRegistrarNumero) {
        int id = 0;
        EXPECT_TRUE(Modulo()->RegistraAgendamento(id, 0, ttaRegistro, tagDiario, comando, agora, {}));
        auto tarefa = std::make_unique<TTarefa>();
        tarefa->TpTarefa = ttaRegistro;
        tarefa->Agendamento.Id = id;
        tarefa->Agendamento.Comando = comando;
        tarefa->Agendamento.Agendamento = agora;
        return tarefa;
    }

    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 30, 0, 0);
};

} // namespace

TEST_F(TarefaRegistro, OneDailyScheduleSetForNowOnTheCentralMachine) {
    EXPECT_TRUE(Modulo()->VerificaTarefasRegistro());
    ASSERT_EQ(Agendamentos(), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO agd JOIN TAREFA tar ON tar.ID_TAREFA = agd.ID_TAREFA "
                    "WHERE tar.TIPO = 'ttaRegistro' AND agd.TIPO = 'tagDiario' AND agd.COMANDO = 'cmdRegistroRegistrarNumero' "
                    "AND agd.AGENDAMENTO = TIMESTAMP '2024-03-15 09:30:00' AND agd.EXECUCAO IS NULL"),
              1);

    agora = EncodeDateTime(2024, 3, 15, 23, 50, 0, 0);
    MarcaLog();
    EXPECT_TRUE(Modulo()->VerificaTarefasRegistro());
    EXPECT_EQ(Agendamentos(), 1);
    const std::string log = LogNovo();
    EXPECT_NE(log.find("-Agendamento já existente;"), std::string::npos) << log;
    EXPECT_NE(log.find("-Diário: 15/03/2024 às 09:30 (existente);"), std::string::npos) << log;

    agora = EncodeDateTime(2024, 3, 16, 0, 5, 0, 0);
    EXPECT_TRUE(Modulo()->VerificaTarefasRegistro());
    EXPECT_EQ(Agendamentos(), 2);
}

TEST_F(TarefaRegistro, AnUnregisteredCentralMachineKeepsOneScheduleADayWhenAnotherIsRegisteredAsCentral) {
    // This machine's volume is not in the register; an older entry is marked central.
    Executa({"INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, DESCRICAO) VALUES (4, 'Antigo')",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, SERVIDOR, PC_NOME, PC_CODIGO) "
             "VALUES (4, 1, 'ANTIGO', 'FFFFFFFF')"});
    for (int fase = 0; fase < 3; ++fase) {
        agora = platform::IncSecond(agora, 600);
        EXPECT_TRUE(Modulo()->VerificaTarefasRegistro()) << fase;
    }
    EXPECT_EQ(Agendamentos(), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE ID_EQUIPAMENTO = 4"), 1);
}

TEST_F(TarefaRegistro, RefusalsCreateNothing) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* logLine;
    };
    const Case cases[] = {
        {"switch off", [this] { Executa({"INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, 'TarefaRegistroVerificacao', '0')"}); },
         "-Verificação da tarefa desativada;"},
        {"day marker", [this] { Executa({"INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES ('TarefaRegistroDia20240315')"}); },
         "-Verificação de tarefa já executada para o dia;"},
        // A switch that is no number cannot be read as one: an error, not a schedule.
        {"switch not a number", [this] { Executa({"INSERT INTO CONFIG_PARAMETRO (ID_PARAMETRO, PARAMETRO, VALOR) VALUES (-1, 'TarefaRegistroVerificacao', 'Sim')"}); },
         "-Erro = "},
    };
    for (const auto& c : cases) {
        c.arrange();
        MarcaLog();
        EXPECT_FALSE(Modulo()->VerificaTarefasRegistro()) << c.name;
        EXPECT_NE(LogNovo().find(c.logLine), std::string::npos) << c.name << "\n" << LogNovo();
        EXPECT_EQ(Agendamentos(), 0) << c.name;
        Executa({"DELETE FROM CONFIG_PARAMETRO", "DELETE FROM SISTEMA_REGISTRO"});
    }
    // Yesterday's marker does not hold today back.
    Executa({"INSERT INTO SISTEMA_REGISTRO (REGISTRO) VALUES ('TarefaRegistroDia20240314')"});
    EXPECT_TRUE(Modulo()->VerificaTarefasRegistro());
}

TEST_F(TarefaRegistro, OnlyTheCentralMachineCreatesTheSchedule) {
    // The same connections, but the program runs where no database lies at its default place.
    testsupport::TempFolder outraMaquina;
    platform::SetExecutablePath((outraMaquina.path() / "Exec" / "BrelixSvcRegistro").string());
    EXPECT_FALSE(Modulo()->VerificaTarefasRegistro());
    platform::SetExecutablePath((install.ExecFolder() / "BrelixSvcRegistro").string());
    std::string log;  // written beside that program
    for (const auto& arquivo : std::filesystem::directory_iterator(outraMaquina.path() / "Exec" / "Log"))
        log += platform::Cp1252ToUtf8(testsupport::ReadFile(arquivo.path()));
    EXPECT_NE(log.find("-Verificação executada somente pelo equipamento central;"), std::string::npos) << log;
    EXPECT_EQ(Agendamentos(), 0);
}

TEST_F(TarefaRegistro, ASuccessfulRunMarksTheScheduleThenRecordsTheAttempt) {
    auto tarefa = Tarefa();
    MarcaLog();
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoRegistro(*tarefa));
    EXPECT_EQ(Executados(), 1);
    EXPECT_EQ(Tentativas(), 1);
    EXPECT_EQ(Tipos(), (std::map<int, int>{{1, 3}}));
    const std::string log = LogNovo();
    EXPECT_LT(log.find("-Registra: Execução;"), log.find("-Tentativa: 1;"));
    EXPECT_NE(log.find("-DataTarefa.ExecutaAgendamentoRegistro = OK;"), std::string::npos);
}

TEST_F(TarefaRegistro, AFailedRegistrationLeavesTheSchedulePendingWithOneMoreAttempt) {
    GravaParametroIni("CREDENCIAIS", "NuvemSenha", "errada");
    auto tarefa = Tarefa();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoRegistro(*tarefa));
    EXPECT_EQ(Executados(), 0);
    EXPECT_EQ(Tentativas(), 1);
    EXPECT_EQ(Tipos(), (std::map<int, int>{{1, 0}}));
}

TEST_F(TarefaRegistro, AnotherCommandIsRefusedWithOneAttemptAndNoMark) {
    struct Caso {
        const char* executor;
        bool (TDataTarefa::*executa)(TTarefa&);
        const char* recusa;
    };
    const Caso casos[] = {
        {"DataTarefa.ExecutaAgendamentoRegistro", &TDataTarefa::ExecutaAgendamentoRegistro,
         "-Comando não configurado. Tarefa não executada;"},
        {"ExecutaAgendamentoOne", &TDataTarefa::ExecutaAgendamentoOne, "=Comando não configurado. Tarefa não executada;"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.executor);
        auto tarefa = Tarefa(cmdBackupExecutar);
        MarcaLog();
        EXPECT_FALSE((Modulo().get()->*c.executa)(*tarefa));
        const std::string log = LogNovo();
        EXPECT_NE(log.find(c.recusa), std::string::npos) << log;
        EXPECT_NE(log.find("-Tentativa: 1;"), std::string::npos) << log;
        // The attempt lets the retry rule space the refused schedule out like any other.
        EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO WHERE ID_AGENDAMENTO = " +
                        std::to_string(tarefa->Agendamento.Id)),
                  1);
    }
    EXPECT_EQ(Executados(), 0);
    EXPECT_TRUE(cloud.Calls().empty());
}

TEST_F(TarefaRegistro, TheOneExecutorRegistersTheNumbersWithItsOwnLines) {
    auto tarefa = Tarefa();
    MarcaLog();
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoOne(*tarefa));
    EXPECT_EQ(Executados(), 1);
    EXPECT_EQ(Tentativas(), 1);
    EXPECT_EQ(Tipos(), (std::map<int, int>{{1, 3}}));
    EXPECT_EQ(cloud.Calls().size(), 1u);
    const std::string log = LogNovo();
    std::size_t depois = 0;
    const std::string linhas[] = {"ExecutaAgendamentoOne:",
                                  "-Identificador do agendamento = " + std::to_string(tarefa->Agendamento.Id) + ";",
                                  "-Agendada para = 15/03/2024 09:30;",
                                  "-Executa: comando definido;",
                                  "-Comando =cmdRegistroRegistrarNumero;",
                                  "-Verifica: Erro;",
                                  "-Registra: Execução;",
                                  "-ExecutaAgendamentoOne = OK;",
                                  "-Tentativa: 1;",
                                  "ExecutaAgendamentoOne;"};
    for (const auto& linha : linhas) {
        const auto em = log.find(linha, depois);
        ASSERT_NE(em, std::string::npos) << linha << "\n" << log;
        depois = em + linha.size();
    }
}

TEST_F(TarefaRegistro, AWorkerThatCannotBePreparedFailsTheCommandWithAnAttempt) {
    auto tarefa = Tarefa();
    auto modulo = Modulo();
    // The cloud client reads its address from Config.ini while it is prepared.
    const auto config = install.ConfigIni();
    const auto guardado = config.string() + ".guardado";
    std::filesystem::rename(config, guardado);
    std::filesystem::create_directory(config);
    MarcaLog();
    const bool resultado = modulo->ExecutaAgendamentoRegistro(*tarefa);
    std::filesystem::remove(config);
    std::filesystem::rename(guardado, config);

    EXPECT_FALSE(resultado);
    const std::string log = LogNovo();
    EXPECT_LT(log.find("DataClientBrelixDW.PreparaModulo;"), log.find("-Módulo não preparado. Tarefa não executada;")) << log;
    EXPECT_EQ(log.find("-DataTarefa.ExecutaAgendamentoRegistro = OK;"), std::string::npos);
    EXPECT_EQ(Tentativas(), 1);
    EXPECT_EQ(Executados(), 0);
    EXPECT_TRUE(cloud.Calls().empty());
}
