// pmfax info: identifies the modem behind the port setting (or the given device) and prints
// what a fax user asks first: its fax classes, modulations and rates for sending and
// receiving, maker and model, and voice command set, in the installation's language; with
// --trace, the dialogue too.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>

#include "command.h"
#include "messages.h"
#include "modem_port.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/engine_thread.h"
#include "pelmar/engine/voice_session.h"
#include "pelmar/platform/settings.h"
#include "printing_host.h"

namespace pmfax {
namespace {

using pelmar::engine::Engine;

// Points at the engine only while its thread runs in `runInfo`, so the signal handler has
// something to stop; it is null the rest of the time.
Engine* runningEngine = nullptr;

extern "C" void stopOnSignal(int) {
    // Raising the engine's wake-up descriptor is safe in a signal handler.
    if (runningEngine)
        runningEngine->stop();
}

// One line of the report: the label in the installation's language, then the value.
void printLine(bool english, const char* en, const char* ru, const std::string& value) {
    std::printf("%s: %s\n", english ? en : ru, value.c_str());
}

// Joins items with ", "; an empty list gives an empty string, which `orNone` then shows as "not
// answered".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Prints the identified profile: an empty answer prints as "not answered", and the send and
// receive modulations appear only when the modem lists fax class 1.
void printProfile(const pelmar::engine::EngineSettings& settings,
                  const pelmar::engine::ModemProfile& p,
                  const pelmar::engine::ModemCapabilities& c) {
    bool en = settings.english;
    const std::string none = en ? "not answered" : "нет ответа";
    auto orNone = [&](const std::string& text) { return text.empty() ? none : text; };
    printLine(en, "Port", "Порт", printable(settings.portDevice.string()));
    // What the modem says is shown as text only: no byte of it reaches the terminal raw.
    printLine(en, "Modem", "Модем", orNone(printable(c.identification)));
    printLine(en, "Manufacturer", "Изготовитель", orNone(printable(c.manufacturer)));
    printLine(en, "Model", "Модель", orNone(printable(c.model)));
    printLine(en, "Fax classes", "Классы факса", orNone(joined(c.classes)));
    // Only an exact "1" among the listed classes counts as class 1.
    bool class1 = std::find(c.classes.begin(), c.classes.end(), "1") != c.classes.end();
    if (class1) {
        printLine(en, "Sends", "Передача", orNone(pelmar::engine::modulationText(c.transmitRates)));
        printLine(en, "Receives", "Приём", orNone(pelmar::engine::modulationText(c.receiveRates)));
    } else {
        printLine(en, "Class 1 fax", "Факс класса 1",
                  en ? "not offered: this modem cannot send faxes with Pelmar"
                     : "не поддерживается: этим модемом Pelmar не может передавать факсы");
    }
    // A voice-capable modem is shown with "#" when `hashCommandSet` is set, and "+V" otherwise.
    std::string voice = p.voiceCapable ? (en ? "yes, command set " : "да, набор команд ") +
                                             std::string(p.hashCommandSet ? "#" : "+V")
                                       : (en ? "no" : "нет");
    printLine(en, "Voice", "Голос", voice);
    // A family of 0 is not printed.
    if (p.family != 0)
        printLine(en, "Modem family", "Тип модема", std::to_string(p.family));
}

// What a voice session finds: the family the voice commands use, the line code, the
// compressions the modem lists and the one chosen, and the port's voice speed.
struct VoiceInfo {
    int family = 0;
    int lineCode = 0;
    pelmar::engine::FoundCompressions found;
    std::optional<pelmar::engine::Compression> chosen;
    int speed = 0;
};

// Opens a voice session on the running engine, records what it finds in `info`, then ends the
// session silently. It returns false when the modem will not initialise for voice, and `info` is
// then left unfilled.
bool describeVoice(Engine& e, pelmar::engine::EngineHost& host, VoiceInfo& info) {
    pelmar::engine::VoiceSettings settings;
    pelmar::engine::VoiceSession voice(e, host, settings);
    // The session is installed before `initModem` so the voice-session initialisation runs with it
    // in place.
    voice.install();
    pelmar::engine::InitOptions options;
    options.voiceSession = true;
    if (!e.initModem(options))
        return false;
    // A compression is chosen first, so `compression()` below reports the choice.
    voice.chooseCompression();
    info.family = voice.family();
    info.lineCode = e.state().profile.voiceLineCode;
    info.found = voice.found();
    info.chosen = voice.compression();
    info.speed = voice.voiceSpeed();
    e.endSession(pelmar::engine::kEndSilent);
    return true;
}

// Prints the voice findings, using the family's table row for its name and its fixed compression.
void printVoice(bool en, const VoiceInfo& v) {
    const pelmar::engine::VoiceFamily& row = pelmar::engine::voiceFamily(v.family);
    printLine(en, "Voice family", "Голосовой тип",
              std::to_string(v.family) + " (" + std::string(row.name) + ")");
    printLine(en, "Voice line code", "Код линии", std::to_string(v.lineCode));
    static const char* kKinds[] = {"IMA ADPCM", "A-law", "u-law", "8-bit PCM", "ADPCM"};
    std::string found;
    // Only the compressions for which the modem gave a setting are listed, each after its kind
    // name.
    for (int k = 0; k < pelmar::engine::kCompressionKinds; ++k) {
        const std::string& setting = v.found.settings[static_cast<size_t>(k)];
        if (!setting.empty())
            found += (found.empty() ? "" : ", ") + std::string(kKinds[k]) + " " + setting;
    }
    // When the modem lists none, the output distinguishes a family whose table row carries a
    // compression from one with no compression at all.
    if (found.empty())
        found = row.compression.empty() ? (en ? "none listed" : "нет в списке")
                                        : (en ? "fixed by the family" : "задано типом модема");
    printLine(en, "Compressions", "Сжатия", found);
    std::string chosen = v.chosen ? v.chosen->setting + (en ? " (stream type " : " (тип потока ") +
                                        std::to_string(v.chosen->streamType) + ")"
                                  : (en ? "none: voice is not used" : "нет: голос не используется");
    printLine(en, "Compression chosen", "Выбранное сжатие", chosen);
    // The speed line is printed only when the session reported a positive speed.
    if (v.speed > 0) {
        std::string speed = std::to_string(v.speed);
        // 8-bit PCM at 8000 samples/s needs 80 kbit/s; a real UART at this speed underruns.
        if (v.chosen && v.chosen->streamType == 1 && v.speed < 80000)
            speed += en ? " (8-bit PCM needs 80000: the sound may break up on a serial port)"
                        : " (8-битному PCM нужно 80000: звук может прерываться)";
        printLine(en, "Voice port speed", "Скорость порта для голоса", speed);
    }
}

}  // namespace

// Parses the arguments, runs identification and, on a voice-capable modem, the voice probe on an
// engine thread, then prints the results. It returns 0 on success, 1 on failure and 2 on bad
// arguments.
int runInfo(const std::vector<std::string>& args) {
    std::string device;
    bool trace = false;
    const std::string usageText =
        say("usage: pmfax info [--device PATH] [--trace]\n"
            "  identifies the modem on the configured port (or PATH) and prints its profile\n",
            "использование: pmfax info [--device ПУТЬ] [--trace]\n"
            "  определяет модем на настроенном порту (или ПУТЬ) и печатает его свойства\n");
    for (size_t i = 0; i < args.size(); ++i) {
        // `--help` returns at once, before any setting or port is touched.
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText.c_str());
            return 0;
        } else if (args[i] == "--device" && i + 1 < args.size()) {
            device = args[++i];
        } else if (args[i] == "--trace") {
            trace = true;
        } else {
            // A trailing `--device` with no value gets its own message; the usage follows on
            // stderr with exit code 2.
            complain(args[i] == "--device"
                         ? "--device" + say(" needs a value", " требует значения")
                         : say("info: unknown argument ", "info: неизвестный параметр ") +
                               printable(args[i]));
            std::fprintf(stderr, "%s", usageText.c_str());
            return 2;
        }
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    // A `--device` path overrides the port setting; when no device resolves, the command returns
    // 1.
    std::optional<std::filesystem::path> port = modemDevice(settings, device);
    if (!port)
        return 1;
    pelmar::engine::EngineSettings engineSettings = pelmar::engine::readEngineSettings(settings);
    engineSettings.english = english();  // "Language", else the locale
    // The tool always speaks to the modem through its serial device.
    engineSettings.serialMode = true;
    engineSettings.portDevice = *port;
    engineSettings.portName = port->string();
    engineSettings.showTrace = trace;
    engineSettings.playSound = false;

    PrintingHost host;
    pelmar::line::LineAccess line;
    // The host and the line are locals declared before the engine, so they outlive it.
    Engine engine(host, line, engineSettings);
    bool identified = false;
    bool voiceFound = false;
    VoiceInfo voiceInfo;
    pelmar::engine::ModemCapabilities capabilities;
    {
        // The block scopes the engine thread, so it ends before the results are read below.
        pelmar::engine::EngineThread thread(engine);
        runningEngine = &engine;
        // The handlers are installed only after `runningEngine` is set, so a signal during the run
        // stops this engine.
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        // The job runs on the engine thread, and the voice probe runs only after a successful
        // identification that reports voice capability.
        thread.start([&](Engine& e) {
            identified = e.describeModem(capabilities);
            if (identified && e.state().profile.voiceCapable)
                voiceFound = describeVoice(e, host, voiceInfo);
        });
        // `identified`, `voiceFound` and the filled structures are read only after `waitIdle`
        // returns.
        thread.waitIdle();
        // The default handlers are restored before the pointer is cleared, so the handler never
        // outlives the engine it refers to.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        runningEngine = nullptr;
    }
    if (!identified) {
        // The engine's last error explains the failure; the given text is the fallback passed to
        // `modemFailure`.
        complain(modemFailure(engine.lastError(), engineSettings.portDevice,
                              say("identification was stopped", "определение остановлено")));
        return 1;
    }
    printProfile(engineSettings, engine.state().profile, capabilities);
    if (voiceFound)
        printVoice(engineSettings.english, voiceInfo);
    return 0;
}

}  // namespace pmfax
