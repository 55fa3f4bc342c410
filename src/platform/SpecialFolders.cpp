/*
 * Finds the user's home and documents folders. ProfileFolder reads HOME and falls back to the home
 * folder of the account's password entry. DocumentsFolder takes that home, reads the last
 * XDG_DOCUMENTS_DIR line of user-dirs.dirs under the config folder, and falls back to a Documents
 * folder under home only when that exists.
 */
#include "platform/SpecialFolders.h"

#include "platform/Environment.h"
#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace platform {
namespace {

// The documents entry of user-dirs.dirs, "$HOME" expanded; empty when not set.
std::string XdgDocumentsEntry(const std::string& home) {
    std::string config = EnvironmentVariable("XDG_CONFIG_HOME");
    if (config.empty()) {
        if (home.empty()) return "";
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    std::string entry, line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // Leading blanks and tabs are skipped; blank lines, comments and other keys never match
        // the key.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // Only a leading "$HOME" is replaced: with home "/home/a", "$HOME/Docs" gives
        // "/home/a/Docs".
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        entry = value;  // the last assignment wins, as in the shell
    }
    return entry;
}

} // namespace

std::string DocumentsFolder() {
    const std::string home = ProfileFolder();
    std::string documents = ExcludeTrailingPathDelimiter(XdgDocumentsEntry(home));
    // An entry equal to the home folder counts as not set, so the Documents fallback is tried.
    if (!documents.empty() && documents != home) return documents;
    if (home.empty()) return "";
    std::error_code error;
    documents = home + "/Documents";
    // The error_code overload keeps is_directory from throwing; a failed check yields empty.
    return std::filesystem::is_directory(documents, error) ? documents : "";
}

std::string ProfileFolder() {
    std::string home = EnvironmentVariable("HOME");
    if (home.empty()) {
        if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) home = account->pw_dir;
    }
    return ExcludeTrailingPathDelimiter(home);
}

} // namespace platform
