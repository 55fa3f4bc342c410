/*
 * Checks SystemdUnitText, which renders a ServiceUnit as a systemd unit file, and
 * InstallSystemdUnit and UninstallSystemdUnit, which write or remove that file and call systemctl.
 * The SystemdFolder fixture points the unit folder and the systemctl program at a temporary folder
 * through two environment variables. It replaces systemctl with a shell script that appends its
 * arguments to a calls file and exits with a chosen code, so each test reads back the exact
 * commands in order. One test runs systemd-analyze on a rendered unit.
 */
#include "platform/SystemdUnit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "ScopedEnv.h"
#include "TempFolder.h"

using namespace platform;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// The last field, 120, comes out as TimeoutStopSec=120s in the unit text.
const ServiceUnit kUnit{"BrelixRegistro", "Brelix - Registro de dados", "/opt/brelix/Exec/BrelixSvcRegistro", 120};

// A unit folder and a systemctl stand-in that records each call as one line.
class SystemdFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(units);
        // Starts each test with a systemctl that succeeds.
        UseSystemctl("0");
    }
    void UseSystemctl(const std::string& exitCode) {
        // One line per call with all its arguments; the calls path is single-quoted in the script,
        // and exitCode becomes the script's exit status.
        WriteFile(systemctl, "#!/bin/sh\necho \"$@\" >> '" + calls.string() + "'\nexit " + exitCode + "\n");
        // Mode 0755 makes the script executable so it can run as systemctl.
        chmod(systemctl.c_str(), 0755);
    }
    void UseUnitFolder(const std::filesystem::path& folder) {
        unitFolder.reset();  // puts the previous value back first
        // The new value then lasts until the fixture ends or the next call.
        unitFolder = std::make_unique<ScopedEnv>("BRELIX_SYSTEMD_UNIT_DIR", folder.string());
    }
    std::filesystem::path UnitFile() const { return units / "BrelixRegistro.service"; }

    TempFolder temp;
    std::filesystem::path units = temp.path() / "units";
    std::filesystem::path systemctl = temp.path() / "systemctl";
    std::filesystem::path calls = temp.path() / "calls";
    // Members are initialized in declaration order, so the paths above exist before these
    // variables are set to them.
    std::unique_ptr<ScopedEnv> unitFolder = std::make_unique<ScopedEnv>("BRELIX_SYSTEMD_UNIT_DIR", units.string());
    std::unique_ptr<ScopedEnv> systemctlProgram = std::make_unique<ScopedEnv>("BRELIX_SYSTEMCTL", systemctl.string());
};

} // namespace

TEST(SystemdUnitText, StartsTheProgramAutomaticallyUnderItsDisplayName) {
    const std::string text = SystemdUnitText(kUnit);
    EXPECT_NE(text.find("\nDescription=Brelix - Registro de dados\n"), std::string::npos) << text;
    // The program path is written in double quotes.
    EXPECT_NE(text.find("\nExecStart=\"/opt/brelix/Exec/BrelixSvcRegistro\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Install]\nWantedBy=multi-user.target\n"), std::string::npos) << text;
}

TEST(SystemdUnitText, RestartsAFailedProgramAfterAPauseAndLetsAStopTakeTheServicesTime) {
    const std::string text = SystemdUnitText(kUnit);
    // The 60 s restart pause is not taken from kUnit; the stop timeout is its 120.
    for (const char* line : {"\nRestart=on-failure\n", "\nRestartSec=60s\n", "\nTimeoutStopSec=120s\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// systemd itself reads the unit: every setting known, every value valid.
TEST(SystemdUnitText, PassesSystemdsOwnCheck) {
    TempFolder temp;
    const auto unit = temp.path() / "BrelixRegistro.service";
    WriteFile(unit, SystemdUnitText({"BrelixRegistro", "Brelix - Registro de dados", "/bin/true", 120,
                                     {{"BRELIX_DRIVE_C", "/srv/unidade C"}, {"BRELIX_DRIVE_D", "/srv/50%"}}}));
    // 2>&1 sends systemd's diagnostics into the output read below, which must stay empty.
    const std::string command = "systemd-analyze verify '" + unit.string() + "' 2>&1";
    // The deleter closes the pipe if an assertion leaves early; release() before the explicit
    // pclose keeps it from being closed twice.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    EXPECT_EQ(pclose(pipe.release()), 0) << output;
    EXPECT_EQ(output, "");
}

TEST(SystemdUnitText, KeepsBlanksQuotesAndSpecifierCharactersOfThePathLiteral) {
    const std::string text = SystemdUnitText({"S", "100% $HOME", "/opt/a b/\"x\"/50%/$HOME\\e", 90});
    // In the description "%" and "$" are doubled.
    EXPECT_NE(text.find("\nDescription=100%% $$HOME\n"), std::string::npos) << text;
    // In ExecStart quotes and backslashes get a backslash, and "%" and "$" are doubled, so the
    // path stays literal.
    EXPECT_NE(text.find("\nExecStart=\"/opt/a b/\\\"x\\\"/50%%/$$HOME\\\\e\"\n"), std::string::npos) << text;
}

// The program sees each variable exactly as it was given: blanks, quotes, backslashes,
// "$" and "%" included.
TEST(SystemdUnitText, GivesTheProgramItsEnvironmentLiterally) {
    const std::string text = SystemdUnitText(
        {"S", "S", "/opt/s", 90, {{"BRELIX_DRIVE_C", "/srv/unidade C"}, {"BRELIX_DRIVE_D", "/a \"b\"/50%/$HOME\\e"}}});
    // A value with blanks is kept whole by quoting the whole assignment.
    EXPECT_NE(text.find("\nEnvironment=\"BRELIX_DRIVE_C=/srv/unidade C\"\n"), std::string::npos) << text;
    // Here "%" is doubled while "$" stays single, and quotes and backslashes get a backslash.
    EXPECT_NE(text.find("\nEnvironment=\"BRELIX_DRIVE_D=/a \\\"b\\\"/50%%/$HOME\\\\e\"\n"), std::string::npos)
        << text;
    // A unit with no variables gets no Environment line at all.
    EXPECT_EQ(SystemdUnitText(kUnit).find("Environment="), std::string::npos);
}

TEST_F(SystemdFolder, InstallWritesTheUnitThenReloadsAndEnablesIt) {
    std::string message;
    EXPECT_TRUE(InstallSystemdUnit(kUnit, message)) << message;
    EXPECT_EQ(ReadFile(UnitFile()), SystemdUnitText(kUnit));
    // Reload comes before enable, and the unit is named with its .service suffix.
    EXPECT_EQ(ReadFile(calls), "daemon-reload\nenable BrelixRegistro.service\n");
}

TEST_F(SystemdFolder, InstallWithoutSystemctlKeepsTheUnitAndSaysItIsNotEnabled) {
    // Points systemctl at a path no code here creates; the unit file is still written.
    ScopedEnv missing("BRELIX_SYSTEMCTL", (temp.path() / "missing").string());
    std::string message;
    EXPECT_FALSE(InstallSystemdUnit(kUnit, message));
    EXPECT_TRUE(std::filesystem::exists(UnitFile()));
    EXPECT_NE(message.find("systemctl is not available"), std::string::npos) << message;
    EXPECT_NE(message.find("not enabled"), std::string::npos) << message;
}

TEST_F(SystemdFolder, InstallReportsAFailingSystemctlWithItsExitCode) {
    UseSystemctl("3");
    std::string message;
    EXPECT_FALSE(InstallSystemdUnit(kUnit, message));
    // The message names the failing command and the script's exit code.
    EXPECT_NE(message.find("daemon-reload\" failed with exit code 3"), std::string::npos) << message;
}

TEST_F(SystemdFolder, InstallIntoAMissingFolderFails) {
    UseUnitFolder(temp.path() / "none");
    std::string message;
    EXPECT_FALSE(InstallSystemdUnit(kUnit, message));
    EXPECT_NE(message.find("could not be written"), std::string::npos) << message;
    // A failed write stops the install before any systemctl call.
    EXPECT_FALSE(std::filesystem::exists(calls));
}

TEST_F(SystemdFolder, UninstallDisablesRemovesAndReloads) {
    std::string message;
    ASSERT_TRUE(InstallSystemdUnit(kUnit, message)) << message;
    // Removed so that only the uninstall's calls are read back.
    std::filesystem::remove(calls);
    EXPECT_TRUE(UninstallSystemdUnit("BrelixRegistro", message)) << message;
    EXPECT_FALSE(std::filesystem::exists(UnitFile()));
    // Disable comes before the file is removed, and the reload after.
    EXPECT_EQ(ReadFile(calls), "disable BrelixRegistro.service\ndaemon-reload\n");
}

TEST_F(SystemdFolder, UninstallOfAServiceNotInstalledFailsWithoutCallingSystemctl) {
    std::string message;
    EXPECT_FALSE(UninstallSystemdUnit("BrelixRegistro", message));
    EXPECT_NE(message.find("not installed"), std::string::npos) << message;
    // A missing unit file is reported before any systemctl call.
    EXPECT_FALSE(std::filesystem::exists(calls));
}
