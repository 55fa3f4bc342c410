#pragma once
// The user's folders that the suite asks the Windows shell for. Both are returned
// without a trailing delimiter, or empty when the system reports none.
#include <string>

namespace platform {

// XDG_DOCUMENTS_DIR of the user's user-dirs.dirs ($XDG_CONFIG_HOME, else ~/.config),
// else ~/Documents when that folder exists. A documents entry that is the home folder
// itself means "not set" in the XDG convention and counts as none.
std::string DocumentsFolder();

// $HOME, else the home folder of the user's account.
std::string ProfileFolder();

} // namespace platform
