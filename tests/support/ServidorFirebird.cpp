#include "ServidorFirebird.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <firebird/Interface.h>

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Process.h"

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the Firebird installation our client library belongs to: Debian keeps
// programs, character sets and plugins apart, and the server takes only its
// configuration from its root folder.
fs::path PastaDaInstalacao(unsigned pasta) {
    return Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(pasta);
}

sockaddr_in Local(int porta) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(static_cast<uint16_t>(porta));
    return endereco;
}

// A port on 127.0.0.1 that nobody listens on at this moment.
int PortaLivre() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco = Local(0);
    socklen_t tamanho = sizeof endereco;
    const bool livre = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) == 0 &&
                       getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho) == 0;
    if (s >= 0) close(s);
    if (!livre) throw std::runtime_error("ServidorFirebird: no free port on 127.0.0.1");
    return ntohs(endereco.sin_port);
}

bool Atende(int porta) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in endereco = Local(porta);
    const bool atende = s >= 0 && connect(s, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0;
    if (s >= 0) close(s);
    return atende;
}

} // namespace

ServidorFirebird::ServidorFirebird(const std::string& senhaSysdba) : porta_(PortaLivre()) {
    const fs::path raiz = raiz_.path();
    fs::create_directory(raiz / "lock");
    // The character sets' configuration names their module under the root folder, and the
    // engine takes a module's symbols only when the name they were loaded under is its real
    // path: a copy, not a link.
    fs::create_directory(raiz / "intl");
    const char* const intl = "libfbintl.so";
    fs::copy_file(PastaDaInstalacao(Firebird::IConfigManager::DIR_INTL) / intl, raiz / "intl" / intl);
    const fs::path seguranca = raiz / "security3.fdb";
    WriteFile(raiz / "firebird.conf", "RemoteServicePort = " + std::to_string(porta_) +
                                          "\nRemoteBindAddress = 127.0.0.1\nSecurityDatabase = " +
                                          seguranca.string() + "\n");
    // A new security database holding SYSDBA alone, made by an embedded engine that reads
    // this root's configuration: the database is its own security database.
    std::string senha;
    for (const char c : senhaSysdba) senha += c == '\'' ? std::string("''") : std::string(1, c);
    const fs::path script = raiz / "seguranca.sql";
    WriteFile(script, "CREATE DATABASE '" + seguranca.string() + "' USER 'SYSDBA';\nCREATE USER SYSDBA PASSWORD '" +
                          senha + "' USING PLUGIN Srp;\nCOMMIT;\n");
    const auto feito = platform::RunProcessOutput("isql-fb", {"-q", "-b", "-i", script.string()}, Ambiente());
    fs::remove(script);
    if (!feito || feito->exitCode != 0 || !fs::exists(seguranca))
        throw std::runtime_error("ServidorFirebird: isql-fb did not make the security database: " +
                                 (feito ? feito->output : std::string("isql-fb not found")));
    Inicia();
    AguardaConexoes();
}

ServidorFirebird::~ServidorFirebird() { Encerra(); }

std::string ServidorFirebird::Banco(const fs::path& arquivo) const {
    return "127.0.0.1/" + std::to_string(porta_) + ":" + arquivo.string();
}

std::vector<std::string> ServidorFirebird::Ambiente() const {
    return {"FIREBIRD=" + raiz_.path().string(), "FIREBIRD_LOCK=" + (raiz_.path() / "lock").string()};
}

void ServidorFirebird::Inicia() {
    const fs::path raiz = raiz_.path();
    const std::string programa = (PastaDaInstalacao(Firebird::IConfigManager::DIR_SBIN) / "firebird").string();
    if (!platform::IsExecutableFile(programa))
        throw std::runtime_error("ServidorFirebird: no server program " + programa + " (package firebird3.0-server)");
    const std::string saida = (raiz / "saida.txt").string();
    std::vector<std::string> ambiente = Ambiente();
    for (char** variavel = environ; *variavel; ++variavel) {
        const std::string_view nome = std::string_view(*variavel).substr(0, std::string_view(*variavel).find('='));
        if (nome != "FIREBIRD" && nome != "FIREBIRD_LOCK") ambiente.emplace_back(*variavel);
    }
    std::vector<char*> envp;
    for (std::string& variavel : ambiente) envp.push_back(variavel.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(programa.c_str()), nullptr};

    const pid_t pai = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("ServidorFirebird: fork failed");
    if (pid_ > 0) return;
    // Between fork and exec only calls that are safe in a signal handler. A test process
    // that ends without its destructor takes the server with it; the server sets its own
    // signal handlers, and the stop's signal must not wait in a mask.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != pai) _exit(126);
    sigset_t nenhum;
    sigemptyset(&nenhum);
    sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    const int entrada = open("/dev/null", O_RDONLY);
    const int escrita = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (entrada < 0 || escrita < 0 || dup2(entrada, STDIN_FILENO) < 0 || dup2(escrita, STDOUT_FILENO) < 0 ||
        dup2(escrita, STDERR_FILENO) < 0 || chdir(raiz.c_str()) != 0)
        _exit(126);
    closefrom(3);
    execve(argv[0], argv, envp.data());
    _exit(127);
}

void ServidorFirebird::AguardaConexoes() {
    // The server is up within a second; much longer means it will not be.
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!Atende(porta_)) {
        int estado = 0;
        const bool terminou = waitpid(pid_, &estado, WNOHANG) == pid_;
        if (terminou || std::chrono::steady_clock::now() > limite) {
            if (terminou) pid_ = -1;
            Encerra();
            throw std::runtime_error("ServidorFirebird: " +
                                     std::string(terminou ? "the server ended (status " + std::to_string(estado) + ")"
                                                          : "the server took no connection within 10 s") +
                                     " on port " + std::to_string(porta_) + ": " +
                                     ReadFile(raiz_.path() / "saida.txt"));
        }
        std::this_thread::sleep_for(20ms);
    }
}

void ServidorFirebird::Encerra() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // It ends in a second or two; one that hangs is killed rather than the test held.
    for (auto limite = std::chrono::steady_clock::now() + 10s; waitpid(pid_, nullptr, WNOHANG) == 0;) {
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
}

} // namespace testsupport
