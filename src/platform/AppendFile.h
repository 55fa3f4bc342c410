#pragma once
// Appending to a file, one call per record, for logs that must be on disk as soon as
// the call returns.
#include <string>
#include <string_view>

namespace platform {

// Opens the file for appending (created when missing, readable by its owner and group
// only: logs hold phone numbers and message texts; its folder must exist), writes
// the bytes with a single write, so that lines of other processes appending to the same
// file never interleave with them, and closes it. The record is whole or absent: a write
// that takes only part of it (a full disk) is cut off the file again. False when any
// step fails.
bool AppendToFile(const std::string& path, std::string_view bytes);

} // namespace platform
