#pragma once
// Path texts inside the program are native ("/" separated). The suite's own texts and
// the paths stored in its databases are Windows texts; NativePath turns them into ours.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr char PathDelim = '/';

// "\" becomes "/"; a drive letter "X:" maps to the folder named by the environment
// variable BRELIX_DRIVE_X when it is set, else to "/" ("C:\Brelix\a" -> "/Brelix/a").
std::string NativePath(std::string_view windowsText);
// The drive mappings set in this process's environment, as (variable, folder) pairs in
// the order of the letters, folders made absolute against the working folder: what an
// installed service needs to see the same paths as the command that installed it.
std::vector<std::pair<std::string, std::string>> DriveMappings();

std::string IncludeTrailingPathDelimiter(std::string path);
std::string ExcludeTrailingPathDelimiter(std::string path);

// The running executable, as it was named when the program started (a program file
// replaced meanwhile does not change it); tests may set another one (empty text: the
// real one again).
std::string ExecutablePath();
void SetExecutablePath(std::string path);
// Folder of the executable with a trailing delimiter, and its file name.
std::string ExecutableFolder();
std::string ExecutableName();

} // namespace platform
