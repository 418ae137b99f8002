// pmfax receive: waits for fax calls on the modem, answers after the rings, receives, and
// prints the path of each document stored in "InBox"; the journal gets its record.
#include <csignal>
#include <cstdio>
#include <string>

#include "command.h"
#include "messages.h"
#include "modem_port.h"
#include "pelmar/console/session_journal.h"
#include "pelmar/console/answering_period.h"
#include "pelmar/console/session_settings.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/engine_thread.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "printing_host.h"

namespace pmfax {
namespace {

using pelmar::engine::Engine;
namespace journal = pelmar::records::journal;

// Prints what the engine shows and writes its journal records into the installation's
// journal.
class ReceivingHost : public PrintingHost {
  public:
    // The store is held by reference and must outlive the host.
    ReceivingHost(pelmar::records::RecordStore& store, journal::JournalStyle style)
        : store_(store), style_(style) {}

    // Stays -1 until a session ends. The receive loop checks it after each call for a closed port.
    void sessionEnded(int code) override { lastEndCode = code; }
    // A failed journal write is printed to standard error but does not end the receiving.
    void appendJournal(const pelmar::engine::SessionReport& report) override {
        if (pelmar::Status written = pelmar::console::appendSessionReport(store_, report, style_);
            !written)
            std::fprintf(stderr, "pmfax: journal: %s\n", printable(failureText(written)).c_str());
    }

    int lastEndCode = -1;

  private:
    pelmar::records::RecordStore& store_;
    journal::JournalStyle style_;
};

// Shared with the signal handler. The engine pointer is set only while the engine thread runs.
Engine* runningEngine = nullptr;
volatile std::sig_atomic_t stopRequested = 0;

// The flag also covers a signal that arrives between sessions, since the loop checks it before
// each modem initialisation.
extern "C" void stopReceivingOnSignal(int) {
    stopRequested = 1;
    if (runningEngine)
        runningEngine->stop();
}

std::string usageText() {
    return say(
        "usage: pmfax receive [--device PATH] [--rings N] [--once] [--until MOMENT] [--trace]\n"
        "  answers fax calls after N rings (1 ... 255) and stores them in InBox;\n"
        "  --until ends the wait at MOMENT: \"hh:mm\" (the next time the clock shows it)\n"
        "  or a date and a time, \"31.12.2026 18:00\" or \"12-31-2026 18:00\"\n",
        "использование: pmfax receive [--device ПУТЬ] [--rings N] [--once] [--until МОМЕНТ] "
        "[--trace]\n"
        "  отвечает на факсимильные вызовы после N звонков (1 ... 255) и сохраняет их в "
        "InBox;\n"
        "  --until завершает ожидание в МОМЕНТ: \"чч:мм\" (ближайшее такое время)\n"
        "  или дата и время, \"31.12.2026 18:00\" или \"12-31-2026 18:00\"\n");
}

// Gives exit status 2, with or without a leading message.
int usage(const std::string& text = {}) {
    if (!text.empty())
        complain(text);
    std::fprintf(stderr, "%s", usageText().c_str());
    return 2;
}

}  // namespace

int runReceive(const std::vector<std::string>& args) {
    std::string device;
    int rings = 0;
    bool once = false;
    bool trace = false;
    std::optional<pelmar::LocalDateTime> until;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        } else if ((args[i] == "--device" || args[i] == "--rings" || args[i] == "--until") &&
                   i + 1 >= args.size()) {
            return usage(args[i] + say(" needs a value", " требует значения"));
        } else if (args[i] == "--device") {
            device = args[++i];
        } else if (args[i] == "--rings") {
            const std::string& value = args[++i];
            // At most three digits, so stoi cannot overflow. "0", "256" and non-digits all end up
            // outside 1 to 255 and are refused.
            bool digits = !value.empty() && value.size() <= 3 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
            rings = digits ? std::stoi(value) : 0;
            if (rings < 1 || rings > 255)
                return usage(say("--rings must be a number from 1 to 255 (not \"",
                                 "--rings должен быть числом от 1 до 255 (а не \"") +
                             printable(value) + "\")");
        } else if (args[i] == "--until") {
            const std::string& value = args[++i];
            // The moment is read relative to now. A moment whose period is no longer running from
            // now is refused as already passed.
            pelmar::LocalDateTime now = pelmar::processClock().localNow();
            until = pelmar::console::waitEndOf(value, now);
            if (!until)
                return usage(say("--until must be \"hh:mm\" or a date and a time (not \"",
                                 "--until должен быть \"чч:мм\" или датой и временем (а не \"") +
                             printable(value) + "\")");
            if (pelmar::console::periodPhase(now, until, now) != pelmar::console::PeriodPhase::Running)
                return usage(say("--until: the moment \"", "--until: момент \"") + printable(value) +
                             say("\" has already passed", "\" уже прошел"));
        } else if (args[i] == "--once") {
            once = true;
        } else if (args[i] == "--trace") {
            trace = true;
        } else {
            return usage(say("receive: unknown argument ", "receive: неизвестный параметр ") +
                         printable(args[i]));
        }
    }
    // Settings and the installation folder are touched only after the arguments are accepted, so
    // --help and usage errors change nothing.
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    if (pelmar::Status ready = pelmar::prepareInstallFolder(settings.installFolder()); !ready) {
        std::fprintf(stderr, "pmfax: %s\n", printable(failureText(ready)).c_str());
        return 1;
    }
    useLanguageOf(settings);
    std::optional<std::filesystem::path> port = modemDevice(settings, device);
    if (!port)
        return 1;
    pelmar::engine::EngineSettings engineSettings = pelmar::engine::readEngineSettings(settings);
    engineSettings.english = english();  // "Language", else the locale
    engineSettings.serialMode = true;    // the tool speaks to the modem through its device
    engineSettings.portDevice = *port;
    engineSettings.portName = port->string();
    // Without --rings, the ring count from the settings stays.
    if (rings > 0)
        engineSettings.waitCalls = rings;
    engineSettings.showTrace = trace;
    engineSettings.playSound = false;
    engineSettings.useVoiceForAnswering = false;  // no voice functions here: every call is fax
    if (until)
        engineSettings.answeringEnd = until;  // the wait ends there, as an answering period does

    pelmar::engine::ReceiveSettings receiveSettings = pelmar::console::receiveSettingsOf(settings);

    pelmar::records::RecordStore store(settings.installFolder());
    // The journal is created before the engine can append session records.
    store.createDB(static_cast<int>(pelmar::records::RecordKind::Journal));
    journal::JournalStyle style{
        engineSettings.english ? journal::Language::English : journal::Language::Russian,
        engineSettings.dateOrder};
    ReceivingHost host(store, style);
    pelmar::line::LineAccess line;
    Engine engine(host, line, engineSettings);
    pelmar::engine::FaxReceiver receiver(engine, host, receiveSettings);

    int stored = 0;
    bool failed = false;
    bool periodOver = false;
    // Always false without --until.
    auto waitIsOver = [&] {
        pelmar::LocalDateTime now = pelmar::processClock().localNow();
        return until &&
               pelmar::console::periodPhase(now, until, now) != pelmar::console::PeriodPhase::Running;
    };
    {
        // The engine pointer is set before the handlers are installed. The handlers are reset to
        // the default before the pointer is cleared, so a signal never reaches an engine that is
        // gone.
        pelmar::engine::EngineThread thread(engine);
        runningEngine = &engine;
        std::signal(SIGINT, stopReceivingOnSignal);
        std::signal(SIGTERM, stopReceivingOnSignal);
        thread.start([&](Engine& e) {
            // Each pass initialises the modem to wait for calls again. A stop or an ended period
            // is checked before that, so neither starts a new wait.
            for (;;) {
                pelmar::engine::InitOptions options;
                options.waitForCalls = true;
                if (stopRequested)
                    return;
                if (waitIsOver()) {
                    periodOver = true;
                    return;
                }
                // An initialisation that fails because of a stop is not counted as a modem
                // failure.
                if (!e.initModem(options)) {
                    failed = !stopRequested;
                    return;
                }
                receiver.receiveFax(pelmar::engine::ReceiveMode::answer);
                // Each stored document's path goes to standard output, flushed at once, and is
                // counted.
                for (const pelmar::engine::ReceivedFile& file : receiver.receivedFiles()) {
                    std::printf("%s\n", file.path.c_str());
                    std::fflush(stdout);
                    ++stored;
                }
                // The port went away while waiting (or the answering period ended): no more
                // calls can come, and waiting again would only fail again.
                if (once || stopRequested || host.lastEndCode == pelmar::engine::kEndPortClosed)
                    return;
            }
        });
        // Blocks until the loop in the thread has returned.
        thread.waitIdle();
        // The period can end during the last session, so it is checked once more after the thread
        // returns.
        if (!failed && waitIsOver())
            periodOver = true;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        runningEngine = nullptr;
    }
    if (failed) {
        complain(modemFailure(engine.lastError(), engineSettings.portDevice,
                              say("the modem is not ready", "модем не готов")));
        return 1;
    }
    if (periodOver && stored == 0)
        std::printf("%s", say("the wait has ended: no fax came\n",
                              "ожидание завершено: факсов не было\n").c_str());
    // A wait that ran to its end is a success, with or without faxes.
    return stored > 0 || periodOver ? 0 : 1;
}

}  // namespace pmfax
