#pragma once
// Other programs: started with an argument vector (never through a shell), waited for
// or left running, listed from /proc, and services stopped through systemctl.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A program name without a "/" is looked up on PATH; `workingFolder` empty keeps ours.
// The child gets no descriptor of ours but its standard streams, an empty signal mask,
// default signal actions, and our umask with 027 added: what it writes (an archiver's
// volumes) is never readable by other accounts, not even while it is written.
// Runs the program to its end and returns its exit code (128 + signal number when a
// signal ended it); nothing when it could not be started.
std::optional<int> RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder);
// What a program wrote to its standard output and error (the first `kMaxCapturedOutput`
// bytes; the rest is read and dropped), and its exit code.
struct ProcessOutput {
    int exitCode = -1;
    std::string output;
};
inline constexpr std::size_t kMaxCapturedOutput = 64 * 1024;
// Runs the program to its end as RunProcess does, with `environment` ("NAME=value")
// added to ours, replacing variables of the same name; nothing when it could not start.
std::optional<ProcessOutput> RunProcessOutput(const std::string& program, const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& environment = {});
// Starts the program and returns at once with its process identifier; nothing when it
// could not be started.
std::optional<int> StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingFolder);

// The program's full path after the PATH lookup; empty when not found.
std::string ResolveProgram(const std::string& program);
// A regular file this process may run.
bool IsExecutableFile(const std::filesystem::path& file);

struct RunningProcess {
    int pid = 0;
    // Base names the process is known by: that of its executable file and that of its
    // first command-line argument (both "/" and "\" count as folder separators, so a
    // Windows program run under an emulator shows its own .exe name).
    std::vector<std::string> names;
};
std::vector<RunningProcess> RunningProcesses();

// Asks a process to end (SIGTERM); whether the signal was delivered.
bool TerminateProcess(int pid);

// Ask systemd to stop or restart the unit without waiting for it; whether the request
// was taken. systemctl is taken from PATH unless BRELIX_SYSTEMCTL names the program.
bool StopService(const std::string& service);
bool RestartService(const std::string& service);

} // namespace platform
