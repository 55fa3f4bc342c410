// Lines per second that the daily log takes, each line opened, written and closed (on
// disk when the call returns).
#include "foundation/uAuxVCL.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The program's folder for the run: a fresh temporary folder, removed at the end.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brelix-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        platform::SetExecutablePath((path_ / "BrelixSvcRegistro").string());
    }
    ~BenchFolder() {
        platform::SetExecutablePath("");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path path_;
};

void StepLine(benchmark::State& state) {
    for (auto _ : state) AdicionaLog("-Prepara: Configuração padrão;");
    state.SetItemsProcessed(state.iterations());
}

void EntryLine(benchmark::State& state) {
    for (auto _ : state) AdicionaLog("DataTarefa.VerificaTarefasRegistro:");
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(StepLine);
BENCHMARK(EntryLine);
BENCHMARK(StepLine)->Threads(4)->UseRealTime();

int main(int argc, char** argv) {
    BenchFolder folder;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
