/*
 * Runs the two windowed steps. runChooseScanner opens the choice dialog and lets it search. After
 * exec it checks, in order: a search still running, a failed search, no devices, Cancel, no
 * highlighted row, and only then stores the choice. showProgressUntilDone shows the progress
 * window and polls the scan every 50 ms. Cancel only asks the control to stop, and the loop still
 * waits for the scan's own outcome.
 */
#include "pelmar/scanner/ui/scanner_runs.h"

#include <QEventLoop>
#include <QTimer>

#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/ui/scan_progress_window.h"

namespace pelmar::scanner::ui {

ScanOutcome searchSaneDevices(std::vector<DeviceInfo>* devices) {
    SaneSession session;
    return session.devices(devices);
}

ScanOutcome runChooseScanner(const Settings& settings, bool english, const DeviceSearch& search,
                             bool* stillSearching) {
    // The stored device name is what the dialog highlights once the list fills.
    ScannerChoiceDialog dialog(english, settings.get(setting::ScannerDevice));
    dialog.startSearch(search);
    const int result = dialog.exec();
    *stillSearching = dialog.searching();
    if (dialog.searching())
        return ScanOutcome::success();  // cancelled while searching: nothing changes
    // A search error is returned even when the user pressed OK.
    if (!dialog.searchOutcome().ok())
        return dialog.searchOutcome();
    if (dialog.devices().empty())
        return ScanOutcome::failure(ScanExit::NoScanner);
    if (result != QDialog::Accepted)
        return ScanOutcome::success();  // Cancel keeps the stored scanner
    const std::optional<DeviceInfo> chosen = dialog.chosen();
    // OK with no row highlighted changes nothing and still succeeds.
    if (!chosen)
        return ScanOutcome::success();
    return storeChosenDevice(settings, *chosen);
}

ScanOutcome showProgressUntilDone(BackgroundScan& scan, bool english, ScanControl& control) {
    ScanProgressWindow window(english);
    // Cancel does not end the loop; the cancelled scan's outcome is returned once it finishes.
    QObject::connect(&window, &ScanProgressWindow::cancelRequested, [&]() { control.cancel(); });
    window.setPercent(control.percent());
    window.show();
    QEventLoop loop;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&]() {
        window.setPercent(control.percent());
        if (scan.finished())
            loop.quit();
    });
    // Each tick refreshes the percent and ends the loop after the scan finishes, so an end is
    // noticed within 50 ms.
    ticks.start(50);
    // A scan already finished needs no loop at all.
    if (!scan.finished())
        loop.exec();
    return scan.outcome();
}

}  // namespace pelmar::scanner::ui
