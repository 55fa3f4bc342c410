#include "platform/FileReplacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + " (" + std::strerror(error) + ")");
}

} // namespace

FileReplacement::FileReplacement(std::string path, unsigned mode) : path_(std::move(path)) {
    temporary_ = path_ + ".XXXXXX";
    fd_ = mkstemp(temporary_.data());
    if (fd_ < 0) throw Failure("Não foi possível criar o arquivo", path_, errno);
    if (fchmod(fd_, mode & 07777) != 0) error_ = errno;
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) std::remove(temporary_.c_str());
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

void FileReplacement::Commit() {
    if (Close() && std::rename(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_ != 0) throw Failure("Não foi possível gravar o arquivo", path_, error_);
    committed_ = true;
}

void FileReplacement::CommitNew() {
    // A second name for the complete file: link() refuses a path that exists.
    if (Close() && link(temporary_.c_str(), path_.c_str()) != 0) error_ = errno;
    if (error_ != 0) throw Failure("Não foi possível gravar o arquivo", path_, error_);
    std::remove(temporary_.c_str());
    committed_ = true;
}

} // namespace platform
