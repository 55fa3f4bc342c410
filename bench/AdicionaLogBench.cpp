// Lines per second that the daily log takes, beside its floor measured in the same run: a
// plain open(O_APPEND)/write/close loop writing the same bytes, one open per line. Both
// have the line in the file when the call returns; ours masks each line first.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Comparison.h"
#include "foundation/uAux.h"
#include "foundation/uAuxVCL.h"
#include "platform/Paths.h"

namespace {

constexpr int kLinhas = 8000;
constexpr int kRodadas = 41;
constexpr int kThreads = 4;

namespace fs = std::filesystem;

// The program's folder for the run: a fresh temporary folder, removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "brelix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        platform::SetExecutablePath((path_ / "BrelixSvcRegistro").string());
    }
    ~BenchFolder() {
        platform::SetExecutablePath("");
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path LogFolder() const { return path_ / "Log"; }

private:
    fs::path path_;
};

// The day's log file (the only file of the folder besides the floor's).
fs::path DailyLog(const BenchFolder& folder, const fs::path& floorFile) {
    for (const auto& entry : fs::directory_iterator(folder.LogFolder()))
        if (entry.path() != floorFile) return entry.path();
    std::abort();
}

std::string LastLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto start = text.rfind("\r\n", text.size() - 3);
    return text.substr(start == std::string::npos ? 0 : start + 2);
}

void RawLoop(const std::string& file, const std::string& line, int lines) {
    for (int i = 0; i < lines; ++i) {
        const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
        close(fd);
    }
}

void OnThreads(int threads, const std::function<void()>& work) {
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) running.emplace_back(work);
    for (auto& thread : running) thread.join();
}

void Compare(const BenchFolder& folder, const std::string& label, const std::string& text, int threads) {
    const fs::path floorFile = folder.LogFolder() / "floor.log";
    AdicionaLog(text);
    const std::string line = LastLine(DailyLog(folder, floorFile));
    const int perThread = kLinhas / threads;
    const auto rounds = bench::Alternate(
        kRodadas,
        [&] { OnThreads(threads, [&] { for (int i = 0; i < perThread; ++i) AdicionaLog(text); }); },
        [&] { OnThreads(threads, [&] { RawLoop(floorFile.string(), line, perThread); }); },
        [&] {
            // Both start each round on an empty file.
            fs::remove(DailyLog(folder, floorFile));
            fs::remove(floorFile);
            AdicionaLog(text);
        });
    bench::PrintRates(label, rounds, perThread * threads, "lines/s");
}

} // namespace

int main() {
    // The service masks every line against the secrets it holds: a database password and
    // a cloud password at least.
    RegistraSegredo("QXmint47");
    RegistraSegredo("SenhaBench");
    BenchFolder folder;
    Compare(folder, "step line", "-Prepara: Configuração padrão;", 1);
    Compare(folder, "entry line, filled to 75 characters", "DataTarefa.VerificaTarefasRegistro:", 1);
    Compare(folder, "step lines from 4 threads at once", "-Prepara: Configuração padrão;", kThreads);
    return 0;
}
