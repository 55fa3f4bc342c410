// The real program on two temporary installations with embedded databases, its intervals
// shortened through Config.ini: one whose cloud answers, one whose cloud is down. The
// first tick comes a minute after the start, so both run side by side.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "FakeCloud.h"
#include "TempFolder.h"
#include "TestDatabase.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "platform/DateTime.h"
#include "platform/Encoding.h"
#include "platform/IniFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kUsuario = "UsuarioNuvem";
constexpr const char* kSenha = "SenhaNuvem-9";

int Ocorrencias(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Exec/BrelixSvcRegistro with its Config.ini, Base/DADOS.FDB and Base/XML.FDB.
class Instalacao {
public:
    explicit Instalacao(int portaNuvem) {
        fs::create_directories(pasta_.path() / "Exec");
        fs::copy_file(BRELIX_SERVICE_PROGRAM, Programa());
        testsupport::CreateFreshDatabase("DADOS", Banco("DADOS"));
        testsupport::CreateFreshDatabase("XML", Banco("XML"));
        platform::IniFile ini((pasta_.path() / "Exec" / "Config.ini").string());
        ini.WriteString("CREDENCIAIS", "SenhaBanco", testsupport::kSenhaBanco);
        ini.WriteString("CREDENCIAIS", "NuvemUsuario", kUsuario);
        ini.WriteString("CREDENCIAIS", "NuvemSenha", kSenha);
        ini.WriteString("NUVEM", "Host", "127.0.0.1");
        ini.WriteString("NUVEM", "Porta", std::to_string(portaNuvem));
        ini.WriteString("LOG", "LogAtivo", "1");
        ini.WriteString("SERVICO_REGISTRO", "TempoVerificacao", "1");
        ini.WriteString("SERVICO_REGISTRO", "TempoExecucao", "1");
        ini.UpdateFile();
    }

    fs::path Programa() const { return pasta_.path() / "Exec" / "BrelixSvcRegistro"; }
    fs::path Banco(const std::string& nome) const { return pasta_.path() / "Base" / (nome + ".FDB"); }
    std::string Log() const {
        std::string texto;
        if (fs::exists(pasta_.path() / "Exec" / "Log"))
            for (const auto& arquivo : fs::directory_iterator(pasta_.path() / "Exec" / "Log"))
                texto += platform::Cp1252ToUtf8(testsupport::ReadFile(arquivo.path()));
        return texto;
    }

    // Statements on DADOS while the program does not run (the embedded engine holds the
    // file for one process at a time).
    void Executa(std::initializer_list<std::string> comandos) {
        auto conexao = Conecta();
        db::SQLQuery query(nullptr, "qry");
        query.SetConnection(conexao.get());
        for (const auto& sql : comandos) {
            query.SetSQL(sql);
            query.ExecSQL();
        }
    }
    std::map<std::string, int> Le(const std::string& sql) {
        auto conexao = Conecta();
        db::SQLQuery query(nullptr, "qry");
        query.SetConnection(conexao.get());
        query.SetSQL(sql);
        query.Open();
        std::map<std::string, int> linhas;
        for (query.First(); !query.Eof(); query.Next()) linhas[query.Fields(0).AsString()] = query.Fields(1).AsInteger();
        return linhas;
    }

private:
    std::unique_ptr<db::SQLConnection> Conecta() {
        auto conexao = std::make_unique<db::SQLConnection>("ConTeste");
        conexao->Params.SetValue("Database", Banco("DADOS").string());
        conexao->Params.SetValue("User_Name", "SYSDBA");
        conexao->Params.SetValue("Password", testsupport::kSenhaBanco);
        return conexao;
    }

    testsupport::TempFolder pasta_;
};

// The program, started in its folder and running until it is asked to stop. Started here
// rather than through the platform's StartProcess, whose background reaper would take the
// exit status this test checks.
class Servico {
public:
    explicit Servico(const Instalacao& instalacao) {
        const std::string programa = instalacao.Programa().string();
        const std::string pasta = instalacao.Programa().parent_path().string();
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addchdir_np(&acoes, pasta.c_str());
        // None of this process's descriptors (the embedded engine's lock files above all).
        posix_spawn_file_actions_addclosefrom_np(&acoes, 3);
        // Nor the signal mask and actions the earlier tests left on this process.
        posix_spawnattr_t atributos;
        posix_spawnattr_init(&atributos);
        sigset_t nenhum, todos;
        sigemptyset(&nenhum);
        sigfillset(&todos);
        posix_spawnattr_setsigmask(&atributos, &nenhum);
        posix_spawnattr_setsigdefault(&atributos, &todos);
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
        if (posix_spawn(&pid_, programa.c_str(), &acoes, &atributos, argv, environ) != 0) pid_ = 0;
        posix_spawnattr_destroy(&atributos);
        posix_spawn_file_actions_destroy(&acoes);
    }
    ~Servico() { Para(); }
    bool Iniciou() const { return pid_ > 0; }
    void Sinal(int sinal) const { kill(pid_, sinal); }
    // SIGTERM, as systemd stops it; the exit code. A program still running after the
    // grace time is killed and reported as -1, so the test never hangs on it.
    int Para() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        bool terminou = false;
        for (auto fim = std::chrono::steady_clock::now() + 30s; !terminou && std::chrono::steady_clock::now() < fim;
             std::this_thread::sleep_for(50ms))
            terminou = waitpid(pid_, &status, WNOHANG) == pid_;
        if (!terminou) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = 0;
        return terminou && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
};

bool Aguarda(const std::function<bool()>& condicao, std::chrono::seconds limite = 150s) {
    for (auto fim = std::chrono::steady_clock::now() + limite; std::chrono::steady_clock::now() < fim;
         std::this_thread::sleep_for(100ms))
        if (condicao()) return true;
    return false;
}

void PreparaDados(Instalacao& instalacao) {
    instalacao.Executa({"INSERT INTO PESSOAS (ID_PESSOA, XNOME, CNPJCPF) VALUES (1, 'Empresa', '12345678000195')",
                        "INSERT INTO PESSOA_REGISTRO (ID_PESSOA, IDW_PESSOA) VALUES (1, 'IDW-1')",
                        "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (1, 1, '(61) 9876-5432', 0)",
                        "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (2, 1, '6198765432', 1)",
                        "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (3, 1, '11 3333-4444', 0)",
                        "INSERT INTO PESSOA_FONES (ID_PESFONE, ID_PESSOA, NUMERO, TIPOF) VALUES (4, 1, '333-4444', 1)"});
}

const char* const kTipos = "SELECT ID_PESFONE, TIPOF FROM PESSOA_FONES";
const std::map<std::string, int> kTiposIniciais{{"1", 0}, {"2", 1}, {"3", 0}, {"4", 1}};

} // namespace

TEST(RegistroFimAFim, TheDaysScheduleIsCreatedAndRunOnceOrRetriedByTheRuleWhileTheCloudIsDown) {
    fakes::FakeCloud nuvem(kUsuario, kSenha);
    nuvem.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall&) {
        return fakes::CloudAnswer()
            .Set("JSONDATA", R"([{"numero":"6198765432","whatsapp":1},{"numero":"1133334444","whatsapp":0}])")
            .Set("RESULT", true);
    });
    int portaFechada = 0;
    { fakes::FakeCloud fora("u", "p"); portaFechada = fora.Port(); }

    Instalacao comNuvem(nuvem.Port());
    Instalacao semNuvem(portaFechada);
    PreparaDados(comNuvem);
    PreparaDados(semNuvem);

    {
        Servico servicoComNuvem(comNuvem);
        Servico servicoSemNuvem(semNuvem);
        ASSERT_TRUE(servicoComNuvem.Iniciou());
        ASSERT_TRUE(servicoSemNuvem.Iniciou());

        // With the cloud: one run, then the phases find nothing left to do.
        EXPECT_TRUE(Aguarda([&] {
            const std::string log = comNuvem.Log();
            const auto feito = log.find("-ExecutaTarefa = OK;");
            return feito != std::string::npos &&
                   Ocorrencias(log.substr(feito), "-Nenhuma tarefa pendente para execução;") >= 2;
        })) << comNuvem.Log();
        // Without it: three attempts in consecutive phases, then none for an hour.
        EXPECT_TRUE(Aguarda([&] {
            const std::string log = semNuvem.Log();
            const auto terceira = log.find("-Tentativa: 3;");
            return terceira != std::string::npos &&
                   Ocorrencias(log.substr(terceira), "-Nenhuma tarefa pendente para execução;") >= 2;
        })) << semNuvem.Log();
        EXPECT_EQ(servicoComNuvem.Para(), 0);
        EXPECT_EQ(servicoSemNuvem.Para(), 0);
    }

    const std::string logComNuvem = comNuvem.Log();
    EXPECT_EQ(Ocorrencias(logComNuvem, "RegistraAgendamento:"), 1);
    EXPECT_GE(Ocorrencias(logComNuvem, "-Agendamento já existente;"), 1);
    EXPECT_EQ(logComNuvem.find("IDW-1"), std::string::npos);
    EXPECT_EQ(logComNuvem.find(kSenha), std::string::npos);
    const auto chamadas = nuvem.Calls();
    ASSERT_EQ(chamadas.size(), 1u);
    auto enviados = nlohmann::json::parse(chamadas[0].Param("JSONDATA").Text());
    std::sort(enviados.begin(), enviados.end());
    EXPECT_EQ(enviados, nlohmann::json::parse(R"([{"numero":"1133334444","whatsapp":0},{"numero":"6198765432","whatsapp":0}])"));
    EXPECT_EQ(comNuvem.Le(kTipos), (std::map<std::string, int>{{"1", 3}, {"2", 3}, {"3", 4}, {"4", 1}}));
    EXPECT_EQ(comNuvem.Le("SELECT ID_AGENDAMENTO, TENTATIVAS FROM VIEW_GRID_AGENDAMENTO WHERE EXECUCAO IS NOT NULL "
                          "AND TIPO_TAREFA = 'ttaRegistro' AND COMANDO = 'cmdRegistroRegistrarNumero' AND TIPO = 'tagDiario'")
                  .size(),
              1u);
    EXPECT_EQ(comNuvem.Le("SELECT 'tentativas', COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO"),
              (std::map<std::string, int>{{"tentativas", 1}}));

    EXPECT_EQ(semNuvem.Log().find("-Tentativa: 4;"), std::string::npos);
    EXPECT_NE(semNuvem.Log().find("=Requisição não enviada;"), std::string::npos);
    EXPECT_EQ(semNuvem.Le(kTipos), kTiposIniciais);
    EXPECT_EQ(semNuvem.Le("SELECT 'pendentes', COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NULL"),
              (std::map<std::string, int>{{"pendentes", 1}}));
    EXPECT_EQ(semNuvem.Le("SELECT 'tentativas', COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO"),
              (std::map<std::string, int>{{"tentativas", 3}}));
}

namespace {

int Conta(const std::string& texto, const std::string& parte) { return Ocorrencias(texto, parte); }

// Whether the first tick of the log ran the phases (a tick that lost its connect runs none).
bool PrimeiroTickComFases(const std::string& log) {
    const auto entrada = log.find("BrelixRegistro.TimerExecucaoTimer:");
    const auto saida = log.find("BrelixRegistro.TimerExecucaoTimer;", entrada);
    const auto fase = log.find("BrelixRegistro.VerificaTarefasExecutar:", entrada);
    return entrada != std::string::npos && saida != std::string::npos && fase < saida;
}

} // namespace

// The database is late at boot: the start says why and tries again every minute; once
// the file is back, the service starts, ticks and registers. Pause and continue then
// take effect: no tick while paused, ticks again after the continue.
TEST(RegistroFimAFim, AFailedStartRecoversWhenTheDatabaseComesBackAndPauseHoldsTheTicksUntilContinue) {
    fakes::FakeCloud nuvem(kUsuario, kSenha);
    nuvem.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall&) {
        return fakes::CloudAnswer().Set("JSONDATA", R"([{"numero":"6198765432","whatsapp":1}])").Set("RESULT", true);
    });
    Instalacao instalacao(nuvem.Port());
    PreparaDados(instalacao);
    const fs::path dados = instalacao.Banco("DADOS");
    const fs::path guardado = dados.string() + ".guardado";
    fs::rename(dados, guardado);

    Servico servico(instalacao);
    ASSERT_TRUE(servico.Iniciou());
    ASSERT_TRUE(Aguarda([&] { return instalacao.Log().find("-Início do serviço não concluído;") != std::string::npos; }, 30s))
        << instalacao.Log();
    EXPECT_NE(instalacao.Log().find("-Erro = I/O error during \"open\" operation for file \"" + dados.string() + "\""),
              std::string::npos)
        << instalacao.Log();
    fs::rename(guardado, dados);

    // The next attempt a minute later starts the service; its first tick a minute after that.
    ASSERT_TRUE(Aguarda([&] { return instalacao.Log().find("-ExecutaTarefa = OK;") != std::string::npos; }, 200s))
        << instalacao.Log();
    EXPECT_EQ(Conta(instalacao.Log(), "-Início do serviço não concluído;"), 1) << instalacao.Log();

    const auto ticks = [&] { return Conta(instalacao.Log(), "BrelixRegistro.TimerExecucaoTimer:"); };
    servico.Sinal(SIGUSR1);
    std::this_thread::sleep_for(1s);  // a tick under way ends
    const int pausado = ticks();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(ticks(), pausado) << "a tick came while paused";
    servico.Sinal(SIGUSR2);
    EXPECT_TRUE(Aguarda([&] { return ticks() > pausado; }, 10s)) << "no tick after the continue";
    EXPECT_EQ(servico.Para(), 0);

    EXPECT_EQ(nuvem.Calls().size(), 1u);
    EXPECT_EQ(instalacao.Le("SELECT 'executados', COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NOT NULL"),
              (std::map<std::string, int>{{"executados", 1}}));
}

// Each start's first tick comes a minute after the start's disconnect, when an engine
// released at every disconnect would unload itself: none of the services may lose it.
TEST(RegistroFimAFim, ServicesTickAcrossTheEnginesIdleTimeOutWithoutALostTick) {
    fakes::FakeCloud nuvem(kUsuario, kSenha);
    nuvem.On("TDataServerMethods.EventosOne", "PostTelefone", [](const fakes::CloudCall&) {
        return fakes::CloudAnswer().Set("JSONDATA", "[]").Set("RESULT", true);
    });
    constexpr int kServicos = 10;
    std::vector<std::unique_ptr<Instalacao>> instalacoes;
    std::vector<std::unique_ptr<Servico>> servicos;
    for (int i = 0; i < kServicos; ++i) instalacoes.push_back(std::make_unique<Instalacao>(nuvem.Port()));
    for (const auto& instalacao : instalacoes) {
        servicos.push_back(std::make_unique<Servico>(*instalacao));
        ASSERT_TRUE(servicos.back()->Iniciou());
    }
    // After the first tick, ticks every second: a few of them show the service goes on.
    for (const auto& instalacao : instalacoes)
        EXPECT_TRUE(Aguarda([&] { return Conta(instalacao->Log(), "BrelixRegistro.TimerExecucaoTimer;") >= 5; }, 120s))
            << instalacao->Log();
    for (const auto& servico : servicos) EXPECT_EQ(servico->Para(), 0);
    for (const auto& instalacao : instalacoes) {
        const std::string log = instalacao->Log();
        EXPECT_TRUE(PrimeiroTickComFases(log)) << log;
        EXPECT_EQ(log.find("connection shutdown"), std::string::npos) << log;
        EXPECT_EQ(log.find("-Erro = "), std::string::npos) << log;
    }
}

TEST(RegistroFimAFim, ACloudAnsweringWithDeeplyNestedJsonCostsAnAttemptAndTheServiceGoesOn) {
    // 100,000 levels: first as the event result, then as a parameter's value.
    const std::string aninhado = std::string(100000, '[') + std::string(100000, ']');
    fakes::FakeCloud nuvem(kUsuario, kSenha);
    nuvem.On("TDataServerMethods.EventosOne", "PostTelefone", [&nuvem, &aninhado](const fakes::CloudCall&) {
        fakes::CloudAnswer resposta;
        if (nuvem.Calls().size() == 1) {
            resposta.eventResult = aninhado;
        } else {
            resposta.rawBody = R"({"PARAMS":[{"ObjectType":"toParam", "Direction":"odOUT", "Encoded":"false", )"
                               R"("ValueType":"ovString", "JSONDATA":)" + aninhado +
                               R"(}], "RESULT":[{"MESSAGE":"OK",  "RESULT":"OK"}]})";
        }
        return resposta.Set("RESULT", true);
    });
    Instalacao instalacao(nuvem.Port());
    PreparaDados(instalacao);
    {
        Servico servico(instalacao);
        ASSERT_TRUE(servico.Iniciou());
        EXPECT_TRUE(Aguarda([&] {
            const std::string log = instalacao.Log();
            const auto segunda = log.find("-Tentativa: 2;");
            return segunda != std::string::npos && log.find("DataTarefa.ExecutaAgendamentoRegistro;", segunda) != std::string::npos;
        })) << instalacao.Log();
        EXPECT_EQ(servico.Para(), 0);
    }

    const std::string log = instalacao.Log();
    EXPECT_EQ(Ocorrencias(log, "=Erro: Resposta do servidor em formato inesperado (JSON com mais de 128 níveis)"), 2)
        << log;
    EXPECT_GE(nuvem.Calls().size(), 2u);
    EXPECT_EQ(instalacao.Le(kTipos), kTiposIniciais);
    EXPECT_EQ(instalacao.Le("SELECT 'pendentes', COUNT(*) FROM TAREFA_AGENDAMENTO WHERE EXECUCAO IS NULL"),
              (std::map<std::string, int>{{"pendentes", 1}}));
    EXPECT_EQ(instalacao.Le("SELECT 'tentativas', COUNT(*) FROM TAREFA_AGENDAMENTO_EXECUCAO"),
              (std::map<std::string, int>{{"tentativas", static_cast<int>(nuvem.Calls().size())}}));
}
