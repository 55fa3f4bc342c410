#pragma once
// Whole files read and written in one call, for documents the modules keep or hand on.
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// Whether a link at the path itself is followed to the file it names.
enum class FinalLink { Follow, Refuse };

// The file's bytes, read without ever waiting on the file. Raises std::runtime_error
// (with the cause) when it cannot be read, is no regular file of a disk's file system (a
// pipe, a device, a folder, a kernel interface such as /proc/kmsg: "não é um arquivo
// comum") or holds more than maxBytes, before reading more than that; with
// FinalLink::Refuse also when the path is a link.
std::string ReadWholeFile(const std::string& path, std::size_t maxBytes, FinalLink link = FinalLink::Follow);

// Who may read a file the modules write; it has that mode from the moment it exists,
// before any byte is in it.
enum class FileAccess {
    Everyone,       // 0644: what holds nothing of the customers (a logo, a program)
    OwnerAndGroup,  // 0640, the logs' mode: customer and fiscal data
    OwnerOnly,      // 0600: keys
};

// The permission bits of `access`.
unsigned ModeOf(FileAccess access);

// Writes the file through a new file in the same folder that is renamed over it: a
// reader never meets half a file, and a write that fails leaves the old file (or none).
// The folder must exist. Raises std::runtime_error with the cause.
void WriteWholeFile(const std::string& path, std::string_view bytes, FileAccess access = FileAccess::Everyone);

// Writes a file that replaces none: under stem + extension, or, while a file has that
// name, under stem + "-2" + extension, "-3" and so on. A file met there that holds the
// same bytes is taken as this one: the same content received again is kept once. Whole
// or absent, as above. The path it took; raises std::runtime_error with the cause.
std::string WriteNewFile(const std::string& stem, const std::string& extension, std::string_view bytes,
                         FileAccess access);

// Copies the file `source` to `target`, a path where no file may be: the copy is written
// under a temporary name in the target's folder and takes the target's name only when
// complete and only while nothing is there, so an interrupted copy never leaves half a
// file under that name. It has the mode of `access` from the start. Raises
// std::runtime_error with the cause (a target that exists: "File exists").
void CopyFileNew(const std::string& source, const std::string& target, FileAccess access);

// Moves the file `from` to `to` (over a file there) where a rename cannot, between two file
// systems: its bytes go into a new file that takes the name only once whole, and then the
// owner, group and mode of `from` as TakeOwnerAndMode gives them, before `from` is removed.
// Raises std::runtime_error with the cause; `from` stays then.
void MoveFileAcrossFileSystems(const std::string& from, const std::string& to);

// The mode of every folder the modules make: customer data lies in them, and no other
// account may look in, whatever the mode the files inside have for a moment.
inline constexpr unsigned kFolderMode = 0750;

// Makes the folder and its missing parents, each with kFolderMode whatever the process's
// umask (folders already there keep theirs). As std::filesystem::create_directories: true
// when it made the folder itself, false when it was there or on failure, with `error` set.
bool CreateFolders(const std::string& path, std::error_code& error);

// What a file could not take of another's owner and group (TakeOwnerAndMode).
struct OwnerNotKept {
    std::string cause;          // why the owner or the group stayed ours; empty when both were taken
    bool setIdDropped = false;  // a set-user or set-group bit was left out for it
};

// Gives the file at `path` (itself, never a link's target) the owner, group and permission
// bits of the file `model`, so that it is run by the accounts that one was run by. Only
// root gives a file to another account, and an owner to a group of its own: what cannot be
// given stays as it is, and then the set-user bit (with another owner) or the set-group bit
// (with another group) is left out, as it would run the file as an account it never
// belonged to. Raises std::runtime_error with the cause when a file cannot be read or its
// mode set.
OwnerNotKept TakeOwnerAndMode(const std::string& path, const std::string& model);

// Gives a file that could not be made with its mode (what an archiver or libzip wrote) the
// mode of `access`. Raises std::runtime_error with the cause.
void SetFileAccess(const std::string& path, FileAccess access);

} // namespace platform
