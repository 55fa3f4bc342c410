// The real program, started as systemd would start it, on a temporary installation.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "ScopedEnv.h"
#include "TempFolder.h"
#include "TestDatabase.h"
#include "foundation/uAuxVCL.h"
#include "platform/IniFile.h"
#include "service/UnitPrincipal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts the program with its arguments; waits for its end when asked.
class Programa {
public:
    Programa(const fs::path& executavel, std::vector<std::string> argumentos) {
        std::vector<char*> argv{const_cast<char*>(executavel.c_str())};
        for (auto& argumento : argumentos_ = std::move(argumentos)) argv.push_back(argumento.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, executavel.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    }
    ~Programa() {
        if (pid_ > 0 && !terminou_) {
            kill(pid_, SIGKILL);
            Espera();
        }
    }
    bool Iniciou() const { return pid_ > 0; }
    void Sinal(int sinal) const { kill(pid_, sinal); }
    bool Vivo() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) return true;
        terminou_ = true;
        status_ = status;
        return false;
    }
    // The exit code, or -1 for a program ended by a signal.
    int Espera() {
        if (!terminou_) {
            waitpid(pid_, &status_, 0);
            terminou_ = true;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    std::vector<std::string> argumentos_;
    pid_t pid_ = 0;
    bool terminou_ = false;
    int status_ = 0;
};

fs::path Copia(const fs::path& pasta) {
    const fs::path destino = pasta / "BrelixSvcRegistro";
    fs::copy_file(BRELIX_SERVICE_PROGRAM, destino, fs::copy_options::overwrite_existing);
    return destino;
}

// Polls the daily log until it holds the line (the program writes it asynchronously).
bool Aguarda(const testsupport::TestInstallation& instalacao, const std::string& linha) {
    for (auto fim = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < fim;
         std::this_thread::sleep_for(20ms))
        if (instalacao.LogText().find(linha) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(BrelixSvcRegistro, RunsUntilSigtermAndTakesPauseAndContinueOnTheWay) {
    testsupport::TestInstallation instalacao;
    {
        platform::IniFile ini(instalacao.ConfigIni().string());
        ini.WriteString("LOG", "LogAtivo", "1");
        ini.UpdateFile();
    }
    Programa servico(Copia(instalacao.ExecFolder()), {});
    ASSERT_TRUE(servico.Iniciou());
    ASSERT_TRUE(Aguarda(instalacao, "BrelixRegistro.ServiceStart;")) << instalacao.LogText();
    std::string log = instalacao.LogText();
    for (const char* linha : {"-LogAtivo = Sim;", "-Nome = BrelixSvcRegistro;", "-BrelixRegistro.PreparaDadosArquivo = OK;",
                              "-BrelixRegistro.DadosEquipamentoExecucao = OK;"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
    EXPECT_EQ(log.find("-Erro"), std::string::npos) << log;

    // Unhandled, any of these signals would end the program; SIGHUP is ignored.
    servico.Sinal(SIGUSR1);
    servico.Sinal(SIGUSR2);
    servico.Sinal(SIGHUP);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(servico.Vivo());

    servico.Sinal(SIGTERM);
    EXPECT_EQ(servico.Espera(), 0);
    log = instalacao.LogText();
    for (const char* linha : {"BrelixRegistro.ServiceStop:", "-ServiceStop = Sim;", "BrelixRegistro.ServiceStop;"})
        EXPECT_NE(log.find(linha), std::string::npos) << linha << "\n" << log;
}

// A start whose connect waits on a database server that takes the connection and never
// answers: the stop is taken at once and honoured as soon as that connect gives up.
TEST(BrelixSvcRegistro, ASigtermDuringAStartWaitingForADatabaseServerEndsItInTime) {
    const int escuta = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(escuta, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(listen(escuta, 16), 0);  // the system completes the handshakes; nobody answers
    ASSERT_EQ(getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho), 0);
    testsupport::TestInstallation instalacao;
    {
        platform::IniFile ini(instalacao.ConfigIni().string());
        ini.WriteString("DADOS", "Database", "127.0.0.1/" + std::to_string(ntohs(endereco.sin_port)) + ":/srv/DADOS.FDB");
        ini.UpdateFile();
    }
    Programa servico(Copia(instalacao.ExecFolder()), {});
    ASSERT_TRUE(Aguarda(instalacao, "-FNome = DADOS;")) << instalacao.LogText();
    std::this_thread::sleep_for(500ms);
    const auto inicio = std::chrono::steady_clock::now();
    servico.Sinal(SIGTERM);
    bool terminou = false;
    while (!(terminou = !servico.Vivo()) && std::chrono::steady_clock::now() - inicio < 60s)
        std::this_thread::sleep_for(50ms);
    close(escuta);
    ASSERT_TRUE(terminou) << instalacao.LogText();
    EXPECT_EQ(servico.Espera(), 0);
    // The two connects to DADOS give up after their time-out each.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 45s);
    EXPECT_NE(instalacao.LogText().find("-Erro = "), std::string::npos) << instalacao.LogText();
}

// An update copies a new program file over the running one: the log goes on in the same
// daily file, never in one named after the deleted file.
TEST(BrelixSvcRegistro, LogLinesStayInTheDailyLogAfterTheProgramFileIsReplaced) {
    testsupport::TestInstallation instalacao;
    {
        platform::IniFile ini(instalacao.ConfigIni().string());
        ini.WriteString("LOG", "LogAtivo", "1");
        ini.UpdateFile();
    }
    const fs::path programa = Copia(instalacao.ExecFolder());
    Programa servico(programa, {});
    ASSERT_TRUE(Aguarda(instalacao, "BrelixRegistro.ServiceStart;")) << instalacao.LogText();
    const fs::path novo = programa.string() + ".new";
    fs::copy_file(BRELIX_SERVICE_PROGRAM, novo);
    fs::rename(novo, programa);
    servico.Sinal(SIGTERM);
    EXPECT_EQ(servico.Espera(), 0);
    EXPECT_NE(instalacao.LogText().find("BrelixRegistro.ServiceStop;"), std::string::npos) << instalacao.LogText();
    std::vector<std::string> arquivos;
    for (const auto& arquivo : fs::directory_iterator(instalacao.ExecFolder() / "Log"))
        arquivos.push_back(arquivo.path().filename().string());
    EXPECT_EQ(arquivos, std::vector<std::string>{instalacao.LogFile().filename().string()});
}

TEST(BrelixSvcRegistro, SigintStopsItToo) {
    testsupport::TestInstallation instalacao;
    Programa servico(Copia(instalacao.ExecFolder()), {});
    ASSERT_TRUE(Aguarda(instalacao, "BrelixRegistro.ServiceStart;")) << instalacao.LogText();
    servico.Sinal(SIGINT);
    EXPECT_EQ(servico.Espera(), 0);
    EXPECT_NE(instalacao.LogText().find("BrelixRegistro.ServiceStop;"), std::string::npos);
}

TEST(BrelixSvcRegistro, InstallAndUninstallManageTheSystemdUnit) {
    testsupport::TempFolder pasta;
    const fs::path unidades = pasta.path() / "units";
    fs::create_directories(unidades);
    const fs::path chamadas = pasta.path() / "chamadas";
    const fs::path systemctl = pasta.path() / "systemctl";
    testsupport::WriteFile(systemctl, "#!/bin/sh\necho \"$@\" >> '" + chamadas.string() + "'\n");
    chmod(systemctl.c_str(), 0755);
    testsupport::ScopedEnv pastaUnidades("BRELIX_SYSTEMD_UNIT_DIR", unidades.string());
    testsupport::ScopedEnv programa("BRELIX_SYSTEMCTL", systemctl.string());
    // The drive mappings of the installing shell go into the unit, a relative folder
    // made absolute: the installed service finds the same databases.
    const fs::path unidadeC = pasta.path() / "unidade C";
    testsupport::ScopedEnv driveC("BRELIX_DRIVE_C", unidadeC.string());
    testsupport::ScopedEnv driveD("BRELIX_DRIVE_D", "dados/D");
    const fs::path executavel = Copia(pasta.path());
    const fs::path unidade = unidades / "BrelixRegistro.service";
    // A Config.ini an administrator's account keeps, with a password set by hand.
    const fs::path config = pasta.path() / "Config.ini";
    testsupport::WriteFile(config, "[CREDENCIAIS]\r\nSenhaBanco=minha\r\n");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(config.c_str(), 4321, 4322), 0);
    }

    EXPECT_EQ(Programa(executavel, {"--install"}).Espera(), 0);
    const std::string texto = testsupport::ReadFile(unidade);
    EXPECT_NE(texto.find("\nDescription=Brelix - Registro de dados\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nExecStart=\"" + executavel.string() + "\"\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nWantedBy=multi-user.target\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nEnvironment=\"BRELIX_DRIVE_C=" + unidadeC.string() + "\"\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("\nEnvironment=\"BRELIX_DRIVE_D=" + (fs::current_path() / "dados/D").string() + "\"\n"),
              std::string::npos)
        << texto;
    // systemd waits for a stop longer than the service waits for a running tick.
    EXPECT_NE(texto.find("\nTimeoutStopSec=" + std::to_string(UnitPrincipal::kTempoParadaUnidade.count()) + "s\n"),
              std::string::npos)
        << texto;
    EXPECT_GT(UnitPrincipal::kTempoParadaUnidade, UnitPrincipal::kEsperaParada);
    EXPECT_EQ(testsupport::ReadFile(chamadas), "daemon-reload\nenable BrelixRegistro.service\n");

    // Config.ini now holds the installed credentials it lacked, is still its owner's and
    // readable by that owner only.
    const platform::IniFile ini(config.string());
    for (const auto& [chave, valor] : CredenciaisPadrao())
        EXPECT_EQ(ini.ReadString("CREDENCIAIS", chave, ""), chave == "SenhaBanco" ? "minha" : valor) << chave;
    EXPECT_EQ(fs::status(config).permissions(), fs::perms(0600));
    struct stat info{};
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
    }

    EXPECT_EQ(Programa(executavel, {"--uninstall"}).Espera(), 0);
    EXPECT_FALSE(fs::exists(unidade));
    EXPECT_EQ(Programa(executavel, {"--uninstall"}).Espera(), 1);  // nothing left to remove
    EXPECT_EQ(Programa(executavel, {"--desconhecido"}).Espera(), 2);
}
