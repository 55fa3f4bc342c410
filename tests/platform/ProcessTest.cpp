#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ScopedEnv.h"
#include "TempFolder.h"
#include "UmaskDoEscopo.h"

using namespace platform;

namespace {

bool Listed(int pid, const std::string& name) {
    for (const auto& process : RunningProcesses())
        if (process.pid == pid) return std::find(process.names.begin(), process.names.end(), name) != process.names.end();
    return false;
}

// RunningProcesses reads /proc, which shows a started program a moment after exec.
bool ListedSoon(int pid, const std::string& name) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (Listed(pid, name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

TEST(Process, ExitCodeOfANormalEndAndOfASignal) {
    EXPECT_EQ(RunProcess("sh", {"-c", "exit 3"}, {}), 3);
    EXPECT_EQ(RunProcess("sh", {"-c", "kill -TERM $$"}, {}), 128 + SIGTERM);
}

TEST(Process, NothingWhenTheProgramOrItsFolderIsMissing) {
    testsupport::TempFolder temp;
    EXPECT_EQ(RunProcess("no-such-program-here", {}, {}), std::nullopt);
    EXPECT_EQ(RunProcess((temp.path() / "missing").string(), {}, {}), std::nullopt);
    EXPECT_EQ(RunProcess("true", {}, (temp.path() / "missing").string()), std::nullopt);
    EXPECT_EQ(StartProcess("no-such-program-here", {}, {}), std::nullopt);
}

TEST(Process, ChildInheritsNeitherOurDescriptorsNorOurBlockedSignals) {
    testsupport::TempFolder temp;
    const int leaked = open((temp.path() / "open-file").c_str(), O_CREAT | O_WRONLY, 0600);  // no CLOEXEC
    ASSERT_GE(leaked, 3);
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);

    EXPECT_EQ(RunProcess("sh", {"-c", "test -e /proc/$$/fd/" + std::to_string(leaked)}, {}), 1);
    // A SIGTERM reaches the child and ends it.
    EXPECT_EQ(RunProcess("sh", {"-c", "kill -TERM $$; exit 0"}, {}), 128 + SIGTERM);

    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(leaked);
}

TEST(Process, OutputOfBothStreamsIsCapturedWithTheAddedEnvironment) {
    const testsupport::ScopedEnv idioma("LC_ALL", "pt_BR.UTF-8");
    const auto saida = RunProcessOutput("sh", {"-c", "echo \"saida $LC_ALL $BRELIX_TESTE\"; echo erro >&2; exit 4"},
                                        {"LC_ALL=C", "BRELIX_TESTE=um valor"});
    ASSERT_TRUE(saida);
    EXPECT_EQ(saida->exitCode, 4);
    EXPECT_EQ(saida->output, "saida C um valor\nerro\n");
    EXPECT_EQ(RunProcessOutput("no-such-program-here", {}), std::nullopt);

    // A program that writes without end is read to its end; only the first part is kept.
    const auto muito = RunProcessOutput("sh", {"-c", "head -c 1000000 /dev/zero"});
    ASSERT_TRUE(muito);
    EXPECT_EQ(muito->exitCode, 0);
    EXPECT_EQ(muito->output.size(), kMaxCapturedOutput);
}

TEST(Process, AProgramWritesItsFilesForItsOwnerAndGroupWhateverOurUmask) {
    // An archiver writing a backup's volumes: other accounts never read them.
    for (const auto& [nossa, dela] : {std::pair{0000, "0027"}, {0022, "0027"}, {0077, "0077"}}) {
        const testsupport::UmaskDoEscopo umask(static_cast<mode_t>(nossa));
        testsupport::TempFolder temp;
        const auto arquivo = temp.path() / "volume.z01";
        EXPECT_EQ(RunProcess("touch", {arquivo.string()}, {}), 0);
        EXPECT_EQ(std::filesystem::status(arquivo).permissions() & std::filesystem::perms::others_all,
                  std::filesystem::perms::none)
            << nossa;
        const auto saida = RunProcessOutput("sh", {"-c", "umask"});
        ASSERT_TRUE(saida);
        EXPECT_EQ(saida->output, std::string(dela) + "\n") << nossa;
    }
}

TEST(Process, StartedProgramIsListedUnderItsFileNameAndUnderItsWindowsName) {
    testsupport::TempFolder temp;
    const auto program = temp.path() / "Prog Name.exe";
    std::filesystem::copy_file(ResolveProgram("sleep"), program);

    const auto pid = StartProcess(program.string(), {"30"}, temp.path().string());
    ASSERT_TRUE(pid);
    EXPECT_TRUE(ListedSoon(*pid, "Prog Name.exe"));
    kill(*pid, SIGKILL);

    // A Windows program under an emulator shows its own path as first argument.
    const auto emulated = StartProcess("bash", {"-c", R"(exec -a 'C:\Suite\Doravel.exe' sleep 30)"}, {});
    ASSERT_TRUE(emulated);
    EXPECT_TRUE(ListedSoon(*emulated, "Doravel.exe"));
    kill(*emulated, SIGKILL);
}

TEST(Process, ResolveProgramLooksBareNamesUpOnThePath) {
    const std::string sh = ResolveProgram("sh");
    ASSERT_FALSE(sh.empty());
    EXPECT_EQ(std::filesystem::path(sh).filename(), "sh");
    EXPECT_TRUE(std::filesystem::path(sh).is_absolute());
    EXPECT_EQ(ResolveProgram("no-such-program-here"), "");
    EXPECT_TRUE(std::filesystem::path(ResolveProgram("./relative/prog")).is_absolute());
}

TEST(Process, TerminateProcessAsksTheProgramToEnd) {
    const auto pid = StartProcess("sleep", {"30"}, {});
    ASSERT_TRUE(pid);
    ASSERT_TRUE(ListedSoon(*pid, "sleep"));
    EXPECT_TRUE(TerminateProcess(*pid));
    bool gone = false;
    for (int attempt = 0; attempt < 500 && !gone; ++attempt) {
        gone = !Listed(*pid, "sleep");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    EXPECT_FALSE(TerminateProcess(0));
}

TEST(Process, ServicesAreStoppedAndRestartedThroughSystemctlWithoutWaiting) {
    testsupport::TempFolder temp;
    const auto calls = temp.path() / "calls";
    const auto systemctl = temp.path() / "systemctl";
    testsupport::WriteFile(systemctl, "#!/bin/sh\necho \"$@\" >> '" + calls.string() + "'\n[ \"$3\" != Falha ]\n");
    std::filesystem::permissions(systemctl, std::filesystem::perms::owner_all);
    testsupport::ScopedEnv program("BRELIX_SYSTEMCTL", systemctl.string());

    EXPECT_TRUE(StopService("BrelixArquivo"));
    EXPECT_TRUE(RestartService("BrelixRegistro"));
    EXPECT_FALSE(RestartService("Falha"));
    EXPECT_EQ(testsupport::ReadFile(calls),
              "stop --no-block BrelixArquivo\nrestart --no-block BrelixRegistro\nrestart --no-block Falha\n");

    testsupport::ScopedEnv missing("BRELIX_SYSTEMCTL", (temp.path() / "missing").string());
    EXPECT_FALSE(StopService("BrelixArquivo"));
}
