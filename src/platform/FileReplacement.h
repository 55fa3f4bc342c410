#pragma once
// A file written under a temporary name beside its final path and renamed over it only
// when every byte is written, so a crash or a failed write never leaves a half-written
// file under the final name (and never spoils the file it replaces).
#include <cstddef>
#include <string>

namespace platform {

class FileReplacement {
public:
    // Creates the temporary file in the target's folder, readable by its owner only until
    // it gets the given permission bits; throws std::runtime_error (with the path and the
    // reason) when it cannot be created.
    explicit FileReplacement(std::string path, unsigned mode = 0644);
    // Removes the temporary file unless Commit succeeded.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Gives the new file this owner and group (a no-op when they are ours already); a
    // failure is kept for Commit, so that a file whose owner cannot be kept is not replaced.
    void SetOwner(unsigned uid, unsigned gid);
    // Appends bytes; false when the write fails (the failure is kept for Commit).
    bool Write(const void* data, std::size_t size);
    // Closes the temporary file and renames it over the final path; throws
    // std::runtime_error with the reason when a write, the close or the rename failed.
    void Commit();
    // The same, but the file gets its final path only while no file is there; a file
    // that is there stays as it was and the failure says so.
    void CommitNew();

    const std::string& Path() const { return path_; }

private:
    // Closes the temporary file; false (error_ set) when a write or the close failed.
    bool Close();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    int error_ = 0;  // errno of the first failed write
    bool committed_ = false;
};

} // namespace platform
