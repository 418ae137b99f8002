#include "pelmar/scanner/ui/scanner_runs.h"

#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/ui/scan_progress_window.h"

namespace pelmar::scanner::ui {

ScanOutcome searchSaneDevices(std::vector<DeviceInfo>* devices) {
    SaneSession session;
    return session.devices(devices);
}

ScanOutcome runChooseScanner(const Settings& settings, bool english, const DeviceSearch& search,
                             bool* stillSearching) {
    ScannerChoiceDialog dialog(english, settings.get(setting::ScannerDevice));
    dialog.startSearch(search);
    const int result = dialog.exec();
    *stillSearching = dialog.searching();
    if (dialog.searching())
        return ScanOutcome::success();  // cancelled while searching: nothing changes
    if (!dialog.searchOutcome().ok())
        return dialog.searchOutcome();
    if (dialog.devices().empty())
        return ScanOutcome::failure(ScanExit::NoScanner);
    if (result != QDialog::Accepted)
        return ScanOutcome::success();  // Cancel keeps the stored scanner
    const std::optional<DeviceInfo> chosen = dialog.chosen();
    if (!chosen)
        return ScanOutcome::success();
    return storeChosenDevice(settings, *chosen);
}

ScanOutcome runScanWithProgress(const Settings& settings, bool english, ScanControl& control) {
    ScanOutcome outcome;
    QEventLoop loop;
    std::thread worker([&]() {
        outcome = runScanJob(settings, control);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    ScanProgressWindow window(english);
    QObject::connect(&window, &ScanProgressWindow::cancelRequested, [&]() { control.cancel(); });
    QTimer::singleShot(kProgressDelay, &window, [&]() {
        window.setPercent(control.percent());
        window.show();
    });
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&]() { window.setPercent(control.percent()); });
    ticks.start(100);
    loop.exec();
    worker.join();
    return outcome;
}

}  // namespace pelmar::scanner::ui
