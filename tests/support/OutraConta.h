#pragma once
// Another local account at work beside the service: from its start to Encerra, a process
// running as `nobody` walks the given folders over and over and tries to read every file
// it meets there, as a curious user would while a backup is written. Needs root (to
// become nobody); Disponivel() says whether it can run here. ExecutaComo runs a program
// as any account.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

class OutraConta {
public:
    static constexpr uid_t kNobody = 65534;

    static bool Disponivel() { return geteuid() == 0; }

    // What the account did: how many times it went through the folders, and every file
    // of which it read at least one byte.
    struct Resultado {
        long voltas = 0;
        std::set<std::string> lidos;
    };

    explicit OutraConta(std::vector<std::filesystem::path> pastas) {
        int controle[2], resultado[2];
        if (pipe2(controle, O_CLOEXEC) != 0 || pipe2(resultado, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(controle[1]);
            close(resultado[0]);
            Observa(pastas, controle[0], resultado[1]);
        }
        close(controle[0]);
        close(resultado[1]);
        controle_ = controle[1];
        resultado_ = resultado[0];
    }
    ~OutraConta() {
        if (pid_ > 0) Encerra();
    }
    OutraConta(const OutraConta&) = delete;
    OutraConta& operator=(const OutraConta&) = delete;

    // Ends the account's round after the one it is in, and what it did.
    Resultado Encerra() {
        close(controle_);
        std::string texto;
        char bloco[4096];
        for (ssize_t lido; (lido = read(resultado_, bloco, sizeof bloco)) != 0;) {
            if (lido < 0 && errno == EINTR) continue;
            if (lido < 0) break;
            texto.append(bloco, static_cast<std::size_t>(lido));
        }
        close(resultado_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        Resultado r;
        std::size_t inicio = 0;
        for (std::size_t fim; (fim = texto.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
            const std::string linha = texto.substr(inicio, fim - inicio);
            if (inicio == 0) r.voltas = std::stol(linha);
            else r.lidos.insert(linha);
        }
        return r;
    }

private:
    [[noreturn]] static void Observa(const std::vector<std::filesystem::path>& pastas, int controle, int saida) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
        std::set<std::string> lidos;
        long voltas = 0;
        pollfd fim{controle, POLLIN, 0};
        while (poll(&fim, 1, 0) == 0) {
            for (const auto& pasta : pastas) {
                std::error_code erro;
                for (std::filesystem::recursive_directory_iterator it(
                         pasta, std::filesystem::directory_options::skip_permission_denied, erro), ultimo;
                     !erro && it != ultimo; it.increment(erro)) {
                    const int fd = open(it->path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                    if (fd < 0) continue;
                    char byte;
                    struct stat estado {};
                    if (fstat(fd, &estado) == 0 && S_ISREG(estado.st_mode) && read(fd, &byte, 1) == 1)
                        lidos.insert(it->path().string());
                    close(fd);
                }
            }
            ++voltas;
        }
        std::string texto = std::to_string(voltas) + "\n";
        for (const auto& lido : lidos) texto += lido + "\n";
        for (std::size_t feito = 0; feito < texto.size();) {
            const ssize_t n = write(saida, texto.data() + feito, texto.size() - feito);
            if (n <= 0) _exit(1);
            feito += static_cast<std::size_t>(n);
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int controle_ = -1;
    int resultado_ = -1;
};

// An account of this machine by its ids: the kernel runs a process as any of them, named
// in the account files or not.
struct Conta {
    uid_t usuario;
    gid_t grupo;
    std::vector<gid_t> outrosGrupos;
};

// What a program started as an account did: its exit status (126 when it could not be
// started, as a shell says; 128 + the signal that ended it) and what it wrote.
struct ExecucaoComo {
    int status = -1;
    std::string saida;
};

// Starts the program as the account and waits for it. Needs root, as OutraConta.
inline ExecucaoComo ExecutaComo(const Conta& conta, const std::string& programa,
                                const std::vector<std::string>& argumentos) {
    std::vector<std::string> textos{programa};
    textos.insert(textos.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (auto& texto : textos) argv.push_back(texto.data());
    argv.push_back(nullptr);
    int saida[2];
    if (pipe2(saida, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {  // only calls safe after a fork in a program with threads, up to the exec
        if (dup2(saida[1], STDOUT_FILENO) < 0 || setgroups(conta.outrosGrupos.size(), conta.outrosGrupos.data()) != 0 ||
            setgid(conta.grupo) != 0 || setuid(conta.usuario) != 0)
            _exit(125);
        execv(programa.c_str(), argv.data());
        _exit(126);
    }
    close(saida[1]);
    ExecucaoComo execucao;
    char bloco[4096];
    for (ssize_t lido; (lido = read(saida[0], bloco, sizeof bloco)) != 0;) {
        if (lido < 0 && errno == EINTR) continue;
        if (lido < 0) break;
        execucao.saida.append(bloco, static_cast<std::size_t>(lido));
    }
    close(saida[0]);
    int estado = 0;
    if (pid > 0 && waitpid(pid, &estado, 0) == pid)
        execucao.status = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    return execucao;
}

} // namespace testsupport
