#include "platform/Printing.h"

#include <filesystem>

#include "platform/Process.h"
#include "platform/Text.h"

namespace platform {

bool PrintProgramsAvailable() { return !ResolveProgram("lp").empty() && !ResolveProgram("lpstat").empty(); }

bool PrintSchedulerRunning() {
    // lpstat answers in the user's language; in the C locale its words can be read.
    const auto answer = RunProcessOutput("lpstat", {"-r"}, {"LC_ALL=C"});
    return answer && answer->output.find("scheduler is running") != std::string::npos;
}

std::string PrintFile(const std::string& file, const PrintJob& job) {
    std::vector<std::string> arguments;
    if (!job.printer.empty()) arguments.insert(arguments.end(), {"-d", job.printer});
    arguments.insert(arguments.end(), {"-n", std::to_string(job.copies < 1 ? 1 : job.copies)});
    if (!job.title.empty()) arguments.insert(arguments.end(), {"-t", job.title});
    if (job.pages != PageSet::All)
        arguments.insert(arguments.end(), {"-o", job.pages == PageSet::Odd ? "page-set=odd" : "page-set=even"});
    if (job.fitToPage) arguments.insert(arguments.end(), {"-o", "fit-to-page"});
    // An absolute path never reads as an option.
    arguments.push_back(std::filesystem::absolute(file).string());
    const auto answer = RunProcessOutput("lp", arguments);
    if (!answer) throw PrintError("o programa lp não pôde ser iniciado");
    const std::string output(Trim(answer->output));
    if (answer->exitCode != 0)
        throw PrintError(output.empty() ? "lp terminou com o código " + std::to_string(answer->exitCode) : output);
    return output;
}

} // namespace platform
