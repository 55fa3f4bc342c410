#pragma once
// The user's desktop: whether there is one, and opening an address in its browser.
#include <string>

namespace platform {

// A graphical session this process can reach (DISPLAY or WAYLAND_DISPLAY is set).
bool DesktopSessionAvailable();

// Hands the address to xdg-open (taken from PATH) as one argument, without waiting for
// the browser; whether xdg-open could be started.
bool OpenAddress(const std::string& address);

} // namespace platform
