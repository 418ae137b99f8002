/*
 * Runs one voice call for pmfax play and record. parseVoiceOptions turns the command line into
 * VoiceCallOptions. runVoiceCall builds the settings, an engine, a VoiceHost and a VoiceSession,
 * then dials or answers on an engine thread and hands the connected call to the caller's onCall.
 * VoiceHost prints keys, caller text and a thinned set of status lines, and when asked it writes
 * session reports to the journal. SIGINT and SIGTERM set a flag and stop the engine held in
 * runningEngine, which runVoiceCall sets only while its thread runs; watchInterrupt installs and
 * removes the handler, and interrupted reads the flag.
 */
#include "voice_call.h"

#include <csignal>
#include <cstdio>

#include "messages.h"
#include "modem_port.h"
#include "number_option.h"
#include "pelmar/console/session_journal.h"
#include "pelmar/engine/engine_thread.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "printing_host.h"

namespace pmfax {
namespace {

using pelmar::engine::Engine;
namespace journal = pelmar::records::journal;

// A PrintingHost that writes each session report to the journal when asked, prints each key and
// any non-empty caller text, and drops some status lines.
class VoiceHost : public PrintingHost {
  public:
    VoiceHost(pelmar::records::RecordStore& store, journal::JournalStyle style, bool journal)
        : store_(store), style_(style), journal_(journal) {}
    // With journalling off, reports are dropped; a failed append is only complained about, because
    // appendJournal returns nothing to the engine.
    void appendJournal(const pelmar::engine::SessionReport& report) override {
        if (!journal_)
            return;
        if (pelmar::Status written = pelmar::console::appendSessionReport(store_, report, style_);
            !written)
            complain(say("journal: ", "журнал: ") + failureText(written));
    }
    void keyPressed(char key) override {
        std::printf("%s %c\n", say("key", "клавиша").c_str(), key);
        std::fflush(stdout);
    }
    void callerIdentified(std::string_view text) override {
        if (!text.empty())
            std::printf("%s %s\n", say("caller", "звонит").c_str(), std::string(text).c_str());
    }
    // The running seconds would flood a terminal; the status line shows the start only.
    void showStatus(std::string_view text, pelmar::engine::StatusColour colour,
                    bool transient) override {
        // Drops a normal-coloured text whose first digit is its last character, unless that digit
        // is 0: "Playing 5" is hidden, while "Playing 0" and "Playing 12" pass on to PrintingHost.
        if (colour == pelmar::engine::StatusColour::normal && !text.empty() &&
            text.find_first_of("0123456789") == text.size() - 1 && text.back() != '0')
            return;
        PrintingHost::showStatus(text, colour, transient);
    }

  private:
    pelmar::records::RecordStore& store_;
    journal::JournalStyle style_;
    bool journal_;
};

// Only runVoiceCall sets this, and only while its engine thread runs, so the signal handler has an
// engine to stop only then.
Engine* runningEngine = nullptr;
volatile std::sig_atomic_t interruptSeen = 0;

// Records the interrupt for interrupted() and asks the running engine, if there is one, to stop.
extern "C" void onInterrupt(int) {
    interruptSeen = 1;
    if (runningEngine)
        runningEngine->stop();
}

// Prints the reason and the usage; the caller still has to return nullopt itself.
int usage(const std::string& text, const std::string& why) {
    complain(why);
    std::fprintf(stderr, "%s", text.c_str());
    return kVoiceUsage;
}

}  // namespace

// Clears the flag on every call, so interrupted() reports only signals since the last
// watchInterrupt; false restores the default action.
void watchInterrupt(bool on) {
    interruptSeen = 0;
    std::signal(SIGINT, on ? onInterrupt : SIG_DFL);
    std::signal(SIGTERM, on ? onInterrupt : SIG_DFL);
}

bool interrupted() {
    return interruptSeen != 0;
}

std::optional<VoiceCallOptions> parseVoiceOptions(const std::vector<std::string>& args,
                                                  const std::string& text, bool recording) {
    VoiceCallOptions o;
    // Reads args[i] as a number in the range low..high; on failure the message names the option
    // just before it, args[i - 1].
    auto number = [&](size_t i, int low, int high) -> std::optional<int> {
        std::optional<int> value = wholeNumber(args[i]);
        if (!value || *value < low || *value > high) {
            usage(text, args[i - 1] + say(" must be a number from ", " должен быть числом от ") +
                            std::to_string(low) + say(" to ", " до ") + std::to_string(high));
            return std::nullopt;
        }
        return value;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that takes a value must have one. --volume counts only when not recording and
        // --seconds only when recording, so the other of the two reaches the unknown-option
        // branch.
        bool valued = a == "--device" || a == "--dial" || a == "--rings" ||
                      (a == "--volume" && !recording) || (a == "--seconds" && recording);
        if (valued && i + 1 >= args.size()) {
            usage(text, a + say(" needs a value", " требует значения"));
            return std::nullopt;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s", text.c_str());
            std::exit(0);
        } else if (a == "--device") {
            o.device = args[++i];
        } else if (a == "--dial") {
            o.dial = args[++i];
            // Accepts only dial-string characters, and an empty number is refused as well.
            if (o.dial.empty() ||
                o.dial.find_first_not_of("0123456789*#,W@!PT") != std::string::npos) {
                usage(text, say("--dial takes a phone number (digits, * # , W)",
                                "--dial требует номер телефона (цифры, * # , W)"));
                return std::nullopt;
            }
        } else if (a == "--answer") {
            o.answer = true;
        } else if (a == "--rings") {
            auto v = number(++i, 1, 255);
            if (!v)
                return std::nullopt;
            o.rings = *v;
        } else if (a == "--volume" && !recording) {
            auto v = number(++i, 1, 31);
            if (!v)
                return std::nullopt;
            o.volume = *v;
        } else if (a == "--seconds" && recording) {
            auto v = number(++i, 1, pelmar::engine::kLongestRecordingSeconds);
            if (!v)
                return std::nullopt;
            o.seconds = *v;
        } else if (a == "--sound-card") {
            o.soundCard = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a.starts_with("--")) {
            usage(text, say("unknown option ", "неизвестный параметр ") + printable(a));
            return std::nullopt;
        } else {
            o.files.push_back(a);
        }
    }
    // Exactly one of --dial and --answer is needed unless --sound-card is given: both set gives
    // true == true, neither gives false == false, and either way the options are refused.
    if (!o.soundCard && o.answer == !o.dial.empty()) {
        usage(text, say("give --dial NUMBER or --answer", "укажите --dial НОМЕР или --answer"));
        return std::nullopt;
    }
    return o;
}

std::filesystem::path installationFolder() {
    return pelmar::Settings::forCurrentUser().installFolder();
}

std::string soundDevice() {
    return pelmar::Settings::forCurrentUser().get(pelmar::setting::SoundDevice);
}

// Steps run in order: language, installation folder, modem port, engine settings, then the engine,
// host and voice session, and only after those the engine thread; any failure before the thread
// returns kVoiceCallFailed.
int runVoiceCall(const VoiceCallOptions& options,
                 const std::function<int(pelmar::engine::VoiceSession&, Engine&)>& onCall,
                 bool journalMessages) {
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    if (pelmar::Status ready = pelmar::prepareInstallFolder(settings.installFolder()); !ready) {
        complain(failureText(ready));
        return kVoiceCallFailed;
    }
    std::optional<std::filesystem::path> port = modemDevice(settings, options.device);
    if (!port)
        return kVoiceCallFailed;
    pelmar::engine::EngineSettings engineSettings = pelmar::engine::readEngineSettings(settings);
    engineSettings.english = english();
    // The engine runs on the serial port found above, with its own sound off and tracing only if
    // --trace asks for it.
    engineSettings.serialMode = true;
    engineSettings.portDevice = *port;
    engineSettings.portName = port->string();
    engineSettings.showTrace = options.trace;
    engineSettings.playSound = false;

    pelmar::records::RecordStore store(settings.installFolder());
    journal::JournalStyle style{
        engineSettings.english ? journal::Language::English : journal::Language::Russian,
        engineSettings.dateOrder};
    VoiceHost host(store, style, journalMessages);
    pelmar::line::LineAccess line;
    Engine engine(host, line, engineSettings);
    pelmar::engine::VoiceSession voice(engine, host, pelmar::engine::readVoiceSettings(settings));
    voice.install();

    // Stays kVoiceCallFailed unless onCall runs. Both this and failure are written on the engine
    // thread and read only after waitIdle.
    int code = kVoiceCallFailed;
    std::string failure;
    {
        pelmar::engine::EngineThread thread(engine);
        // runningEngine is set before the handler is installed and cleared after it is removed.
        runningEngine = &engine;
        watchInterrupt(true);
        thread.start([&](Engine& e) {
            pelmar::engine::InitOptions init;
            init.voiceSession = true;
            init.answerNow = options.answer;
            // Voice needs the modem's family and command set: identified first.
            if (!e.identifyAtProgramStart() || !e.initModem(init)) {
                failure = modemFailure(
                    e.lastError(), *port,
                    say("the modem has no voice mode", "у модема нет голосового режима"));
                return;
            }
            bool connected =
                options.answer ? voice.answerVoice(options.rings) : voice.dialVoice(options.dial);
            if (!connected) {
                auto word = e.lastResult();
                // An interrupt wins over the modem's result word, and the result word wins over a
                // plain "no call".
                failure = interrupted() ? say("stopped", "остановлено")
                          : word ? say("the call failed: ", "вызов не состоялся: ") +
                                       std::string(pelmar::engine::resultWordText(*word))
                                 : say("no call", "вызова нет");
                // After the modem was set up, the session is ended silently both on a failed
                // connection and after onCall.
                e.endSession(pelmar::engine::kEndSilent);
                return;
            }
            code = onCall(voice, e);
            e.endSession(pelmar::engine::kEndSilent);
        });
        // After waitIdle the handler is removed, and the thread object is destroyed at the closing
        // brace, before failure is reported.
        thread.waitIdle();
        watchInterrupt(false);
        runningEngine = nullptr;
    }
    if (!failure.empty())
        complain(failure);
    return code;
}

}  // namespace pmfax
