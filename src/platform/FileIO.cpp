#include "platform/FileIO.h"

#include "platform/FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace platform {
namespace {

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + " (" + std::strerror(error) + ")");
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
    FileReplacement file(path, ownerOnly ? 0600 : 0644);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace platform
