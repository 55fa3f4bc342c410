/*
 * Tests the executor frame, TDataTarefa::ExecutaAgendamento, through an executor whose routine
 * leaves its Executa, Verifica and Registra lines empty and whose one command calls a test worker
 * module. The fixture fixes the clock, registers one daily schedule and gives the in-memory task
 * an ARQUIVO parameter. Each test marks the log, runs the schedule and then reads the new log
 * lines. It also counts the rows that the run left in TAREFA_AGENDAMENTO and
 * TAREFA_AGENDAMENTO_EXECUCAO. The tests cover success, a failing or throwing command, and a
 * schedule handed over again once it has run.
 */
#include "tasks/UnitDataTarefa.h"

#include <stdexcept>

#include "ConexoesFixture.h"

using platform::EncodeDateTime;

namespace {

// A worker module of the kind every executor creates, whose one operation does what the
// test asks.
class TDataEnsaio : public TDataModulo {
public:
    TDataEnsaio() : TDataModulo("DataEnsaio") {}

    // The two static fields are shared by every test in the process, so the fixture's constructor
    // resets both before each test.
    enum class Efeito { Sucesso, Falha, Excecao };
    static inline Efeito efeito = Efeito::Sucesso;
    static inline std::string arquivoRecebido;

    // The argument is recorded before the throw, so a test can see what the command received even
    // on the Excecao path. The method returns true only for Sucesso.
    bool Comando(const std::string& FArquivo) {
        arquivoRecebido = FArquivo;
        if (efeito == Efeito::Excecao) throw std::runtime_error("Falha de leitura no meio do comando");
        return efeito == Efeito::Sucesso;
    }
};

// The empty step lines are what the first test checks for: none of "-Executa:", "-Verifica:" or
// "-Registra:" may appear. LinhaSucesso is logged in place of the default "= OK" line.
const TExecutor<TDataEnsaio> kSemLinhasDeEtapa{
    .Roteiro = {.Nome = "ExecutaAgendamentoEnsaio",
                .LinhaExecuta = {},
                .PrefixoRecusa = "=",
                .LinhaVerifica = {},
                .LinhaRegistra = {},
                .LinhaSucesso = "=\"ExecutaAgendamentoEnsaio\" executado com sucesso;"},
    .Comandos = {{cmdDFeDistribuicaoExecutar,
                  [](TDataEnsaio& FModulo, const TAgendamento& FAgendamento) {
                      // Maps the schedule's ARQUIVO string parameter onto the worker's one
                      // operation; the fixture sets it to "Doravel.exe".
                      return FModulo.Comando(FAgendamento.ParametroPeloNome("ARQUIVO").vString);
                  }}},
};

class RoteiroExecutor : public ConexoesFixture {
protected:
    RoteiroExecutor() {
        // With a fixed clock, the time stored by Now() in the schedule is the same on every run.
        // The destructor clears the clock again.
        platform::SetClock([] { return EncodeDateTime(2024, 3, 15, 9, 30, 0, 0); });
        tarefa.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
        // RegistraAgendamento writes the new id into agenda.Agendamento.Id, which the in-memory
        // task then carries.
        tarefa.RegistraAgendamento(agenda.Agendamento.Id, 1, ttaDFe, tagDiario, cmdDFeDistribuicaoExecutar,
                                   platform::Now(), {});
        agenda.Agendamento.Comando = cmdDFeDistribuicaoExecutar;
        TAgendamento::TParametro arquivo;
        arquivo.Nome = "ARQUIVO";
        arquivo.vString = "Doravel.exe";
        agenda.Agendamento.AdicionaParametro(arquivo);
        TDataEnsaio::efeito = TDataEnsaio::Efeito::Sucesso;
        TDataEnsaio::arquivoRecebido.clear();
    }
    ~RoteiroExecutor() override { platform::SetClock({}); }

    // Both counts cover whole tables; they stand for this one schedule only because the fixture
    // registers nothing else.
    int Tentativas() { return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO"); }
    int Executados() { return Conta("SELECT COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"); }

    TDataTarefa tarefa;
    TTarefa agenda;
};

} // namespace

TEST_F(RoteiroExecutor, AnExecutorsOwnLinesReplaceTheFramesAndItsCommandGetsTheParameters) {
    MarcaLog();
    EXPECT_TRUE(tarefa.ExecutaAgendamento(kSemLinhasDeEtapa, agenda));
    EXPECT_EQ(TDataEnsaio::arquivoRecebido, "Doravel.exe");
    EXPECT_EQ(Executados(), 1);
    EXPECT_EQ(Tentativas(), 1);
    const std::string log = LogNovo();
    for (const char* linha : {"-Executa:", "-Verifica:", "-Registra:", "-ExecutaAgendamentoEnsaio = OK;"})
        EXPECT_EQ(log.find(linha), std::string::npos) << linha << "\n" << log;
    // The success line follows the mark, the attempt row follows both.
    EXPECT_LT(log.find("-Comando = cmdDFeDistribuicaoExecutar;"),
              log.find("=\"ExecutaAgendamentoEnsaio\" executado com sucesso;"));
    // Order checked: the success line comes before the attempt line, and the attempt line comes
    // before the closing routine-name line.
    EXPECT_LT(log.find("=\"ExecutaAgendamentoEnsaio\" executado com sucesso;"), log.find("-Tentativa: 1;"));
    EXPECT_LT(log.find("-Tentativa: 1;"), log.find("ExecutaAgendamentoEnsaio;"));
}

TEST_F(RoteiroExecutor, AFailedOrBrokenCommandLeavesTheSchedulePendingWithItsAttempt) {
    struct Caso {
        TDataEnsaio::Efeito efeito;
        const char* linha;  // after the attempt line
    };
    const Caso casos[] = {
        {TDataEnsaio::Efeito::Falha, "ExecutaAgendamentoEnsaio;"},
        {TDataEnsaio::Efeito::Excecao, "-Erro = Falha de leitura no meio do comando;"},
    };
    // The same schedule runs once per case, so attempt rows pile up to 1 and then 2. The log's
    // attempt line still reads "-Tentativa: 1;" on both passes.
    int tentativas = 0;
    for (const auto& c : casos) {
        TDataEnsaio::efeito = c.efeito;
        MarcaLog();
        EXPECT_FALSE(tarefa.ExecutaAgendamento(kSemLinhasDeEtapa, agenda));
        EXPECT_EQ(Tentativas(), ++tentativas);
        EXPECT_EQ(Executados(), 0);
        const std::string log = LogNovo();
        // For Falha the line after the attempt is the closing name line. For Excecao it is the
        // runtime_error's message, logged as "-Erro = ...".
        EXPECT_LT(log.find("-Tentativa: 1;"), log.find(c.linha)) << log;
        EXPECT_NE(log.find("ExecutaAgendamentoEnsaio;"), std::string::npos) << log;
        EXPECT_EQ(log.find("executado com sucesso"), std::string::npos) << log;
    }
}

TEST_F(RoteiroExecutor, AnExecutedScheduleHandedOverAgainIsNotRunAgain) {
    ASSERT_TRUE(tarefa.ExecutaAgendamento(kSemLinhasDeEtapa, agenda));
    // Handed over again, by the same task module and by another.
    TDataTarefa outro;
    // The second module shares the same connections, so it sees the mark written through the
    // first. The refusal therefore comes from stored state and not from anything held in a module.
    outro.PreparaModulo(&fd, &fdXml, &dbx, &dbxXml);
    for (TDataTarefa* modulo : {&tarefa, &outro}) {
        TDataEnsaio::arquivoRecebido.clear();
        MarcaLog();
        EXPECT_TRUE(modulo->ExecutaAgendamento(kSemLinhasDeEtapa, agenda));
        // Both modules return true, yet the command is never called, no attempt row is added and
        // both counts stay at 1.
        EXPECT_EQ(TDataEnsaio::arquivoRecebido, "");  // the command did not run
        EmOrdem({"ExecutaAgendamentoEnsaio:",
                 "-Identificador do agendamento = " + std::to_string(agenda.Agendamento.Id) + ";",
                 "=Agendamento já executado em ", ". Tarefa não executada;", "ExecutaAgendamentoEnsaio;"});
        const std::string log = LogNovo();
        for (const char* linha : {"-Comando = ", "-Tentativa:", "executado com sucesso"})
            EXPECT_EQ(log.find(linha), std::string::npos) << linha << "\n" << log;
        EXPECT_EQ(Executados(), 1);
        EXPECT_EQ(Tentativas(), 1);
    }
}
