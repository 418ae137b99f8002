// The result of a scanner operation: the exit code it maps to and, for failures, why (as facts
// the program words itself), and the one line a user reads for it in either language.
#pragma once

#include <string>

#include "pelmar/platform/status.h"
#include "pelmar/scanner/scan_exit.h"

namespace pelmar::scanner {

// Why a scan failed, beyond its exit code.
enum class ScanReason {
    none,                  // the exit code says it all
    driverStatus,          // saneStatus: jammed, no paper, cover open, I/O error, busy...
    file,                  // file: a file or folder of the installation
    anotherScan,           // another run holds the scan lock
    noInstallFolder,       // no installation folder is set
    installFolderMissing,  // subject: the folder
    notConnected,          // subject: the stored scanner's name
    noneChosen,            // several scanners and none chosen
    libraryNotStarted,     // the SANE library did not start
    driverNonsense,        // the driver reported sizes or data that cannot be (detail says which)
    noImage,               // the scan ended without a single row
    outOfMemory,
    noWindows,  // the window module could not be loaded (detail: the loader's words)
};

struct ScanOutcome {
    ScanExit exit = ScanExit::Written;
    ScanReason reason = ScanReason::none;
    std::string detail;  // in English, for traces: the system's, the driver's or our words
    int saneStatus = 0;
    FailureDetail file;
    std::string subject;

    bool ok() const { return exit == ScanExit::Written; }
    static ScanOutcome success() { return {}; }
    static ScanOutcome failure(ScanExit e, ScanReason why = ScanReason::none,
                               std::string subject = {});
    static ScanOutcome ofFile(ScanExit e, FailureDetail file);
    static ScanOutcome ofStatus(ScanExit e, const Status& failed);
    static ScanOutcome ofDriver(ScanExit e, int saneStatus, std::string detail);
    static ScanOutcome nonsense(std::string detail);
};

// The one line for a failure: "No scanner was found", "Scanner error: Document feeder
// jammed", "Ошибка сканера: в устройстве подачи застряла бумага"...; empty for success.
std::string outcomeText(const ScanOutcome& outcome, bool english);

// The usage text (several lines).
std::string usageText(bool english);

}  // namespace pelmar::scanner
