#include "platform/FileIO.h"

#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

std::runtime_error Failure(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + " (" + std::strerror(error) + ")");
}

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { close(fd_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    int fd_;
};

// The kernel's interfaces dressed as files: stat calls many of them empty regular files,
// yet a read may wait for ever (/proc/kmsg waits for kernel messages) or hand out what
// belongs in no document. No document the modules keep or hand on lies there.
bool KernelInterface(int fd) {
    struct statfs fileSystem {};
    if (fstatfs(fd, &fileSystem) != 0) return false;
    switch (static_cast<unsigned long>(fileSystem.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BINFMTFS_MAGIC:
    case BPF_FS_MAGIC: return true;
    default: return false;
    }
}

bool HoldsBytes(const std::string& path, std::string_view bytes) {
    try {
        return ReadWholeFile(path, bytes.size()) == bytes;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

unsigned ModeOf(FileAccess access) {
    switch (access) {
    case FileAccess::OwnerAndGroup: return 0640;
    case FileAccess::OwnerOnly: return 0600;
    case FileAccess::Everyone: break;
    }
    return 0644;
}

std::string ReadWholeFile(const std::string& path, std::size_t maxBytes, FinalLink link) {
    // Without waiting: a pipe or a device named in place of a document would hold the
    // open (a pipe without writer) or the read for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                          (link == FinalLink::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) throw Failure("Não foi possível ler o arquivo", path, errno);
    const OpenFile file(fd);
    struct stat status {};
    if (fstat(fd, &status) != 0) throw Failure("Não foi possível ler o arquivo", path, errno);
    if (!S_ISREG(status.st_mode) || KernelInterface(fd))
        throw std::runtime_error("Não foi possível ler o arquivo " + path + ": não é um arquivo comum");
    std::string bytes;
    // Room for the whole file at once: growing step by step would hold it twice.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(status.st_size), maxBytes)));
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw Failure("Falha ao ler o arquivo", path, errno);
        }
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
            throw std::runtime_error("Arquivo maior que o permitido (" + std::to_string(maxBytes) + " bytes): " + path);
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

namespace {

// Writes the bytes of the file `source` into `copy`.
void CopyBytes(const std::string& source, FileReplacement& copy) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw Failure("Não foi possível ler o arquivo", source, errno);
    std::vector<char> buffer(1024 * 1024);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        copy.Write(buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) throw Failure("Falha ao ler o arquivo", source, errno);
}

} // namespace

void CopyFileNew(const std::string& source, const std::string& target, FileAccess access) {
    FileReplacement copy(target, access);
    CopyBytes(source, copy);
    copy.CommitNew();
}

void MoveFileAcrossFileSystems(const std::string& from, const std::string& to) {
    {
        // The copy is the owner's alone until it has what the original had.
        FileReplacement copy(to, 0600);
        CopyBytes(from, copy);
        copy.Commit();
    }
    TakeOwnerAndMode(to, from);
    if (std::remove(from.c_str()) != 0) throw Failure("Não foi possível remover o arquivo", from, errno);
}

bool CreateFolders(const std::string& path, std::error_code& error) {
    error.clear();
    std::filesystem::path folder(path);
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing delimiter
    struct stat status {};
    if (stat(folder.c_str(), &status) == 0) {
        if (!S_ISDIR(status.st_mode)) error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    if (errno != ENOENT) {
        error.assign(errno, std::generic_category());
        return false;
    }
    if (const auto parent = folder.parent_path(); !parent.empty() && parent != folder) {
        CreateFolders(parent.string(), error);
        if (error) return false;
    }
    if (mkdir(folder.c_str(), kFolderMode) != 0) {
        if (errno != EEXIST || stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            error.assign(errno, std::generic_category());
        return false;  // or made meanwhile by another
    }
    // The umask may have taken bits away; the mode is set on the folder just made, never
    // through a link put in its place.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fchmod(fd, kFolderMode) != 0) error.assign(errno, std::generic_category());
    if (fd >= 0) close(fd);
    return !error;
}

void SetFileAccess(const std::string& path, FileAccess access) {
    if (chmod(path.c_str(), ModeOf(access)) != 0) throw Failure("Não foi possível definir o acesso ao arquivo", path, errno);
}

OwnerNotKept TakeOwnerAndMode(const std::string& path, const std::string& model) {
    struct stat from {};
    if (stat(model.c_str(), &from) != 0) throw Failure("Não foi possível ler o arquivo", model, errno);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw Failure("Não foi possível abrir o arquivo", path, errno);
    const OpenFile closer(fd);
    struct stat to {};
    if (fstat(fd, &to) != 0) throw Failure("Não foi possível ler o arquivo", path, errno);
    OwnerNotKept lost;
    if (to.st_uid != from.st_uid || to.st_gid != from.st_gid) {
        if (fchown(fd, from.st_uid, from.st_gid) == 0) {
            to.st_uid = from.st_uid;
            to.st_gid = from.st_gid;
        } else {
            lost.cause = std::strerror(errno);
            // The group alone, where this account belongs to it.
            constexpr auto ownerAsItIs = static_cast<uid_t>(-1);
            if (to.st_gid != from.st_gid && fchown(fd, ownerAsItIs, from.st_gid) == 0) to.st_gid = from.st_gid;
        }
    }
    // After the owner: a change of owner clears the set-user and set-group bits.
    mode_t mode = from.st_mode & 07777;
    if (to.st_uid != from.st_uid) mode &= ~S_ISUID;
    if (to.st_gid != from.st_gid) mode &= ~S_ISGID;
    lost.setIdDropped = mode != (from.st_mode & 07777);
    if (fchmod(fd, mode) != 0) throw Failure("Não foi possível definir o acesso ao arquivo", path, errno);
    return lost;
}

void WriteWholeFile(const std::string& path, std::string_view bytes, FileAccess access) {
    FileReplacement file(path, access);
    file.Write(bytes.data(), bytes.size());
    file.Commit();
}

std::string WriteNewFile(const std::string& stem, const std::string& extension, std::string_view bytes,
                         FileAccess access) {
    FileReplacement file(stem + extension, access);
    file.Write(bytes.data(), bytes.size());
    std::string path = stem + extension;
    for (int number = 2; !file.CommitNewAs(path); ++number) {
        if (HoldsBytes(path, bytes)) return path;
        path = stem + "-" + std::to_string(number) + extension;
    }
    return path;
}

} // namespace platform
