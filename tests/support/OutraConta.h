#pragma once
// Another local account at work beside the service: from its start to Encerra, a process
// running as `nobody` walks the given folders over and over and tries to read every file
// it meets there, as a curious user would while a backup is written. Needs root (to
// become nobody); Disponivel() says whether it can run here.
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

} // namespace testsupport
