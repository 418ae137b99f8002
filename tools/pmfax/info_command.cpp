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
#include "pelmar/platform/settings.h"
#include "printing_host.h"

namespace pmfax {
namespace {

using pelmar::engine::Engine;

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

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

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
    bool class1 = std::find(c.classes.begin(), c.classes.end(), "1") != c.classes.end();
    if (class1) {
        printLine(en, "Sends", "Передача",
                  orNone(pelmar::engine::modulationText(c.transmitRates)));
        printLine(en, "Receives", "Приём",
                  orNone(pelmar::engine::modulationText(c.receiveRates)));
    } else {
        printLine(en, "Class 1 fax", "Факс класса 1",
                  en ? "not offered: this modem cannot send faxes with Pelmar"
                     : "не поддерживается: этим модемом Pelmar не может передавать факсы");
    }
    std::string voice = p.voiceCapable
                            ? (en ? "yes, command set " : "да, набор команд ") +
                                  std::string(p.hashCommandSet ? "#" : "+V")
                            : (en ? "no" : "нет");
    printLine(en, "Voice", "Голос", voice);
    if (p.family != 0)
        printLine(en, "Modem family", "Тип модема", std::to_string(p.family));
}

}  // namespace

int runInfo(const std::vector<std::string>& args) {
    std::string device;
    bool trace = false;
    const std::string usageText =
        say("usage: pmfax info [--device PATH] [--trace]\n"
            "  identifies the modem on the configured port (or PATH) and prints its profile\n",
            "использование: pmfax info [--device ПУТЬ] [--trace]\n"
            "  определяет модем на настроенном порту (или ПУТЬ) и печатает его свойства\n");
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText.c_str());
            return 0;
        } else if (args[i] == "--device" && i + 1 < args.size()) {
            device = args[++i];
        } else if (args[i] == "--trace") {
            trace = true;
        } else {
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
    Engine engine(host, line, engineSettings);
    bool identified = false;
    pelmar::engine::ModemCapabilities capabilities;
    {
        pelmar::engine::EngineThread thread(engine);
        runningEngine = &engine;
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        thread.start([&](Engine& e) { identified = e.describeModem(capabilities); });
        thread.waitIdle();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        runningEngine = nullptr;
    }
    if (!identified) {
        complain(modemFailure(engine.lastError(), engineSettings.portDevice,
                              say("identification was stopped", "определение остановлено")));
        return 1;
    }
    printProfile(engineSettings, engine.state().profile, capabilities);
    return 0;
}

}  // namespace pmfax
