#pragma once
// A file written without a name (or under a temporary one) in its final folder, that takes
// its final name only when every byte is written, so a crash or a failed write never
// leaves a half-written file under the final name (and never spoils the file it replaces).
#include <cstddef>
#include <string>

#include "platform/FileIO.h"

namespace platform {

class FileReplacement {
public:
    // Creates the new file in the target's folder, readable by its owner only until it
    // gets the given permission bits; throws std::runtime_error (with the path and the
    // reason) when it cannot be created.
    explicit FileReplacement(std::string path, unsigned mode = 0644);
    // The same, with the mode of `access`.
    FileReplacement(std::string path, FileAccess access);
    // Drops the new file unless Commit succeeded.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Gives the new file this owner and group (a no-op when they are ours already); a
    // failure is kept for Commit, so that a file whose owner cannot be kept is not replaced.
    void SetOwner(unsigned uid, unsigned gid);
    // Appends bytes; false when the write fails (the failure is kept for Commit).
    bool Write(const void* data, std::size_t size);
    // Gives the new file the final path, over the file there (renamed over it from a
    // temporary name); throws std::runtime_error with the reason when a write, the close
    // or the naming failed.
    void Commit();
    // The same, but the file gets its final path only while no file is there; a file
    // that is there stays as it was and the failure says so.
    void CommitNew();
    // CommitNew under `path` in place of the one given at creation; false, the new file
    // left uncommitted for another name, when a file has that path.
    bool CommitNewAs(const std::string& path);

    const std::string& Path() const { return path_; }

private:
    // Closes the new file; false (error_ set) when a write or the close failed.
    bool Close();
    // Links the unnamed file under `name`; false (error_ set) when a write or the link failed.
    bool NameUnnamed(const std::string& name);
    // Links the unnamed file under a free temporary name beside the path; raises when it cannot.
    void NameTemporary();
    // Closes the file that has its final name; raises, and takes the name away, when that fails.
    void CommitNamed();

    std::string path_;
    std::string temporary_;  // empty while the new file has no name
    int fd_ = -1;
    int error_ = 0;  // errno of the first failed write
    bool committed_ = false;
};

} // namespace platform
