// imquir: brings one scanned page into the suite (see pelmar/scanner/scan_exit.h for the
// arguments, the page file and the exit codes).
#include <pthread.h>
#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "pelmar/platform/settings.h"
#include "pelmar/scanner/command_line.h"
#include "pelmar/scanner/sane_scanner.h"
#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/scan_outcome.h"
#include "pelmar/scanner/ui/scanner_runs.h"

using namespace pelmar;
using namespace pelmar::scanner;

namespace {

// SIGINT and SIGTERM cancel the scan. They are blocked in every thread and taken by one
// thread of our own: a driver's reader thread may install handlers of its own, which would
// otherwise end the process with the device left open.
void cancelOnStopSignals(ScanControl& control) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::thread([stop, &control]() {
        int signal = 0;
        while (sigwait(&stop, &signal) == 0)
            control.cancel();
    }).detach();
}

int finish(const ScanOutcome& outcome, bool english) {
    if (!outcome.ok())
        std::cerr << outcomeText(outcome, english) << '\n';
    return exitCode(outcome.exit);
}

int listDevices(bool english) {
    SaneSession session;
    std::vector<DeviceInfo> devices;
    ScanOutcome outcome = session.devices(&devices);
    if (outcome.ok() && devices.empty())
        outcome = ScanOutcome::failure(ScanExit::NoScanner);
    for (const DeviceInfo& d : devices)
        std::cout << cleanDriverText(d.name) << '\t' << d.vendorAndModel() << '\n';
    return finish(outcome, english);
}

// Without a display (a console session, a test) the windows go to the offscreen platform.
void chooseWindowPlatform() {
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const Command command = parseCommandLine(arguments);
    const Settings settings = Settings::forCurrentUser();
    const bool english = settings.english();

    switch (command) {
        case Command::Invalid:
            std::cerr << usageText(english);
            return exitCode(ScanExit::Usage);
        case Command::Help:
            std::cout << usageText(english);
            return 0;
        case Command::List:
            return listDevices(english);
        case Command::Scan:
        case Command::Choose:
            break;
    }

    if (command == Command::Choose) {
        chooseWindowPlatform();
        QApplication app(argc, argv);
        bool stillSearching = false;
        const ScanOutcome outcome =
            ui::runChooseScanner(settings, english, ui::searchSaneDevices, &stillSearching);
        const int code = finish(outcome, english);
        if (stillSearching) {
            // The driver's search cannot be interrupted; the process ends without waiting.
            std::cout.flush();
            std::cerr.flush();
            ::_exit(code);
        }
        return code;
    }

    static ScanControl control;  // outlives the signal thread
    cancelOnStopSignals(control);
    ScanOutcome outcome;
    {
        BackgroundScan scan(settings, control);
        // A quick scan ends before any window is needed, and Qt is never started.
        if (scan.waitFor(ui::kProgressDelay)) {
            outcome = scan.outcome();
        } else {
            chooseWindowPlatform();
            QApplication app(argc, argv);
            outcome = ui::showProgressUntilDone(scan, english, control);
        }
    }
    return finish(outcome, english);
}
