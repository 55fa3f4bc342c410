#include "platform/Process.h"

#include "platform/Environment.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// The child between fork and exec: only calls that are safe in a signal handler (no
// allocation, no lock), on what the parent made ready. Reports exec's errno on
// `reportFd` and ends when the program cannot be run there.
[[noreturn]] void RunChild(const char* path, char* const* argv, char* const* environment, const char* workingFolder,
                           int outputFd, int reportFd) {
    // The service keeps its control signals blocked for a dedicated thread and has its
    // own handlers; the program gets neither.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // What the program writes may be customer data (an archiver's volumes): for its
    // owner and group only, whatever umask the process that runs the service has.
    umask(umask(0) | 027);
    bool ready = workingFolder == nullptr || chdir(workingFolder) == 0;
    if (ready && outputFd >= 0) ready = dup2(outputFd, STDOUT_FILENO) >= 0 && dup2(outputFd, STDERR_FILENO) >= 0;
    // The report's descriptor as the one above the standard streams, closed by exec; no
    // other descriptor of ours goes with the program.
    if (ready) ready = dup2(reportFd, 3) == 3 && fcntl(3, F_SETFD, FD_CLOEXEC) == 0;
    if (ready) {
        closefrom(4);
        execve(path, argv, environment);
    }
    const int error = errno;
    (void)!write(ready ? 3 : reportFd, &error, sizeof error);
    _exit(127);
}

std::optional<pid_t> Spawn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder, int outputFd = -1, char* const* environment = environ) {
    // Resolved before the start: a relative path would otherwise be taken from the
    // child's working folder.
    const std::string path = ResolveProgram(program);
    if (path.empty()) return std::nullopt;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child says through this pipe why it could not run the program; exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
    // No signal handler of ours may run in the child before it has reset them.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // _Fork runs no fork handlers: the child touches nothing another thread may hold.
    const pid_t pid = _Fork();
    if (pid == 0)
        RunChild(path.c_str(), argv.data(), environment, workingFolder.empty() ? nullptr : workingFolder.c_str(),
                 outputFd, report[1]);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(report[1]);
    int childError = 0;
    ssize_t got = 0;
    if (pid > 0) {
        do {
            got = read(report[0], &childError, sizeof childError);
        } while (got < 0 && errno == EINTR);
    }
    close(report[0]);
    if (pid < 0) return std::nullopt;
    if (got > 0) {
        waitpid(pid, nullptr, 0);  // it ended without running the program
        return std::nullopt;
    }
    return pid;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool Systemctl(const std::vector<std::string>& arguments) {
    const auto exitCode = RunProcess(EnvironmentVariable("BRELIX_SYSTEMCTL", "systemctl"), arguments, {});
    return exitCode && *exitCode == 0;
}

std::string BaseName(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

bool IsExecutableFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && access(file.c_str(), X_OK) == 0;
}

std::string ResolveProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(program, error);
        return error ? std::string() : absolute.string();
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
        if (IsExecutableFile(candidate)) return std::filesystem::absolute(candidate).string();
    }
    return {};
}

std::optional<int> RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder) {
    const auto pid = Spawn(program, arguments, workingFolder);
    if (!pid) return std::nullopt;
    return WaitForExit(*pid);
}

std::optional<ProcessOutput> RunProcessOutput(const std::string& program, const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& environment) {
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& added) {
            return added.size() > name.size() && added.compare(0, name.size(), name) == 0 && added[name.size()] == '=';
        });
        if (!replaced) variables.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    const auto pid = Spawn(program, arguments, {}, pipeFds[1], envp.data());
    close(pipeFds[1]);
    ProcessOutput result;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::size_t keep = std::min(static_cast<std::size_t>(got), kMaxCapturedOutput - result.output.size());
        result.output.append(buffer, keep);
    }
    close(pipeFds[0]);
    if (!pid) return std::nullopt;
    result.exitCode = WaitForExit(*pid);
    return result;
}

std::optional<int> StartProcess(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingFolder) {
    const auto pid = Spawn(program, arguments, workingFolder);
    if (!pid) return std::nullopt;
    // Reaped in the background so that it leaves no zombie behind.
    std::thread([child = *pid] { WaitForExit(child); }).detach();
    return *pid;
}

std::vector<RunningProcess> RunningProcesses() {
    std::vector<RunningProcess> result;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pidText = entry.path().filename().string();
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos) continue;

        RunningProcess process;
        process.pid = std::atoi(pidText.c_str());
        std::error_code linkError;
        std::string executable = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
        if (!linkError) {
            constexpr std::string_view deleted = " (deleted)";
            if (executable.ends_with(deleted)) executable.resize(executable.size() - deleted.size());
            process.names.push_back(BaseName(executable));
        }
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string firstArgument;
        if (std::getline(cmdline, firstArgument, '\0') && !firstArgument.empty())
            process.names.push_back(BaseName(firstArgument));
        if (!process.names.empty()) result.push_back(std::move(process));
    }
    return result;
}

bool TerminateProcess(int pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

bool StopService(const std::string& service) { return Systemctl({"stop", "--no-block", service}); }

bool RestartService(const std::string& service) { return Systemctl({"restart", "--no-block", service}); }

} // namespace platform
