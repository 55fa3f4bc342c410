/*
 * Writes and removes the service's systemd unit. SystemdUnitText renders the unit, with the
 * description, executable and environment escaped for systemd's parser. InstallSystemdUnit writes
 * that text to a temporary file, renames it over the unit file, then runs systemctl daemon-reload
 * and enable. UninstallSystemdUnit disables the service, removes the file and reloads. Each step
 * appends its outcome to the caller's message, and the systemctl program and unit folder can be
 * changed through environment variables.
 */
#include "platform/SystemdUnit.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Environment.h"
#include "platform/Process.h"

namespace platform {
namespace {

// systemd expands "%" specifiers and "$" variables in these settings.
std::string EscapeSpecifiers(const std::string& text) {
    std::string result;
    for (char c : text) {
        // Each "%" or "$" is doubled: "50% $X" becomes "50%% $$X".
        if (c == '%' || c == '$') result.push_back(c);
        result.push_back(c);
    }
    return result;
}

// One ExecStart word, quoted so that blanks and quotes in the path stay part of it.
std::string QuoteCommand(const std::string& path) {
    std::string result = "\"";
    // Specifiers are doubled before quoting, so "/opt/my app" becomes "\"/opt/my app\"" as a
    // single ExecStart word.
    for (char c : EscapeSpecifiers(path)) {
        if (c == '"' || c == '\\') result.push_back('\\');
        result.push_back(c);
    }
    return result + "\"";
}

// One Environment= assignment, quoted whole so that blanks stay inside the value; systemd
// takes "$" literally here, and "%" specifiers, quotes and backslashes are escaped.
std::string QuoteAssignment(const std::string& name, const std::string& value) {
    std::string result = "\"";
    // Name and value are quoted together: name A, value "b c" gives "\"A=b c\"".
    for (char c : name + "=" + value) {
        if (c == '%') result.push_back('%');
        if (c == '"' || c == '\\') result.push_back('\\');
        result.push_back(c);
    }
    return result + "\"";
}

std::filesystem::path UnitFile(const std::string& name) {
    return std::filesystem::path(SystemdUnitFolder()) / (name + ".service");
}

bool Systemctl(const std::vector<std::string>& arguments, std::string& message) {
    // The command string built here only serves the messages; RunProcess gets the program and
    // arguments separately.
    const std::string program = EnvironmentVariable("BRELIX_SYSTEMCTL", "systemctl");
    std::string command = program;
    for (const auto& argument : arguments) command += " " + argument;
    const auto exitCode = RunProcess(program, arguments, "");
    // An empty result means the program could not be started at all.
    if (!exitCode) {
        message += "systemctl is not available (" + program + " could not be started): \"" + command +
                   "\" was not run.\n";
        return false;
    }
    if (*exitCode != 0) {
        message += "\"" + command + "\" failed with exit code " + std::to_string(*exitCode) + ".\n";
        return false;
    }
    return true;
}

} // namespace

std::string SystemdUnitFolder() { return EnvironmentVariable("BRELIX_SYSTEMD_UNIT_DIR", "/etc/systemd/system"); }

std::string SystemdUnitText(const ServiceUnit& unit) {
    std::string environment;
    for (const auto& [name, value] : unit.environment)
        environment += "Environment=" + QuoteAssignment(name, value) + "\n";
    return "[Unit]\n"
           "Description=" + EscapeSpecifiers(unit.description) + "\n"
           "After=network-online.target\n"
           "Wants=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" + QuoteCommand(unit.executable) + "\n" +
           environment +
           "Restart=on-failure\n"
           "RestartSec=" + std::to_string(kRestartDelaySeconds) + "s\n"
           "TimeoutStopSec=" + std::to_string(unit.stopTimeoutSeconds) + "s\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

bool InstallSystemdUnit(const ServiceUnit& unit, std::string& message) {
    const auto file = UnitFile(unit.name);
    // Writing to a ".tmp" file and renaming it means the unit file is either the old one or the
    // complete new one.
    const auto partial = std::filesystem::path(file.string() + ".tmp");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << SystemdUnitText(unit);
        out.close();
        std::error_code error;
        // The rename runs only when the stream reported no error; on any failure the temporary
        // file is removed.
        if (!out || (std::filesystem::rename(partial, file, error), error)) {
            std::filesystem::remove(partial, error);
            message = "The unit file " + file.string() + " could not be written.\n";
            return false;
        }
    }
    message = "Unit file written: " + file.string() + "\n";
    const std::string service = unit.name + ".service";
    // Short-circuiting skips enable when daemon-reload fails; the written unit file stays in
    // place.
    if (!Systemctl({"daemon-reload"}, message) || !Systemctl({"enable", service}, message)) {
        message += "The service " + unit.name + " is not enabled for automatic start.\n";
        return false;
    }
    message += "Service " + unit.name + " installed and enabled.\n";
    return true;
}

bool UninstallSystemdUnit(const std::string& name, std::string& message) {
    const auto file = UnitFile(name);
    std::error_code error;
    // A missing unit file ends the uninstall without running systemctl.
    if (!std::filesystem::exists(file, error)) {
        message = "The service " + name + " is not installed (no " + file.string() + ").\n";
        return false;
    }
    message.clear();
    // A failed disable does not stop the removal; it is kept in done and still makes the result
    // false.
    bool done = Systemctl({"disable", name + ".service"}, message);
    if (!std::filesystem::remove(file, error)) {
        message += "The unit file " + file.string() + " could not be removed.\n";
        return false;
    }
    message += "Unit file removed: " + file.string() + "\n";
    // The reload comes first in the expression so that it runs even when disable failed.
    done = Systemctl({"daemon-reload"}, message) && done;
    if (done) message += "Service " + name + " uninstalled.\n";
    return done;
}

} // namespace platform
