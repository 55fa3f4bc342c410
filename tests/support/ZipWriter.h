#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A zip written entry by entry, so that tests can give entries any name; a name ending
// in "/" is a folder entry.
void WriteZip(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace testsupport
