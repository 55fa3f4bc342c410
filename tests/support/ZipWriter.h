#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A zip written entry by entry, so that tests can give entries any name; a name ending
// in "/" is a folder entry.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries);

// The entries of a zip as libzip reads them, in the archive's order: name and bytes.
// Empty (with a test failure) when the file is no readable zip.
std::vector<std::pair<std::string, std::string>> ReadZip(const std::filesystem::path& file);

} // namespace testsupport
