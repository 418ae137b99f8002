// The windows of imquir as a module loaded only when a window is needed, so that a scan which
// ends within the progress delay, and --list, never load Qt. Plain C entry points over the
// same C++ objects as the program (built from the same headers).
#include <QApplication>

#include "pelmar/scanner/ui/scanner_runs.h"
#include "pelmar/scanner/ui/windows_module.h"

using namespace pelmar;
using namespace pelmar::scanner;

extern "C" __attribute__((visibility("default"))) void imquirChooseScanner(const Settings* settings,
                                                                           bool english, int argc,
                                                                           char** argv,
                                                                           ScanOutcome* outcome,
                                                                           bool* stillSearching) {
    QApplication app(argc, argv);
    *outcome = ui::runChooseScanner(*settings, english, ui::searchSaneDevices, stillSearching);
}

extern "C" __attribute__((visibility("default"))) void imquirShowProgress(BackgroundScan* scan,
                                                                          bool english,
                                                                          ScanControl* control,
                                                                          int argc, char** argv,
                                                                          ScanOutcome* outcome) {
    QApplication app(argc, argv);
    *outcome = ui::showProgressUntilDone(*scan, english, *control);
}
