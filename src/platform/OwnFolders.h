#pragma once
// Folders no other account can steer: the service's working folders, which another
// account could otherwise fill with links or files of its own, and a private folder where
// a writer that cannot be given a mode makes its file out of everyone else's reach.
#include <string>

#include "platform/FileIO.h"

namespace platform {

// Why `path` is not a folder that only this process's account can change (a real folder,
// not a link, of this account, that no other account may write); empty when it is one.
// Nothing is made or changed.
std::string NotOwnFolder(const std::string& path);

// Makes `path` a folder that only this process's account can change. A missing folder is
// made as CreateFolders makes it; a folder of this account that others may write is
// closed to them (kFolderMode): true then. With FinalLink::Follow a link at the path
// itself leads to the folder checked (a place the installation chose). Raises
// std::runtime_error naming the folder and why when it is a link (FinalLink::Refuse), no
// folder, or another account's.
bool MakeOwnFolder(const std::string& path, FinalLink link);

// A folder of its own beside `target` (target + ".XXXXXX", 0700) for a writer that gives
// its file the mode the umask leaves (libzip, the database engine): no other account
// reaches the file while it is written, and it takes the target's name only once whole.
// The folder goes with whatever it still holds.
class PrivateFolder {
public:
    // Raises std::runtime_error with the cause.
    explicit PrivateFolder(std::string target);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Where the writer writes: the target's name inside the folder.
    const std::string& File() const { return file_; }
    // Gives the file its target's name: over a file there, or, with `replace` false, only
    // while nothing is there ("File exists"); the folder goes. Raises std::runtime_error
    // with the cause.
    void MoveIntoPlace(bool replace);

private:
    std::string target_;
    std::string folder_;
    std::string file_;
};

} // namespace platform
