#include "platform/Paths.h"

#include "platform/Environment.h"

#include <cctype>
#include <filesystem>
#include <mutex>

namespace platform {
namespace {

std::mutex executableMutex;
std::string executableOverride;

std::string ReadExecutablePath() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

// Read once, when the program is loaded: the program file may be replaced while it runs
// (an update copies the new one over it), and from then on /proc/self/exe names the old
// file as "<path> (deleted)".
const std::string startupExecutable = ReadExecutablePath();

bool HasDriveLetter(std::string_view text) {
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

std::string DriveVariable(char letter) {
    return std::string("BRELIX_DRIVE_") + static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

} // namespace

std::vector<std::pair<std::string, std::string>> DriveMappings() {
    std::vector<std::pair<std::string, std::string>> mappings;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string variable = DriveVariable(letter);
        const std::string folder = EnvironmentVariable(variable.c_str());
        if (folder.empty()) continue;
        std::error_code error;
        const auto absolute = std::filesystem::absolute(folder, error);
        mappings.emplace_back(variable, error ? folder : absolute.lexically_normal().string());
    }
    return mappings;
}

std::string NativePath(std::string_view windowsText) {
    std::string result;
    if (HasDriveLetter(windowsText)) {
        result = EnvironmentVariable(DriveVariable(windowsText[0]).c_str());
        while (!result.empty() && result.back() == PathDelim) result.pop_back();
        windowsText.remove_prefix(2);
        if (windowsText.empty() || (windowsText.front() != '\\' && windowsText.front() != '/'))
            result.push_back(PathDelim);
    }
    for (char c : windowsText) result.push_back(c == '\\' ? PathDelim : c);
    return result;
}

std::string IncludeTrailingPathDelimiter(std::string path) {
    if (path.empty() || path.back() != PathDelim) path.push_back(PathDelim);
    return path;
}

std::string ExcludeTrailingPathDelimiter(std::string path) {
    while (path.size() > 1 && path.back() == PathDelim) path.pop_back();
    return path;
}

std::string ExecutablePath() {
    {
        std::lock_guard lock(executableMutex);
        if (!executableOverride.empty()) return executableOverride;
    }
    return startupExecutable;
}

void SetExecutablePath(std::string path) {
    std::lock_guard lock(executableMutex);
    executableOverride = std::move(path);
}

std::string ExecutableFolder() {
    return IncludeTrailingPathDelimiter(std::filesystem::path(ExecutablePath()).parent_path().string());
}

std::string ExecutableName() {
    return std::filesystem::path(ExecutablePath()).filename().string();
}

} // namespace platform
