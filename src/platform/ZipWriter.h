#pragma once
// A zip archive written in one go from files on disk: each file is read and deflated while
// the archive is written, so no file is held in memory whole.
#include "platform/FileIO.h"
#include "platform/OwnFolders.h"

#include <memory>
#include <string>

struct zip;

namespace platform {

class ZipWriter {
public:
    // Starts the archive at `archive`, to have the mode of `access`; an existing file there
    // is replaced only when Close succeeds. Raises std::runtime_error with the cause.
    ZipWriter(const std::string& archive, FileAccess access);
    // Without a successful Close, nothing is written and a file at `archive` stays as it was.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The file, deflated, under entryName (UTF-8). It is read at Close. Raises
    // std::runtime_error.
    void AddFile(const std::string& entryName, const std::string& file);
    // Writes the archive in a folder of its own beside `archive` that only this process's
    // account may enter, and renames it over `archive` when complete, with its mode. Raises
    // std::runtime_error with the cause; then nothing is left of it.
    void Close();

private:
    std::string archive_;
    PrivateFolder folder_;  // where libzip writes the archive
    FileAccess access_;
    zip* zip_ = nullptr;
};

} // namespace platform
