#pragma once
// Installing the program as a systemd service: the unit file and its enabling.
//
// The unit folder is /etc/systemd/system unless BRELIX_SYSTEMD_UNIT_DIR names another;
// systemctl is taken from PATH unless BRELIX_SYSTEMCTL names the program to run.
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ServiceUnit {
    std::string name;         // unit "<name>.service"
    std::string description;  // the service's display name
    std::string executable;   // full path, started without arguments
    int stopTimeoutSeconds;   // how long systemd lets a stop take before it kills the program
    // Variables the program gets, as given (no systemd expansion).
    std::vector<std::pair<std::string, std::string>> environment = {};
};

// A program that ends unexpectedly (a crash, an exit code other than 0) is started again
// after this pause, as a Windows service's recovery settings would, for as long as it
// keeps failing; a stop asked for is never undone.
inline constexpr int kRestartDelaySeconds = 60;

std::string SystemdUnitFolder();
std::string SystemdUnitText(const ServiceUnit& unit);

// Writes the unit, reloads systemd and enables the unit for automatic start. False when
// any step failed; `message` then says which, else what was done.
bool InstallSystemdUnit(const ServiceUnit& unit, std::string& message);
// Disables the unit, removes its file and reloads systemd.
bool UninstallSystemdUnit(const std::string& name, std::string& message);

} // namespace platform
