#pragma once
// Everything that appears in a folder while a test works, seen through inotify the moment
// it appears: its path, the mode it has then and whether it came by a rename (whole) or
// was created there. With `subpastas`, folders that appear are watched too, and what they
// already hold when the watch begins counts as created in them.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

namespace testsupport {

class ObservaPasta {
public:
    struct Visto {
        std::filesystem::path caminho;
        mode_t modo = 0;
        bool renomeado = false;  // moved in under its name, not created there
    };

    ObservaPasta(const std::filesystem::path& pasta, bool subpastas)
        : avisos_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), subpastas_(subpastas) {
        Observa(pasta);
        observador_ = std::thread([this] {
            alignas(inotify_event) char eventos[8192];
            for (pollfd p{avisos_, POLLIN, 0}; !fim_ || poll(&p, 1, 0) > 0;) {
                if (poll(&p, 1, 5) <= 0) continue;
                const ssize_t lidos = read(avisos_, eventos, sizeof eventos);
                for (ssize_t at = 0; at < lidos;) {
                    const auto* evento = reinterpret_cast<const inotify_event*>(eventos + at);
                    if (evento->len > 0 && pastas_.count(evento->wd))
                        Registra(pastas_.at(evento->wd) / evento->name, (evento->mask & IN_MOVED_TO) != 0);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + evento->len);
                }
            }
        });
    }
    ~ObservaPasta() {
        if (observador_.joinable()) Encerra();
    }
    ObservaPasta(const ObservaPasta&) = delete;
    ObservaPasta& operator=(const ObservaPasta&) = delete;

    // Stops watching once what happened so far is read; everything seen, in order.
    std::vector<Visto> Encerra() {
        fim_ = true;
        observador_.join();
        close(avisos_);
        return vistos_;
    }

private:
    void Observa(const std::filesystem::path& pasta) {
        const int wd = inotify_add_watch(avisos_, pasta.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd >= 0) pastas_[wd] = pasta;
    }
    void Registra(const std::filesystem::path& caminho, bool renomeado) {
        struct stat estado {};
        if (lstat(caminho.c_str(), &estado) != 0) return;  // gone again before it could be seen
        vistos_.push_back({caminho, estado.st_mode, renomeado});
        if (!subpastas_ || !S_ISDIR(estado.st_mode)) return;
        Observa(caminho);
        std::error_code erro;
        for (const auto& entrada : std::filesystem::directory_iterator(caminho, erro)) Registra(entrada.path(), false);
    }

    int avisos_;
    bool subpastas_;
    std::map<int, std::filesystem::path> pastas_;
    std::vector<Visto> vistos_;
    std::atomic<bool> fim_ = false;
    std::thread observador_;
};

} // namespace testsupport
