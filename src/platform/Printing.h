#pragma once
// Printing through the machine's CUPS scheduler, with its own programs (lpstat, lp)
// started with an argument vector.
#include <stdexcept>
#include <string>

namespace platform {

class PrintError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PageSet { All, Odd, Even };

struct PrintJob {
    std::string printer;  // empty: the scheduler's default destination
    int copies = 1;
    PageSet pages = PageSet::All;
    bool fitToPage = false;  // scale each page to the paper
    std::string title;       // the job's name in the queue
};

// Whether CUPS's client programs (lp, lpstat) are installed.
bool PrintProgramsAvailable();
// Whether a CUPS scheduler answers (lpstat -r).
bool PrintSchedulerRunning();

// Hands the file to the scheduler with lp; lp's answer ("request id is Fila-7 (1
// file(s))"). Raises PrintError with lp's own message when it refuses the job, or with
// the reason it could not be started.
std::string PrintFile(const std::string& file, const PrintJob& job);

} // namespace platform
