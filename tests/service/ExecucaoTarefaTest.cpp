// The execution phase: which schedule the retry rule admits, and the whole step with
// the registration task against the fake cloud.
#include "service/UnitPrincipal.h"

#include "CloudClientFixture.h"
#include "platform/ServiceHost.h"

using platform::EncodeDateTime;
using platform::TDateTime;
using UnitPrincipal::SqlTarefaPendente;

namespace {

TDateTime Minutos(TDateTime momento, long long minutos) { return platform::IncSecond(momento, minutos * 60); }

std::string Literal(TDateTime momento) {
    return "TIMESTAMP " + QuotedStr(platform::FormatDateTime("yyyy-MM-dd hh:mm:ss", momento));
}

class ExecucaoTarefa : public CloudClientFixture {
protected:
    ExecucaoTarefa() {
        Executa({"INSERT INTO TAREFA (ID_TAREFA, TIPO, NOME) VALUES (1, 'ttaRegistro', 'Registro')",
                 "INSERT INTO TAREFA (ID_TAREFA, TIPO, NOME) VALUES (2, 'ttaBackup', 'Backup')"});
    }

    void Agendamento(int id, int equipamento, int tarefa, TDateTime agendamento, bool executado = false) {
        Executa({"INSERT INTO TAREFA_AGENDAMENTO (ID_AGENDAMENTO, ID_EQUIPAMENTO, ID_TAREFA, TIPO, COMANDO, AGENDAMENTO, "
                 "EXECUCAO) VALUES (" + std::to_string(id) + ", " + std::to_string(equipamento) + ", " +
                 std::to_string(tarefa) + ", 'tagDiario', 'cmdRegistroRegistrarNumero', " + Literal(agendamento) + ", " +
                 (executado ? Literal(agendamento) : std::string("NULL")) + ")"});
    }
    void Tentativa(int agendamento, TDateTime quando) {
        Executa({"INSERT INTO TAREFA_AGENDAMENTO_EXECUCAO (ID_AGENDAMENTO, DATAHORA, FINALIZADA) VALUES (" +
                 std::to_string(agendamento) + ", " + Literal(quando) + ", 0)"});
    }
    // The schedule the phase would take for the machine at that moment; 0 for none.
    int Escolhido(int equipamento, TDateTime agora) {
        const auto query = Abre(SqlTarefaPendente(equipamento, agora));
        return query->IsEmpty() ? 0 : query->FieldByName("ID_AGENDAMENTO").AsInteger();
    }

    const TDateTime meioDia = EncodeDateTime(2024, 3, 15, 12, 0, 0, 0);
};

} // namespace

TEST_F(ExecucaoTarefa, RetryRuleAdmitsFewerAttemptsThanThreeTimesOnePlusTheWholeHours) {
    struct Case {
        const char* name;
        int tentativas;
        long long minutos;  // from the latest attempt (or the scheduled time) to now
        bool admitido;
    };
    const Case cases[] = {
        {"set 30 minutes ahead", 0, -30, true},
        {"set 59 minutes ahead", 0, -59, true},
        {"set 60 minutes ahead", 0, -60, false},
        {"set two hours ago", 0, 120, true},
        {"2 attempts within the hour", 2, 10, true},
        {"3 attempts, 59 minutes after the last", 3, 59, false},
        {"3 attempts, 61 minutes after the last", 3, 61, true},
        {"5 attempts, 61 minutes after the last", 5, 61, true},
        {"6 attempts, 61 minutes after the last", 6, 61, false},
        {"6 attempts, 119 minutes after the last", 6, 119, false},
        {"6 attempts, two hours after the last", 6, 120, true},
    };
    int equipamento = 0;
    for (const auto& c : cases) {
        ++equipamento;  // one machine per case, so the cases do not meet
        const int id = equipamento;
        if (c.tentativas == 0) {
            Agendamento(id, equipamento, 1, Minutos(meioDia, -c.minutos));
        } else {
            Agendamento(id, equipamento, 1, EncodeDateTime(2024, 3, 15, 8, 0, 0, 0));
            for (int i = c.tentativas - 1; i >= 0; --i) Tentativa(id, Minutos(meioDia, -c.minutos - i));
        }
        EXPECT_EQ(Escolhido(equipamento, meioDia), c.admitido ? id : 0) << c.name;
    }
}

TEST_F(ExecucaoTarefa, OnlyThisMachinesPendingRegistrationSchedulesOfTodayAndTheEarliestFirst) {
    Agendamento(1, 7, 2, EncodeDateTime(2024, 3, 15, 8, 0, 0, 0));            // another task type
    Agendamento(2, 8, 1, EncodeDateTime(2024, 3, 15, 8, 0, 0, 0));            // another machine
    Agendamento(3, 7, 1, EncodeDateTime(2024, 3, 14, 23, 59, 0, 0));          // yesterday, never done
    Agendamento(4, 7, 1, EncodeDateTime(2024, 3, 15, 8, 30, 0, 0), true);     // done today
    Agendamento(5, 7, 1, EncodeDateTime(2024, 3, 15, 10, 0, 0, 0));
    Agendamento(6, 7, 1, EncodeDateTime(2024, 3, 15, 9, 0, 0, 0));
    EXPECT_EQ(Escolhido(7, meioDia), 6);
    // Once the earlier one is out of attempts for now, the later one is taken.
    for (int i = 0; i < 3; ++i) Tentativa(6, Minutos(meioDia, -5));
    EXPECT_EQ(Escolhido(7, meioDia), 5);
    // Yesterday's schedule is not taken on the next day either, nor today's tomorrow.
    EXPECT_EQ(Escolhido(7, EncodeDateTime(2024, 3, 16, 0, 30, 0, 0)), 0);
    EXPECT_EQ(Escolhido(8, meioDia), 2);
}

namespace {

// The service module on the fixture's installation, driven phase by phase with a clock
// the test sets.
class PassoExecucao : public CloudClientFixture {
protected:
    PassoExecucao() {
        platform::SetClock([this] { return agora; });
        GravaParametroIni("LOG", "LogAtivo", "1");
        UnitPrincipal::BrelixRegistro = &servico;
        Fone(1, 1, "(61) 9876-5432", 0);
        Fone(2, 2, "1133334444", 0);
        answer = Responde(R"([{"numero":"6198765432","whatsapp":1},{"numero":"1133334444","whatsapp":0}])");
    }
    ~PassoExecucao() override {
        servico.PreparaConexao(false);
        UnitPrincipal::BrelixRegistro = nullptr;
        platform::SetClock({});
    }
    // The start steps, which the start hands to the loop of the test's thread, then the
    // connections a tick opens.
    void Inicia() {
        ASSERT_TRUE(servico.Controller(platform::ServiceControl::Start));
        loop.ProcessPending();
        ASSERT_TRUE(servico.Preparado());
        ASSERT_TRUE(servico.PreparaConexao(true));
    }
    void Fase(int minutosDepois) {
        agora = Minutos(agora, minutosDepois);
        servico.ExecutaTarefa(0);
    }
    int Tentativas() { return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO"); }

    TDateTime agora = EncodeDateTime(2024, 3, 15, 9, 0, 0, 0);
    platform::EventLoop loop;
    UnitPrincipal::TBrelixRegistro servico{loop};
};

} // namespace

TEST_F(PassoExecucao, ACloudThatIsDownGetsAttemptsByTheRuleThenTheRegistrationSucceedsOnce) {
    int porta = 0;
    { fakes::FakeCloud gone("u", "p"); porta = gone.Port(); }
    ApontaNuvem(porta);
    Inicia();
    servico.VerificaTarefasExecutar();
    ASSERT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO"), 1);

    for (int i = 1; i <= 3; ++i) {
        Fase(1);
        EXPECT_EQ(Tentativas(), i);
    }
    MarcaLog();
    Fase(58);  // 59 minutes after the third attempt
    EXPECT_EQ(Tentativas(), 3);
    EXPECT_NE(LogNovo().find("-Nenhuma tarefa pendente para execução;"), std::string::npos);
    Fase(2);
    EXPECT_EQ(Tentativas(), 4);
    EXPECT_EQ(Tipos(), (std::map<int, int>{{1, 0}, {2, 0}}));
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"), 0);

    // From 3 attempts on, each next one waits an hour after the latest.
    ApontaNuvem(cloud.Port());
    Fase(59);
    EXPECT_EQ(Tentativas(), 4);
    MarcaLog();
    Fase(1);
    const std::string log = LogNovo();
    for (const char* linha : {"-FTarefa.TpTarefa = 1 ttaRegistro;", "-FTarefa.Agendamento.Comando = 44 cmdRegistroRegistrarNumero;",
                              "-FTarefa.Agendamento.Tentativas = 4;", "-Tarefa = ttaRegistro;", "-ExecutaTarefa = OK;"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
    EXPECT_EQ(Tentativas(), 5);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"), 1);
    EXPECT_EQ(Tipos(), (std::map<int, int>{{1, 3}, {2, 4}}));
    EXPECT_EQ(cloud.Calls().size(), 1u);

    Fase(1);
    EXPECT_EQ(Tentativas(), 5);
    EXPECT_EQ(cloud.Calls().size(), 1u);
}

TEST_F(PassoExecucao, AScheduleNamedByItsIdentifierCarriesItsNamedParametersButOnlyRegistrationRuns) {
    Inicia();
    Executa({"INSERT INTO TAREFA (ID_TAREFA, TIPO, NOME) VALUES (1, 'ttaBackup', 'Backup')",
             "INSERT INTO TAREFA_AGENDAMENTO (ID_AGENDAMENTO, ID_EQUIPAMENTO, ID_TAREFA, TIPO, COMANDO, AGENDAMENTO) "
             "VALUES (9, 0, 1, 'tagUnico', 'cmdBackupExecutar', TIMESTAMP '2024-03-15 09:00:00')",
             "INSERT INTO TAREFA_AGENDAMENTO_PARAMETRO (ID_AGENDAMENTO, NOME, VSTRING, VINTEGER) VALUES (9, 'Pasta', 'um', 1)",
             "INSERT INTO TAREFA_AGENDAMENTO_PARAMETRO (ID_AGENDAMENTO, NOME, VSTRING, VINTEGER) VALUES (9, ' ' || ASCII_CHAR(9), 'branco', 2)",
             "INSERT INTO TAREFA_AGENDAMENTO_PARAMETRO (ID_AGENDAMENTO, NOME, VSTRING, VINTEGER) VALUES (9, NULL, 'nulo', 3)",
             "INSERT INTO TAREFA_AGENDAMENTO_PARAMETRO (ID_AGENDAMENTO, NOME, VSTRING, VINTEGER) VALUES (9, 'Pasta', 'dois', 4)"});
    MarcaLog();
    servico.ExecutaTarefa(9);
    const std::string log = LogNovo();
    // Rows with a blank name are skipped; two rows of one name both become parameters.
    size_t nomes = 0;
    for (auto at = log.find("-FParametro.Nome = Pasta;"); at != std::string::npos; at = log.find("-FParametro.Nome = Pasta;", at + 1))
        ++nomes;
    EXPECT_EQ(nomes, 2u) << log;
    for (const char* linha : {"-FParametro.vString = um;", "-FParametro.vString = dois;", "-FParametro.vInteger = 4;",
                              "-FTarefa.TpTarefa = 5 ttaBackup;", "-Tipo de tarefa dirente do esperado;", "BrelixRegistro.ExecutaTarefa;"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
    for (const char* linha : {"branco", "nulo", "-ExecutaTarefa = OK;"}) EXPECT_EQ(log.find(linha), std::string::npos) << linha;
    // Another task type gets neither an attempt nor an execution mark.
    EXPECT_EQ(Tentativas(), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"), 0);
    EXPECT_TRUE(cloud.Calls().empty());

    MarcaLog();
    servico.ExecutaTarefa(99);
    EXPECT_NE(LogNovo().find("-Nenhum agendamento encontrado para esta tarefa;"), std::string::npos) << LogNovo();
}

// A machine not in the register files the day's schedule under the central machine's
// identifier; the execution phase must look for it there, or it is created every day
// and never runs.
TEST_F(PassoExecucao, OnAMachineOutsideTheRegisterTheDaysScheduleRunsUnderTheCentralMachinesIdentifier) {
    Executa({"INSERT INTO CONFIG_EQUIPAMENTO (ID_CONFIGEQUIP, TP_EQUIPAMENTO, DESCRICAO, ATIVO) VALUES (5, 1, 'Central', 1)",
             "INSERT INTO CONFIG_EQUIPAMENTO_PC (ID_CONFIGEQUIP, SERVIDOR, PC_NOME, PC_CODIGO, PC_IPV4) "
             "VALUES (5, 1, 'CENTRAL', 'FFFFFFFF', '10.0.0.5')"});
    Inicia();
    ASSERT_EQ(servico.Equipamento().IdEquipamento, 0);
    servico.VerificaTarefasExecutar();
    ASSERT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE ID_EQUIPAMENTO = 5"), 1);
    Fase(1);
    EXPECT_EQ(cloud.Calls().size(), 1u);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"), 1);
    EXPECT_EQ(Tentativas(), 1);
}
