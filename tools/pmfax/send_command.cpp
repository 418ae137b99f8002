// pmfax send: sends a ".pmx" or TIFF document the way the console's Dial key does, with the
// installation folder's settings; prints the status texts as they change and, with --trace,
// the protocol trace. Ctrl-C ends the call properly (DCN, hang-up, journal).
#include <csignal>
#include <cstdio>
#include <string>

#include "command.h"
#include "printing_host.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/engine_thread.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_writer.h"

namespace pmfax {
namespace {

using pelmar::engine::Engine;
using pelmar::engine::JournalWord;
using pelmar::engine::TransmitOutcome;
namespace journal = pelmar::records::journal;

// Exit codes, as the help text lists them.
enum SendExit {
    kSent = 0,
    kFailed = 1,
    kUsage = 2,
    kBusy = 3,
    kNoAnswer = 4,
    kRefused = 5,
    kStopped = 6,
    kModemError = 7,
};

const char* const kSendUsage =
    "usage: pmfax send [--device PATH] [--fine] [--speed BPS] [--trace] NUMBER FILE\n"
    "  sends FILE (.pmx or TIFF) to NUMBER with the installation folder's settings\n"
    "  --device PATH  the modem's device for this run (instead of the port setting)\n"
    "  --fine         high quality (fine resolution) when the remote offers it\n"
    "  --speed BPS    highest rate for this recipient (2400 ... 14400)\n"
    "  --trace        print the protocol trace\n"
    "exit status: 0 the last page was confirmed, 1 failed, 2 usage, 3 busy,\n"
    "  4 no answer, 5 refused by the remote, 6 stopped (Ctrl-C), 7 port or modem error\n";

class SendHost : public PrintingHost {
  public:
    SendHost(const pelmar::Settings& settings) : settings_(settings) {}

    void appendJournal(const pelmar::engine::JournalEntry& entry) override {
        bool english = settings_.english();
        journal::Outcome outcome = journal::Outcome::Failed;
        if (entry.result == pelmar::engine::journalWord(JournalWord::sentOk, english))
            outcome = journal::Outcome::Sent;
        else if (entry.result == pelmar::engine::journalWord(JournalWord::cancelled, english))
            outcome = journal::Outcome::Cancelled;
        journal::Resolution resolution =
            entry.quality == pelmar::engine::journalWord(JournalWord::highQuality, english)
                ? journal::Resolution::High
                : journal::Resolution::Normal;
        int pages = entry.pages.empty() ? 0 : std::stoi(entry.pages);
        journal::JournalEvent event =
            journal::faxSentEvent(entry.documentPath, pelmar::processClock().localNow(), pages,
                                  resolution, outcome, entry.remote, entry.remote, entry.note);
        pelmar::records::RecordStore store(settings_.installFolder());
        // The journal file is made on first use, as the console does when it starts.
        store.createDB(static_cast<int>(pelmar::records::RecordKind::Journal));
        journal::JournalStyle style{
            english ? journal::Language::English : journal::Language::Russian,
            settings_.dateOrder()};
        if (pelmar::Status written = journal::appendJournalEvent(store, event, style); !written)
            std::fprintf(stderr, "pmfax: journal: %s\n", written.message().c_str());
    }

  private:
    const pelmar::Settings& settings_;
};

Engine* sendingEngine = nullptr;

extern "C" void stopSendOnSignal(int) {
    if (sendingEngine)
        sendingEngine->stop();
}

void printField(pelmar::engine::TransmitField which, std::string_view text) {
    if (which == pelmar::engine::TransmitField::page)
        return;  // the status line says which page goes out
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

pelmar::engine::TransmitConfig transmitConfig(const pelmar::Settings& settings) {
    namespace s = pelmar::setting;
    pelmar::engine::TransmitConfig config;
    std::string country = settings.countryCode();
    pelmar::engine::DialPrefixes prefixes = pelmar::engine::dialPrefixesOf(country);
    config.dial.nationalPrefix = settings.get(s::NDD);
    config.dial.internationalPrefix = settings.get(s::IDD);
    if (config.dial.nationalPrefix.empty()) {
        config.dial.nationalPrefix = prefixes.national;
        config.dial.internationalPrefix = prefixes.international;
    }
    config.dial.useCallingCard = settings.get(s::FlagUseCard) != 0;
    config.dial.ruleInternational = settings.get(s::CIR);
    config.dial.ruleLongDistance = settings.get(s::CLDR);
    config.dial.ruleLocal = settings.get(s::CLR);
    config.dial.cardNumber = settings.get(s::CN).value_or("");
    config.pulseDialling = settings.get(s::TonePulse) != 0;
    config.secondsBeforeNext = settings.get(s::SecBeforeNext);
    config.maxFaxSpeed = settings.get(s::MaxFaxSpeed);
    config.identity = {country, settings.get(s::CityCode), settings.get(s::FaxNumber)};
    config.sender = settings.get(s::Sender);
    config.workFolder = settings.installFolder() / "TFD";
    config.dateFormat =
        settings.dateOrder() == pelmar::DateOrder::MonthFirst ? "mm-dd-yyyy" : "dd.mm.yyyy";
    config.showField = printField;
    return config;
}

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

}  // namespace

int runSend(const std::vector<std::string>& args) {
    std::string device;
    bool trace = false;
    pelmar::engine::TransmitJob job;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--device" && i + 1 < args.size()) {
            device = args[++i];
        } else if (args[i] == "--fine") {
            job.fineWanted = true;
        } else if (args[i] == "--speed" && i + 1 < args.size()) {
            int bps = std::atoi(args[++i].c_str());
            if (bps < 2400 || bps > 14400) {
                std::fprintf(stderr, "%s", kSendUsage);
                return kUsage;
            }
            job.recipientRateLimit = pelmar::engine::rateCodeOfBitsPerSecond(bps);
        } else if (args[i] == "--trace") {
            trace = true;
        } else if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", kSendUsage);
            return kSent;
        } else if (!args[i].empty() && args[i][0] == '-') {
            std::fprintf(stderr, "%s", kSendUsage);
            return kUsage;
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "%s", kSendUsage);
        return kUsage;
    }
    job.number = positional[0];
    job.document = std::filesystem::absolute(positional[1]);
    if (!std::filesystem::is_regular_file(job.document)) {
        std::fprintf(stderr, "pmfax: %s: no such document\n", job.document.c_str());
        return kUsage;
    }

    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    pelmar::engine::EngineSettings engineSettings = pelmar::engine::readEngineSettings(settings);
    engineSettings.serialMode = true;  // the tool speaks to the modem through its device
    if (!device.empty())
        engineSettings.portDevice = device;
    engineSettings.showTrace = trace;
    engineSettings.playSound = false;

    SendHost host(settings);
    pelmar::line::LineAccess line;
    Engine engine(host, line, engineSettings);
    pelmar::engine::Transmitter transmitter(engine, host, job, transmitConfig(settings));
    bool initialised = false;
    {
        pelmar::engine::EngineThread thread(engine);
        sendingEngine = &engine;
        std::signal(SIGINT, stopSendOnSignal);
        std::signal(SIGTERM, stopSendOnSignal);
        thread.start([&](Engine& e) {
            initialised = e.initModem({});
            if (initialised)
                transmitter.TransmitFax(pelmar::engine::TransmitMode::dial);
        });
        thread.waitIdle();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        sendingEngine = nullptr;
    }
    if (!initialised) {
        std::string reason = engine.lastError().empty()
                                 ? engineSettings.portDevice.string() + ": the modem was not ready"
                                 : engine.lastError();
        std::fprintf(stderr, "pmfax: %s\n", reason.c_str());
        return kModemError;
    }
    return exitOf(transmitter.outcome());
}

}  // namespace pmfax
