// The entry points of imquir's window module (loaded with dlopen; see windows_entry.cpp).
#pragma once

#include <chrono>

#include "pelmar/platform/settings.h"
#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/scan_outcome.h"

namespace pelmar::scanner::ui {

inline constexpr const char* kWindowsModuleFile = "libimquir_windows.so";
// A scan that ends sooner shows no window at all.
inline constexpr std::chrono::milliseconds kProgressDelay{300};

using ChooseScannerEntry = void (*)(const Settings* settings, bool english, int argc, char** argv,
                                    ScanOutcome* outcome, bool* stillSearching);
using ShowProgressEntry = void (*)(BackgroundScan* scan, bool english, ScanControl* control,
                                   int argc, char** argv, ScanOutcome* outcome);

}  // namespace pelmar::scanner::ui
