#include "platform/Desktop.h"

#include "platform/Environment.h"
#include "platform/Process.h"

namespace platform {

bool DesktopSessionAvailable() {
    return !EnvironmentVariable("DISPLAY").empty() || !EnvironmentVariable("WAYLAND_DISPLAY").empty();
}

bool OpenAddress(const std::string& address) { return StartProcess("xdg-open", {address}, {}).has_value(); }

} // namespace platform
