#pragma once
// Whole files read and written in one call, for documents the modules keep or hand on.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The file's bytes, read without ever waiting on the file. Raises std::runtime_error
// (with the cause) when it cannot be read, is no regular file of a disk's file system (a
// pipe, a device, a folder, a kernel interface such as /proc/kmsg: "não é um arquivo
// comum") or holds more than maxBytes, before reading more than that.
std::string ReadWholeFile(const std::string& path, std::size_t maxBytes);

// Writes the file through a new file in the same folder that is renamed over it: a
// reader never meets half a file, and a write that fails leaves the old file (or none).
// ownerOnly makes the file readable and writable by its owner only (mode 0600) from the
// moment it exists, before any byte is in it. The folder must exist. Raises
// std::runtime_error with the cause.
void WriteWholeFile(const std::string& path, std::string_view bytes, bool ownerOnly = false);

// Copies the file `source` to `target`, a path where no file may be: the copy is written
// under a temporary name in the target's folder and takes the target's name only when
// complete and only while nothing is there, so an interrupted copy never leaves half a
// file under that name. It keeps the source's permission bits. Raises
// std::runtime_error with the cause (a target that exists: "File exists").
void CopyFileNew(const std::string& source, const std::string& target);

} // namespace platform
