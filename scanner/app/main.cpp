// imquir: brings one scanned page into the suite (see pelmar/scanner/scan_exit.h for the
// arguments, the page file and the exit codes).
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "pelmar/platform/settings.h"
#include "pelmar/scanner/command_line.h"
#include "pelmar/scanner/sane_scanner.h"
#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/scan_outcome.h"
#include "pelmar/scanner/ui/windows_module.h"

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

// An entry point of the window module beside the program; nothing when it cannot be loaded
// (*error says why). Loaded only when a window is shown, so a quick scan never loads Qt.
void* windowsEntry(const char* name, std::string* error) {
    chooseWindowPlatform();
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path module = self.parent_path() / ui::kWindowsModuleFile;
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = ::dlerror();
        return nullptr;
    }
    void* entry = ::dlsym(handle, name);
    if (!entry)
        *error = ::dlerror();
    return entry;
}

int chooseScanner(const Settings& settings, bool english, int argc, char** argv) {
    std::string error;
    auto choose =
        reinterpret_cast<ui::ChooseScannerEntry>(windowsEntry("imquirChooseScanner", &error));
    if (!choose) {
        ScanOutcome failed = ScanOutcome::failure(ScanExit::ScannerError, ScanReason::noWindows);
        failed.detail = error;
        return finish(failed, english);
    }
    ScanOutcome outcome;
    bool stillSearching = false;
    choose(&settings, english, argc, argv, &outcome, &stillSearching);
    const int code = finish(outcome, english);
    if (stillSearching) {
        // The driver's search cannot be interrupted; the process ends without waiting.
        std::cout.flush();
        std::cerr.flush();
        ::_exit(code);
    }
    return code;
}

int scanPage(const Settings& settings, bool english, int argc, char** argv) {
    static ScanControl control;  // outlives the signal thread
    cancelOnStopSignals(control);
    ScanOutcome outcome;
    BackgroundScan scan(settings, control);
    if (scan.waitFor(ui::kProgressDelay)) {
        outcome = scan.outcome();
    } else {
        std::string error;
        auto show =
            reinterpret_cast<ui::ShowProgressEntry>(windowsEntry("imquirShowProgress", &error));
        if (show)
            show(&scan, english, &control, argc, argv, &outcome);
        else
            outcome = scan.outcome();  // no window: the scan still ends, or a signal stops it
    }
    return finish(outcome, english);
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
        case Command::Choose:
            return chooseScanner(settings, english, argc, argv);
        case Command::Scan:
            return scanPage(settings, english, argc, argv);
    }
    return exitCode(ScanExit::Usage);
}
