#pragma once
// The user's Documents folder, for one scope, in a temporary home folder of its own
// (HOME and XDG_CONFIG_HOME point there; the previous values come back afterwards).
#include <filesystem>

#include "ScopedEnv.h"
#include "TempFolder.h"

namespace testsupport {

class PastaDocumentos {
public:
    PastaDocumentos() { std::filesystem::create_directories(path()); }
    std::filesystem::path path() const { return casa_.path() / "Documents"; }
    const std::filesystem::path& casa() const { return casa_.path(); }

private:
    TempFolder casa_;
    ScopedEnv home_{"HOME", casa_.path().string()};
    ScopedEnv xdg_{"XDG_CONFIG_HOME", (casa_.path() / ".config").string()};
};

} // namespace testsupport
