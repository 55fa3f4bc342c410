#pragma once
// Path texts inside the program are native ("/" separated). The suite's own texts and
// the paths stored in its databases are Windows texts; NativePath turns them into ours.
#include <string>
#include <string_view>

namespace platform {

inline constexpr char PathDelim = '/';

// "\" becomes "/"; a drive letter "X:" maps to the folder named by the environment
// variable BRELIX_DRIVE_X when it is set, else to "/" ("C:\Brelix\a" -> "/Brelix/a").
std::string NativePath(std::string_view windowsText);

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
