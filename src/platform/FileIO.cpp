#include "platform/FileIO.h"

#include "platform/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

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
    // Room for the whole file at once: growing step by step would hold it twice.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error) bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxBytes)));
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (bytes.size() + static_cast<std::size_t>(in.gcount()) > maxBytes)
            throw std::runtime_error("Arquivo maior que o permitido (" + std::to_string(maxBytes) + " bytes): " + path);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) throw Failure("Falha ao ler o arquivo", path, errno);
    return bytes;
}

void CopyFileNew(const std::string& source, const std::string& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw Failure("Não foi possível ler o arquivo", source, errno);
    std::error_code error;
    const auto permissions = std::filesystem::status(source, error).permissions();
    FileReplacement copy(target, error ? 0644 : static_cast<unsigned>(permissions) & 07777);
    std::vector<char> buffer(1024 * 1024);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        copy.Write(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw Failure("Falha ao ler o arquivo", source, errno);
    copy.CommitNew();
}

void WriteWholeFile(const std::string& path, std::string_view bytes, bool ownerOnly) {
    FileReplacement file(path, ownerOnly ? 0600 : 0644);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

} // namespace platform
