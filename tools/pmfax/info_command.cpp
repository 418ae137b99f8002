// pmfax info: identifies the modem behind the port setting (or the given device) and prints
// its profile; with --trace, the dialogue too.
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

void printProfile(const pelmar::engine::EngineSettings& settings,
                  const pelmar::engine::ModemProfile& p) {
    std::printf("Port: %s\n", settings.portDevice.c_str());
    std::printf("Device name: %s\n", p.deviceName.c_str());
    std::printf("Modem type: %d%s\n", p.family, p.family == 0 ? " (not recognised)" : "");
    std::printf("Voice capable: %s\n", p.voiceCapable ? "yes" : "no");
    if (p.voiceCapable) {
        std::printf("Voice commands: %s\n", p.hashCommandSet ? "#" : "+V");
        std::printf("Voice line code: %d\n", p.voiceLineCode);
    }
    std::printf("Variant: %s\n", p.variant ? "yes" : "no");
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
    engineSettings.showTrace = trace;
    engineSettings.playSound = false;

    PrintingHost host;
    pelmar::line::LineAccess line;
    Engine engine(host, line, engineSettings);
    bool identified = false;
    {
        pelmar::engine::EngineThread thread(engine);
        runningEngine = &engine;
        std::signal(SIGINT, stopOnSignal);
        std::signal(SIGTERM, stopOnSignal);
        thread.start([&](Engine& e) { identified = e.identifyAtProgramStart(); });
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
    printProfile(engineSettings, engine.state().profile);
    return 0;
}

}  // namespace pmfax
