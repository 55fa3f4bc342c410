#include "platform/OwnFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace platform {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr const char* kOpenToOthers = "outras contas podem gravar nela";

std::runtime_error Refused(const std::string& folder, const std::string& why) {
    return std::runtime_error("Pasta " + folder + " recusada: " + why);
}

// Why a folder with this status is not this account's alone to change; empty when it is.
std::string Standing(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return "é um link";
    if (!S_ISDIR(status.st_mode)) return "não é uma pasta";
    if (status.st_uid != geteuid()) return "é de outra conta";
    if (status.st_mode & kOthersWrite) return kOpenToOthers;
    return {};
}

std::string WithoutTrailingDelimiter(const std::string& path) {
    const std::filesystem::path folder(path);
    return (folder.has_filename() ? folder : folder.parent_path()).string();
}

} // namespace

std::string NotOwnFolder(const std::string& path) {
    struct stat status {};
    if (lstat(WithoutTrailingDelimiter(path).c_str(), &status) != 0) return std::strerror(errno);
    return Standing(status);
}

bool MakeOwnFolder(const std::string& path, FinalLink link) {
    const std::string folder = WithoutTrailingDelimiter(path);
    std::error_code error;
    CreateFolders(folder, error);
    if (error && error != std::errc::not_a_directory) throw Refused(folder, error.message());
    // What is checked and closed is the folder opened, never another put in its place.
    const int fd =
        open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == FinalLink::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        const std::string cause = std::strerror(errno);
        const std::string why = errno == ELOOP || errno == ENOTDIR ? NotOwnFolder(folder) : cause;
        throw Refused(folder, why.empty() ? cause : why);
    }
    struct stat status {};
    std::string why = fstat(fd, &status) == 0 ? Standing(status) : std::strerror(errno);
    bool closed = false;
    if (why == kOpenToOthers) {
        closed = fchmod(fd, kFolderMode) == 0;
        why = closed ? "" : std::strerror(errno);
    }
    close(fd);
    if (!why.empty()) throw Refused(folder, why);
    return closed;
}

PrivateFolder::PrivateFolder(std::string target) : target_(std::move(target)), folder_(target_ + ".XXXXXX") {
    if (!mkdtemp(folder_.data())) {
        const int error = errno;
        folder_.clear();
        throw std::runtime_error("Não foi possível criar uma pasta ao lado de " + target_ + " (" + std::strerror(error) +
                                 ")");
    }
    file_ = folder_ + "/" + std::filesystem::path(target_).filename().string();
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

void PrivateFolder::MoveIntoPlace(bool replace) {
    int moved = replace ? std::rename(file_.c_str(), target_.c_str())
                        : renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    // A file system that cannot rename without replacing: link() refuses a name that is taken.
    if (moved != 0 && errno == EINVAL && !replace && (moved = link(file_.c_str(), target_.c_str())) == 0)
        std::remove(file_.c_str());
    if (moved != 0)
        throw std::runtime_error("Não foi possível gravar o arquivo " + target_ + " (" + std::strerror(errno) + ")");
    rmdir(folder_.c_str());
    folder_.clear();
}

} // namespace platform
