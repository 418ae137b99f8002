// pmfax send: sends a ".pmx" or TIFF document the way the console's Dial key does, with the
// installation folder's settings; prints the status texts as they change and, with --trace,
// the protocol trace. Ctrl-C ends the call properly (DCN, hang-up, journal).
#include <csignal>
#include <cstdio>
#include <string>

#include "command.h"
#include "document_pages.h"
#include "fax_sending.h"
#include "journal_host.h"
#include "messages.h"
#include "modem_port.h"
#include "pelmar/console/prepare/document_preparation.h"
#include "pelmar/console/session_settings.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/engine_thread.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/settings_table.h"

namespace pmfax {
namespace {

using pelmar::engine::Engine;
using pelmar::engine::TransmitOutcome;

// Exit codes, as the help text lists them.
enum SendExit {
    kSent = 0,
    kFailed = 1,
    kUsage = 2,
    kBusy = 3,
    kNoAnswer = 4,
    kRefused = 5,
    // Returned when SIGINT or SIGTERM stopped the engine and the transmitter reports the stopped
    // outcome.
    kStopped = 6,
    // Also the result when no modem device is found for the settings or initModem fails.
    kModemError = 7,
};

// Help text in both languages. The exit codes it lists match SendExit and exitOf below, so a
// change to either must be made in the text too.
std::string sendUsage() {
    return say(
        "usage: pmfax send [--device PATH] [--fine] [--speed BPS] [--trace] NUMBER FILE\n"
        "  sends FILE (.pmx or TIFF; PDF, PostScript, office, text or .bmp files are made into a\n"
        "  document in OutBox first) to NUMBER with the installation folder's settings\n"
        "  --device PATH  the modem's device for this run (instead of the port setting)\n"
        "  --fine         high quality (fine resolution) when the remote offers it\n"
        "  --speed BPS    highest rate for this recipient (2400, 4800, 7200, 9600, 12000, 14400)\n"
        "  --trace        print the protocol trace\n"
        "exit status: 0 the last page was confirmed, 1 failed, 2 usage or a document that\n"
        "  cannot be sent, 3 busy, 4 no answer, 5 refused by the remote, 6 stopped (Ctrl-C),\n"
        "  7 port or modem error\n",
        "использование: pmfax send [--device ПУТЬ] [--fine] [--speed БИТ/С] [--trace] НОМЕР ФАЙЛ\n"
        "  отправляет ФАЙЛ (.pmx или TIFF) на НОМЕР с настройками папки установки\n"
        "  --device ПУТЬ  устройство модема для этого запуска (вместо настройки порта)\n"
        "  --fine         высокое качество (если удалённый аппарат его допускает)\n"
        "  --speed БИТ/С  наибольшая скорость (2400, 4800, 7200, 9600, 12000, 14400)\n"
        "  --trace        печатать протокол\n"
        "код выхода: 0 последняя страница подтверждена, 1 ошибка, 2 неверный вызов или\n"
        "  документ, который нельзя отправить, 3 занято, 4 нет ответа, 5 отказ удалённого\n"
        "  аппарата, 6 остановлено (Ctrl-C), 7 ошибка порта или модема\n");
}

// Reports one usage problem on stderr, followed by the full usage text, and gives exit 2.
int usageError(const std::string& text) {
    complain(text);
    std::fprintf(stderr, "%s", sendUsage().c_str());
    return kUsage;
}

// Lets the signal handler reach the engine. It points at transmitJob's engine only between
// installing and restoring the handlers and is null otherwise, so a signal outside that window
// does nothing.
Engine* sendingEngine = nullptr;

// Handler for SIGINT and SIGTERM. It only asks the engine to stop; the transmitter then reports
// the stopped outcome, which exitOf maps to 6.
extern "C" void stopSendOnSignal(int) {
    if (sendingEngine)
        sendingEngine->stop();
}

// Given to the transmitter as its showField callback. Each field's text except the page is printed
// on its own line and flushed at once, so a pipe sees status changes as they happen.
void printField(pelmar::engine::TransmitField which, std::string_view text) {
    if (which == pelmar::engine::TransmitField::page)
        return;  // the status line says which page goes out
    // %.*s prints exactly text.size() bytes, because a string_view need not end with a null
    // character.
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

// Covers all six outcomes. The return after the switch only serves a value outside the
// enumerators.
int exitOf(TransmitOutcome outcome) {
    switch (outcome) {
        case TransmitOutcome::sent:
            return kSent;
        case TransmitOutcome::busy:
            return kBusy;
        case TransmitOutcome::noAnswer:
            return kNoAnswer;
        case TransmitOutcome::refused:
            return kRefused;
        case TransmitOutcome::stopped:
            return kStopped;
        case TransmitOutcome::failed:
            return kFailed;
    }
    return kFailed;
}

// A PDF, PostScript, office, text or bitmap file made into a new document in "OutBox" in the
// form "FaxDocFormat" asks for; nothing with the reason said when it cannot be.
std::optional<std::filesystem::path> prepareForSending(const std::filesystem::path& input,
                                                       const pelmar::Settings& settings) {
    namespace s = pelmar::setting;
    // The request makes the new document in OutBox, dated by the process clock in the date order
    // the DateFormat setting gives.
    pelmar::console::PrepareRequest request;
    request.input = input;
    request.outBox = settings.installFolder() / pelmar::names::kOutBox;
    // Any non-zero FaxDocFormat asks for TIFF; zero asks for .pmx.
    request.tiff = settings.get(s::FaxDocFormat) != 0;
    request.moment = pelmar::processClock().localNow();
    request.dateOrder = pelmar::dateOrderOfFormat(settings.get(s::DateFormat));
    // Text rendered into the document follows the tool's message language.
    request.render.russian = !english();
    pelmar::console::PrepareOutcome outcome = pelmar::console::prepareDocument(request);
    if (!outcome.ok()) {
        // The prepare library's message in the tool's language, with the low-level reason appended
        // in parentheses and made printable.
        std::string text = pelmar::console::prepareMessageText(outcome.message, !english());
        if (!outcome.reason.empty())
            text += " (" + printable(outcome.reason) + ")";
        complain(printable(input.string()) + ": " + text +
                 say("; nothing was sent", "; ничего не отправлено"));
        return std::nullopt;
    }
    // The page count is printed only when a new document was made.
    if (outcome.created)
        std::printf("%s: %s\n", printable(outcome.document.string()).c_str(),
                    pagesText(static_cast<size_t>(outcome.pages)).c_str());
    return outcome.document;
}

}  // namespace

// Runs one transmission on an engine thread and returns a SendExit code. When journalled is given,
// it is filled with whether the journal host wrote an entry; runSend passes nullptr.
int transmitJob(const pelmar::Settings& settings, const std::filesystem::path& device,
                const pelmar::engine::TransmitJob& job, bool trace, bool* journalled) {
    // Always holds the device passed in.
    std::optional<std::filesystem::path> port = device;
    pelmar::engine::EngineSettings engineSettings = pelmar::engine::readEngineSettings(settings);
    engineSettings.english = english();  // "Language", else the locale
    // Serial mode with the given device overrides whatever line the settings name.
    engineSettings.serialMode = true;    // the tool speaks to the modem through its device
    engineSettings.portDevice = *port;
    engineSettings.portName = port->string();
    engineSettings.showTrace = trace;
    engineSettings.playSound = false;

    // JournalHost receives the engine's session reports; its journalled flag is read only after
    // the thread has finished.
    JournalHost host(settings);
    pelmar::line::LineAccess line;
    Engine engine(host, line, engineSettings);
    pelmar::engine::TransmitConfig config = pelmar::console::transmitConfigOf(settings);
    // The transmit config comes from the same settings the console uses; only the status output is
    // replaced.
    config.showField = printField;
    pelmar::engine::Transmitter transmitter(engine, host, job, std::move(config));
    bool initialised = false;
    {
        // The thread lives only in this block, so the engine has stopped working before the
        // results below are read.
        pelmar::engine::EngineThread thread(engine);
        // The pointer is set before the handlers are installed, so a signal that arrives at once
        // already finds the engine.
        sendingEngine = &engine;
        std::signal(SIGINT, stopSendOnSignal);
        std::signal(SIGTERM, stopSendOnSignal);
        thread.start([&](Engine& e) {
            // The transmitter dials only after the modem accepted initialisation. Otherwise
            // initialised stays false, and the result is kModemError.
            initialised = e.initModem({});
            if (initialised)
                transmitter.TransmitFax(pelmar::engine::TransmitMode::dial);
        });
        // Blocks until the work given to start() is done, whether the call ended, failed or was
        // stopped.
        thread.waitIdle();
        // Default handlers are restored before the pointer is cleared, so a further Ctrl-C after
        // this point ends the program the usual way.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        sendingEngine = nullptr;
    }
    if (!initialised) {
        // The complaint is built from the engine's last error and the device, with a fallback
        // phrase for when the engine gives none.
        complain(modemFailure(engine.lastError(), engineSettings.portDevice,
                              say("the modem was not ready", "модем не был готов")));
        if (journalled)
            *journalled = host.journalled;
        return kModemError;
    }
    if (journalled)
        *journalled = host.journalled;
    // The journal flag is reported before the outcome is mapped, the same as on the failure path
    // above.
    return exitOf(transmitter.outcome());
}

// Parses the arguments, reads the document fully, finds the modem and only then calls transmitJob.
// Every refusal before that returns without opening the port.
int runSend(const std::vector<std::string>& args) {
    std::string device;
    bool trace = false;
    pelmar::engine::TransmitJob job;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Says whether a following argument exists for --device or --speed to take as its value.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--device" || arg == "--speed") {
            if (!hasValue)
                return usageError(arg + say(" needs a value", " требует значения"));
            // Consumes the value, so it is never taken as a positional argument.
            const std::string& value = args[++i];
            if (arg == "--device") {
                device = value;
                continue;
            }
            // Only the exact decimal spellings match: "09600" or "9600 " is refused just like
            // "99999".
            static const int kRates[] = {2400, 4800, 7200, 9600, 12000, 14400};
            int bps = 0;
            for (int rate : kRates)
                if (value == std::to_string(rate))
                    bps = rate;
            if (bps == 0)
                return usageError(say("--speed must be one of 2400, 4800, 7200, 9600, 12000, "
                                      "14400 (not \"",
                                      "--speed должен быть одним из 2400, 4800, 7200, 9600, "
                                      "12000, 14400 (а не \"") +
                                  printable(value) + "\")");
            // The rate limit is stored as the engine's rate code, not in bits per second.
            job.recipientRateLimit = pelmar::engine::rateCodeOfBitsPerSecond(bps);
        } else if (arg == "--fine") {
            job.fineWanted = true;
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--help" || arg == "-h") {
            std::printf("%s", sendUsage().c_str());
            // Help goes to standard output with exit 0, and the remaining arguments are not
            // checked.
            return kSent;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError(say("send: unknown option ", "send: неизвестный параметр ") +
                              printable(arg));
        } else {
            positional.push_back(arg);
        }
    }
    // Exactly NUMBER then FILE. The number is passed on as text, without checks here.
    if (positional.size() != 2)
        return usageError(say("send needs a NUMBER and a FILE", "send требует НОМЕР и ФАЙЛ"));
    job.number = positional[0];
    // Made absolute, so the engine and the journal see the same path whatever the working
    // directory is.
    job.document = std::filesystem::absolute(positional[1]);

    // The whole document is read before anything touches the modem: a document that cannot be
    // sent is refused with the reader's reason and nobody is called.
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    // Applied before any message below, so refusals come in the configured language.
    useLanguageOf(settings);
    // Anything but a fax document is first made into one in "OutBox", where it stays for the
    // journal's entry.
    DocumentKind kind = pelmar::console::documentTypeOf(job.document);
    if (kind != DocumentKind::Pmx && kind != DocumentKind::Tiff) {
        std::optional<std::filesystem::path> prepared = prepareForSending(job.document, settings);
        if (!prepared)
            return kUsage;
        job.document = *prepared;
        // The kind is taken again from the prepared document, which is .pmx or TIFF as
        // FaxDocFormat chose.
        kind = pelmar::console::documentTypeOf(job.document);
    }
    // The page callback does nothing; only the result matters here, such as "page 3 of 3 is
    // missing".
    DocumentRead read = readDocumentPages(job.document, kind, [](auto&&, int) {});
    if (!read.ok) {
        complain(printable(job.document.string()) + ": " + read.reason +
                 say("; nothing was sent", "; ничего не отправлено"));
        // A document that cannot be read is a usage error (exit 2), and no port has been opened
        // yet.
        return kUsage;
    }

    // Given --device's value, which is empty when the option was not used. No device means exit 7
    // without a call.
    std::optional<std::filesystem::path> port = modemDevice(settings, device);
    if (!port)
        return kModemError;
    return transmitJob(settings, *port, job, trace, nullptr);
}

}  // namespace pmfax
