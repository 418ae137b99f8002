// The two runs of the scanning program that show windows: choosing the scanner ("/72") and
// scanning one page with a progress window ("/71"). Each returns the outcome; the caller
// prints it and exits with its code.
#pragma once

#include <chrono>

#include "pelmar/platform/settings.h"
#include "pelmar/scanner/sane_scanner.h"
#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/scan_outcome.h"
#include "pelmar/scanner/ui/scanner_choice_dialog.h"
#include "pelmar/scanner/ui/windows_module.h"

namespace pelmar::scanner::ui {

// Shows the choice window; OK stores the device, Cancel keeps the stored one (both succeed);
// no scanner found gives NoScanner. *stillSearching tells whether the search thread is still
// running (the process should then end without waiting for it).
ScanOutcome runChooseScanner(const Settings& settings, bool english, const DeviceSearch& search,
                             bool* stillSearching);

// Shows the progress window of a running scan until it ends; Cancel cancels it. Needs a
// QApplication; the caller makes one only when the scan has run for kProgressDelay.
ScanOutcome showProgressUntilDone(BackgroundScan& scan, bool english, ScanControl& control);

// The real search: every device the SANE drivers find.
ScanOutcome searchSaneDevices(std::vector<DeviceInfo>* devices);

}  // namespace pelmar::scanner::ui
