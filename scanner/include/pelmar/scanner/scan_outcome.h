// The result of a scanner operation: the exit code it maps to and, for failures, why, and the
// one line a user reads for it in either language.
#pragma once

#include <string>

#include "pelmar/scanner/scan_exit.h"

namespace pelmar::scanner {

struct ScanOutcome {
    ScanExit exit = ScanExit::Written;
    std::string detail;  // the reason in the system's or the driver's words; may be empty

    bool ok() const { return exit == ScanExit::Written; }
    static ScanOutcome success() { return {}; }
    static ScanOutcome failure(ScanExit e, std::string why = {}) { return {e, std::move(why)}; }
};

// The one line for a failure: "No scanner was found", "Scanner error: Document feeder
// jammed"...; empty for success.
std::string outcomeText(const ScanOutcome& outcome, bool english);

// The usage text (several lines).
std::string usageText(bool english);

}  // namespace pelmar::scanner
