#include "platform/AppendFile.h"

#include "platform/FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool AppendToFile(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ModeOf(FileAccess::OwnerAndGroup));  // the logs' mode
    if (fd < 0) return false;
    ssize_t written;
    do {
        written = write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    const bool whole = written == static_cast<ssize_t>(bytes.size());
    if (!whole && written > 0) {
        // A full disk (or a file-size limit) took only part of the record: the file goes
        // back to where it began, so the next record does not glue onto a torn one.
        const off_t end = lseek(fd, 0, SEEK_CUR);
        if (end >= written) (void)ftruncate(fd, end - written);
    }
    const bool closed = close(fd) == 0;
    return closed && whole;
}

} // namespace platform
