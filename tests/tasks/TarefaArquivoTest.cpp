/*
 * Tests the file task's two executors, ExecutaAgendamentoArquivo and ExecutaAgendamentoLog, on the
 * ArquivoFixture installation. Each case registers one tagUnico schedule. Its string parameters
 * are stored both in the database and in the in-memory task. The schedule then runs through a
 * freshly prepared module. Afterwards a case checks the executed mark, a single attempt row and
 * the frame's log lines. A command that succeeds marks the schedule. A refused or failed command
 * leaves it pending, with its attempt recorded.
 */
#include "tasks/UnitDataTarefa.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "AgendamentoTeste.h"
#include "ArquivoFixture.h"

namespace fs = std::filesystem;

namespace {

// The file task's executors on a test installation with the fake web API and download
// server.
class TarefaArquivo : public ArquivoFixture {
protected:
    // Each call returns a new module, so no schedule runs through the module that registered it.
    std::unique_ptr<TDataTarefa> Modulo() {
        auto tarefa = std::make_unique<TDataTarefa>();
        EXPECT_TRUE(tarefa->PreparaModulo(&fd, &fdXml, &dbx, &dbxXml));
        return tarefa;
    }

    // A schedule with string parameters, as the task the execution step builds.
    std::unique_ptr<TTarefa> Tarefa(TTipoTarefa tipo, TComando comando,
                                    const std::vector<std::pair<std::string, std::string>>& parametros = {}) {
        // The registering module is local and is destroyed on return; the task returned keeps only
        // the schedule's id.
        const auto modulo = Modulo();
        auto tarefa = testtarefa::Agendada(*modulo, tipo, tagUnico, comando, platform::Now());
        for (const auto& [nome, valor] : parametros) {
            // Each parameter goes to the database row and to the in-memory schedule alike, so the
            // executor finds the same value by either path.
            EXPECT_TRUE(modulo->RegistraAgendamentoParametroString(tarefa->Agendamento.Id, nome, valor));
            TAgendamento::TParametro parametro;
            parametro.Nome = nome;
            parametro.vString = valor;
            tarefa->Agendamento.AdicionaParametro(parametro);
        }
        return tarefa;
    }

    bool Executado(int id) { return Conta(testtarefa::ContaExecutado(id)) == 1; }
    int Tentativas(int id) { return Conta(testtarefa::ContaTentativas(id)); }
};

} // namespace

TEST_F(TarefaArquivo, EachFileCommandRunsItsOperationAndMarksTheScheduleOnSuccess) {
    // Every call to the fake web API gets the same reply, whose JSON names Doravel.exe at version
    // 1.2.3.9. The verify case reads it.
    api.Answer([](const fakes::WebApiCall&) {
        const nlohmann::ordered_json conteudo{{"arquivo", "Doravel.exe"}, {"versao", "1.2.3.9"}, {"uRL", ""}};
        return fakes::FakeWebApi::Reply("006", conteudo.dump(), 1);
    });
    Parametro("DownloadModo", "2");
    servidor.Serve("/pacotes/Quenbrat.zip", Pacote({{"Quenbrat.exe", Programa({2, 0, 0, 1})}}));
    Instala("Quenbrat.exe", {2, 0, 0, 0});
    Instala("Tivoraxe.exe", {4, 0, 0, 0});
    Baixado("Tivoraxe.exe", Programa({4, 0, 0, 2}));
    // The service log of an old date that the clean-up case must delete.
    testsupport::WriteFile(Exec() / "Log" / "BrelixSvcRegistro20000101.log", "x");

    struct Caso {
        TComando comando;
        std::vector<std::pair<std::string, std::string>> parametros;
        bool resultado;
    };
    // The last case names a file that is neither installed nor downloaded, so it must fail with
    // one attempt and no mark.
    const Caso casos[] = {
        {cmdArquivoVerificar, {{"ARQUIVO", "Doravel.exe"}, {"VERSAO", ""}}, true},
        {cmdArquivoBaixar, {{"ARQUIVO", "Quenbrat.exe"}, {"URL", ""}}, true},
        {cmdArquivoInstalar, {{"ARQUIVO", "Tivoraxe.exe"}, {"VERSAO", "4002"}}, true},
        {cmdArquivoLimparLog, {}, true},
        {cmdArquivoInstalar, {{"ARQUIVO", "Faltando.exe"}, {"VERSAO", ""}}, false},
    };
    for (const auto& caso : casos) {
        auto tarefa = Tarefa(ttaArquivo, caso.comando, caso.parametros);
        MarcaLog();
        EXPECT_EQ(Modulo()->ExecutaAgendamentoArquivo(*tarefa), caso.resultado) << ComandoToStr(caso.comando);
        EXPECT_EQ(Executado(tarefa->Agendamento.Id), caso.resultado) << ComandoToStr(caso.comando);
        EXPECT_EQ(Tentativas(tarefa->Agendamento.Id), 1) << ComandoToStr(caso.comando);
        const std::string log = LogNovo();
        EXPECT_NE(log.find("DataTarefa.ExecutaAgendamentoArquivo:"), std::string::npos);
        EXPECT_NE(log.find("-Executa: Comando definido;"), std::string::npos);
        // The command line has no space after "=", unlike the frame lines.
        EXPECT_NE(log.find("-Comando =" + ComandoToStr(caso.comando) + ";"), std::string::npos) << log;
        // The verify line and the OK line appear only when the command succeeds.
        EXPECT_EQ(log.find("-Verifica: Conclusão;") != std::string::npos, caso.resultado);
        EXPECT_EQ(log.find("-DataTarefa.ExecutaAgendamentoArquivo = OK;") != std::string::npos, caso.resultado);
    }
    // The only cmdArquivoBaixar schedule left is the one the download case registered itself.
    EXPECT_EQ(Agendamentos("cmdArquivoBaixar").size(), 1u);
    EXPECT_EQ(VersaoDe(Exec() / "Quenbrat.exe"), "2.0.0.1");
    EXPECT_EQ(VersaoDe(Exec() / "Tivoraxe.exe"), "4.0.0.2");
    EXPECT_FALSE(fs::exists(Exec() / "Log" / "BrelixSvcRegistro20000101.log"));
}

// A backup command handed to the file executor is refused. It still gets its attempt row but no
// mark.
TEST_F(TarefaArquivo, ACommandOfAnotherTaskIsRefusedWithAnAttempt) {
    auto tarefa = Tarefa(ttaArquivo, cmdBackupExecutar);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoArquivo(*tarefa));
    EXPECT_FALSE(Executado(tarefa->Agendamento.Id));
    EXPECT_EQ(Tentativas(tarefa->Agendamento.Id), 1);
    EXPECT_NE(LogNovo().find("-Comando não configurado. Tarefa não executada;"), std::string::npos);
}

// The log executor deletes the service's own dated log and keeps Doravel's. It writes none of the
// frame's Executa, Verifica or Registra lines; both spellings of the Executa line are checked.
TEST_F(TarefaArquivo, TheLogExecutorCleansTheLogsAndRefusesAnythingElse) {
    testsupport::WriteFile(Exec() / "Log" / "BrelixSvcRegistro20000101.log", "x");
    testsupport::WriteFile(Exec() / "Log" / "Doravel20000101.log", "x");
    auto limpeza = Tarefa(ttaDepLog, cmdArquivoLimparLog);
    MarcaLog();
    EXPECT_TRUE(Modulo()->ExecutaAgendamentoLog(*limpeza));
    EXPECT_TRUE(Executado(limpeza->Agendamento.Id));
    EXPECT_EQ(Tentativas(limpeza->Agendamento.Id), 1);
    EXPECT_FALSE(fs::exists(Exec() / "Log" / "BrelixSvcRegistro20000101.log"));
    EXPECT_TRUE(fs::exists(Exec() / "Log" / "Doravel20000101.log"));
    std::string log = LogNovo();
    EXPECT_NE(log.find("ExecutaAgendamentoLog:"), std::string::npos);
    EXPECT_NE(log.find("-Comando =cmdArquivoLimparLog;"), std::string::npos);
    EXPECT_NE(log.find("-ExecutaAgendamentoLog = OK;"), std::string::npos);
    EXPECT_EQ(log.find("-Executa: comando definido;"), std::string::npos);
    EXPECT_EQ(log.find("-Executa: Comando definido;"), std::string::npos);
    EXPECT_EQ(log.find("-Verifica: Erro;"), std::string::npos);
    EXPECT_EQ(log.find("-Registra: Execução;"), std::string::npos);

    auto outro = Tarefa(ttaDepLog, cmdArquivoInstalar);
    MarcaLog();
    EXPECT_FALSE(Modulo()->ExecutaAgendamentoLog(*outro));
    EXPECT_FALSE(Executado(outro->Agendamento.Id));
    EXPECT_EQ(Tentativas(outro->Agendamento.Id), 1);
    // This refusal is logged with the "=" prefix, whereas the file executor's refusal above uses
    // "-".
    EXPECT_NE(LogNovo().find("=Comando não configurado. Tarefa não executada;"), std::string::npos);
}
