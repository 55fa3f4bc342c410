#include "platform/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + " (" + std::strerror(error) + ")");
}

// A name beside the target that no other writer of this process or another one uses.
std::string PartialName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw Failure("Falha ao gravar o arquivo", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

std::string ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("Não foi possível ler o arquivo", path, errno);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (bytes.size() + static_cast<std::size_t>(in.gcount()) > maxBytes)
            throw std::runtime_error("Arquivo maior que o permitido (" + std::to_string(maxBytes) + " bytes): " + path);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw Failure("Falha ao ler o arquivo", path, errno);
    return bytes;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, bool ownerOnly) {
    const std::string partial = PartialName(path);
    Descriptor fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666));
    if (fd.get() < 0) throw Failure("Não foi possível criar o arquivo", partial, errno);
    try {
        // The umask never widens a mode, but an existing default ACL could: say it again.
        if (ownerOnly && ::fchmod(fd.get(), 0600) != 0)
            throw Failure("Não foi possível proteger o arquivo", partial, errno);
        WriteAll(fd.get(), bytes, partial);
        if (::close(fd.release()) != 0) throw Failure("Falha ao gravar o arquivo", partial, errno);
        if (::rename(partial.c_str(), path.c_str()) != 0)
            throw Failure("Não foi possível gravar o arquivo", path, errno);
    } catch (...) {
        ::unlink(partial.c_str());
        throw;
    }
}

} // namespace platform
