// chronel: stands in for the console while it is closed. It sleeps until the first scheduled
// task (or, with the console mode, the answering start) falls due, then, with the modem's port
// free, either runs the due tasks through "pmfax queue run --due" and waits on (--headless, or
// no display), or starts the console and ends once the console holds its mark. One instance
// per installation.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pelmar/line/port_lock.h"
#include "pelmar/platform/locale_language.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/platform/process.h"
#include "pelmar/platform/runtime_folder.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/settings_table.h"
#include "pelmar/platform/user_config.h"
#include "pelmar/scheduler/scheduler_loop.h"
#include "pelmar/scheduler/scheduler_texts.h"

namespace {

namespace fs = std::filesystem;
using namespace pelmar;
using namespace pelmar::scheduler;

// How long the console may take to hold its mark after it was started.
constexpr auto kConsoleStartLimit = std::chrono::seconds(30);
// A due run of pmfax is stopped after this long (a session never takes it).
constexpr auto kRunLimit = std::chrono::hours(4);

fs::path programFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

class ChronelHost final : public SchedulerHost {
  public:
    ChronelHost(const Settings& settings, SchedulerMode mode, bool english)
        : settings_(settings), mode_(mode), english_(english) {}

    bool consoleRunning() override {
        return isComponentRunning(settings_.installFolder(), Component::Fax);
    }

    std::optional<long> portHolder() override {
        fs::path device = portDevicePath(settings_.config(), settings_.get(setting::ComPort));
        return line::portLockHolder(device, line::PortLockFolders{});
    }

    bool startWork(DueWhat) override {
        std::string error;
        if (mode_ == SchedulerMode::Headless) {
            std::optional<pid_t> pid = startProcess(
                {(programFolder() / "pmfax").string(), "queue", "run", "--due"}, &error);
            if (!pid) {
                std::fprintf(stderr, "chronel: %s\n", error.c_str());
                return false;
            }
            std::optional<int> status = waitProcess(*pid, kRunLimit);
            return status && *status == 0;
        }
        std::optional<pid_t> pid = startProcess({(programFolder() / "pelmar").string()}, &error);
        if (!pid) {
            std::fprintf(stderr, "chronel: %s\n", error.c_str());
            return false;
        }
        auto deadline = std::chrono::steady_clock::now() + kConsoleStartLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (consoleRunning())
                return true;
            if (waitProcess(*pid, std::chrono::milliseconds(200)))
                return false;  // it ended without taking its mark
        }
        return false;
    }

    void tell(SchedulerNote note) override {
        std::string_view text = noteText(note, english_);
        std::fprintf(stderr, "chronel: %.*s\n", static_cast<int>(text.size()), text.data());
    }

  private:
    const Settings& settings_;
    SchedulerMode mode_;
    bool english_;
};

int usage(FILE* out, bool english) {
    std::fprintf(out, "%s",
                 english ? "usage: chronel [--headless]\n"
                           "  waits for the scheduled tasks and starts the console when one "
                           "falls due;\n  --headless (or no display): sends them itself through "
                           "pmfax and waits on\n"
                         : "использование: chronel [--headless]\n"
                           "  ждёт заданий по расписанию и запускает консоль, когда подходит "
                           "срок;\n  --headless (или нет дисплея): отправляет их сам через pmfax "
                           "и ждёт дальше\n");
    return out == stderr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings = Settings::forCurrentUser();
    // "Language" when it is set, else the locale, as every program of the suite.
    bool english = settings.config()
                           .registry()
                           .value(setting::Language.section, setting::Language.key)
                           .has_value()
                       ? settings.english()
                       : localePrefersEnglish();
    bool headless = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            headless = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage(stdout, english);
        else
            return usage(stderr, english);
    }
    std::string error;
    std::optional<fs::path> runtime = privateRuntimeFolder(settings.installFolder(), &error);
    if (!runtime) {
        std::fprintf(stderr, "chronel: %s\n", error.c_str());
        return 1;
    }
    // Held for the process's life; a second start finds it held and ends.
    std::optional<PresenceMark> instance =
        PresenceMark::take(settings.installFolder(), Component::Scheduler, &error);
    if (!instance) {
        std::fprintf(stderr, "chronel: %s\n", english ? "already running" : "уже запущен");
        return 0;
    }
    SchedulerMode mode = headless ? SchedulerMode::Headless : SchedulerMode::Console;
    ChronelHost host(settings, mode, english);
    // The data folder (the list is replaced by rename, settings are rewritten), the marks'
    // folder (the console's mark closed when it ends) and, while a due task waits for the
    // port, the port lock folders (a lock file removed when the port is let go).
    line::PortLockFolders locks;
    std::vector<fs::path> lockFolders;
    for (const fs::path& folder : {locks.system, locks.fallback})
        if (std::error_code e; fs::is_directory(folder, e))
            lockFolders.push_back(folder);
    PollWaiter waiter({settings.installFolder(), *runtime}, lockFolders);
    if (!waiter.usable()) {
        std::fprintf(stderr, "chronel: %s\n", std::strerror(errno));
        return 1;
    }
    SchedulerLoop loop(mode, processClock(), host, [&settings] { return readWork(settings); });
    return loop.run(waiter);
}
