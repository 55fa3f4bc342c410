#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace platform {
namespace {

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + " (" + std::strerror(error) + ")");
}

// The folder of `path`, for the unnamed file: "." for a bare name.
std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// An unnamed file is named through its descriptor's entry under /proc.
bool CanNameUnnamedFiles() {
    static const bool can = access("/proc/self/fd", F_OK) == 0;
    return can;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

} // namespace

FileReplacement::FileReplacement(std::string path, unsigned mode) : path_(std::move(path)) {
    // An unnamed file in the target's folder: it gets a name only when complete, costs no
    // rename when no file is there yet, and leaves nothing behind when abandoned. A file
    // system without unnamed files gets a named temporary file instead.
    if (CanNameUnnamedFiles()) fd_ = open(FolderOf(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        temporary_ = path_ + ".XXXXXX";
        fd_ = mkstemp(temporary_.data());
        if (fd_ < 0) throw Failure("Não foi possível criar o arquivo", path_, errno);
    }
    if (fchmod(fd_, mode & 07777) != 0) error_ = errno;
}

FileReplacement::FileReplacement(std::string path, FileAccess access) : FileReplacement(std::move(path), ModeOf(access)) {}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_.empty()) std::remove(temporary_.c_str());
}

void FileReplacement::SetOwner(unsigned uid, unsigned gid) {
    if (error_ != 0 || (uid == geteuid() && gid == getegid())) return;
    if (fchown(fd_, uid, gid) != 0) error_ = errno;
}

bool FileReplacement::Write(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; error_ == 0 && done < size;) {
        const ssize_t n = write(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error_ = n < 0 ? errno : EIO;
        else done += static_cast<std::size_t>(n);
    }
    return error_ == 0;
}

bool FileReplacement::Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close(fd) != 0 && error_ == 0) error_ = errno;
    return error_ == 0;
}

bool FileReplacement::NameUnnamed(const std::string& name) {
    if (error_ == 0 && linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        error_ = errno;
    return error_ == 0;
}

void FileReplacement::NameTemporary() {
    static std::atomic<unsigned> counter{0};
    const std::string stem = path_ + "." + std::to_string(getpid()) + ".";
    for (;;) {
        error_ = 0;
        const std::string name = stem + std::to_string(counter++);
        if (NameUnnamed(name)) {
            temporary_ = name;
            return;
        }
        if (error_ != EEXIST) throw Failure("Não foi possível gravar o arquivo", path_, error_);
    }
}

void FileReplacement::Commit() {
    if (temporary_.empty()) {
        if (NameUnnamed(path_)) return CommitNamed();
        if (error_ != EEXIST) throw Failure("Não foi possível gravar o arquivo", path_, error_);
        // A file is there: the new one takes a temporary name to be renamed over it.
        NameTemporary();
    }
    if (Close() && std::rename(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_ != 0) throw Failure("Não foi possível gravar o arquivo", path_, error_);
    committed_ = true;
}

void FileReplacement::CommitNew() {
    if (!CommitNewAs(path_)) throw Failure("Não foi possível gravar o arquivo", path_, EEXIST);
}

bool FileReplacement::CommitNewAs(const std::string& path) {
    if (temporary_.empty()) {
        if (!NameUnnamed(path)) {
            if (error_ != EEXIST) throw Failure("Não foi possível gravar o arquivo", path, error_);
            error_ = 0;
            return false;
        }
        path_ = path;
        CommitNamed();
        return true;
    }
    // A second name for the complete file: link() refuses a path that exists.
    if (fd_ >= 0) Close();
    if (error_ == 0 && link(temporary_.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        error_ = errno;
    }
    if (error_ != 0) throw Failure("Não foi possível gravar o arquivo", path, error_);
    path_ = path;
    std::remove(temporary_.c_str());
    committed_ = true;
    return true;
}

void FileReplacement::CommitNamed() {
    // The file has its final name already; a close that fails takes it away again.
    if (!Close()) {
        std::remove(path_.c_str());
        throw Failure("Não foi possível gravar o arquivo", path_, error_);
    }
    committed_ = true;
}

} // namespace platform
