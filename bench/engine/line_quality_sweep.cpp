// Fax calls over impaired lines of the virtual line, three pairings for each line setting:
// SpanDSP's fax terminal to itself, our transmitter to SpanDSP's terminal, and SpanDSP's
// terminal to our receiver. Each call reports pages delivered, the final rate, bad rows and
// the call time (the SpanDSP end's, from answer to the end of the call), and a table at the
// end says whether ours delivers every page wherever SpanDSP's pair does.
// Run by hand (about fifteen minutes, real time):
//   build/bench/engine/line_quality_sweep [--logs=DIR] [--benchmark_filter=noise-53]
// --logs keeps our side's trace and the line's log of every call in DIR.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "interop_support.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace {

using namespace std::chrono_literals;
using namespace pelmar;

// The name appears in benchmark names, log tags and table rows; args are appended to each
// pairing's own vline arguments.
struct LineSetting {
    std::string name;
    std::vector<std::string> args;  // vline's line options
};

// From a clean line to beyond where SpanDSP's own pair still gets through.
const std::vector<LineSetting> kSettings = {
    {"clean", {}},
    {"noisy", {"--line", "noisy"}},
    {"noise-53", {"--noise", "-53"}},
    {"noise-50", {"--noise", "-50"}},
    {"noise-47", {"--noise", "-47"}},
    {"noise-44", {"--noise", "-44"}},
    {"poor", {"--line", "poor"}},
    {"loss12-noise55", {"--loss", "12", "--noise", "-55", "--codec", "alaw"}},
};

// The order must match kPairingNames, which main indexes by the enum's value.
enum class Pairing { spandspPair, oursToSpandsp, spandspToOurs };
const char* const kPairingNames[] = {"spandsp->spandsp", "ours->spandsp", "spandsp->ours"};

// kPages sets both how many pages makePages builds and what allDelivered requires.
constexpr int kPages = 2;
constexpr int kPageRows = 320;  // fine rows

// ran is set only once the page file was saved and the virtual line started; numbers the ends did
// not report stay 0.
struct CallResult {
    bool ran = false;
    int pages = 0;  // pages the receiving end kept
    int rate = 0;
    long badRows = 0;
    long callMs = 0;
    std::string status;  // "ok" when both ends finished the call as a success
};

// Filled by runCall and read by printTable after the run; a second run of the same setting and
// pairing replaces the first result.
std::map<std::pair<std::string, Pairing>, CallResult> g_results;
// Set from --logs=; empty means keepLogs copies nothing.
std::filesystem::path g_logs;

// Collects our side's trace text for keepLogs and the session reports that spandspToOurs checks
// for a completed call.
class SweepHost : public engine::EngineHost {
  public:
    void showStatus(std::string_view, engine::StatusColour, bool) override {}
    void trace(std::string_view lines) override { traced.append(lines); }
    void playSound(std::string_view) override {}
    void appendJournal(const engine::SessionReport& report) override { journal.push_back(report); }

    std::string traced;
    std::vector<engine::SessionReport> journal;
};

// Text-like pages: lines of word blocks 24 rows apart, hatched so they code densely.
std::vector<imaging::PageImage> makePages() {
    std::vector<imaging::PageImage> pages;
    for (int n = 0; n < kPages; ++n) {
        imaging::PageImage page = imaging::PageImage::filled(1728, kPageRows);
        // Seeded from the page number, so every pairing and setting sends the same pages.
        unsigned state = 4242u + static_cast<unsigned>(n);
        // Text lines start at row 80, 24 rows apart, while line + 16 stays below kPageRows - 80;
        // with 320 rows that gives lines at 80, 104, 128, 152, 176 and 200.
        for (int line = 80; line + 16 < kPageRows - 80; line += 24)
            for (int x = 120; x < 1600;) {
                // Linear congruential step; bits 16 and up choose a word 20 to 109 pixels wide.
                state = state * 1103515245u + 12345u;
                int word = 20 + static_cast<int>((state >> 16) % 90);
                for (int y = line; y < line + 14; ++y)
                    for (int i = 0; i < word && x + i < 1608; ++i)
                        if (((x + i) / 3 + y) % 4 != 0)
                            page.setPixel(x + i, y, false);
                // A 14-pixel gap follows each word; the inner loop also clips words at column
                // 1608.
                x += word + 14;
            }
        pages.push_back(std::move(page));
    }
    return pages;
}

// A missing key or empty value gives 0, as does a value atoi cannot read.
int number(std::map<std::string, std::string>& line, const char* key) {
    auto found = line.find(key);
    return found == line.end() || found->second.empty() ? 0 : std::atoi(found->second.c_str());
}

// The result line of the SpanDSP machine in `role`; empty when it wrote none.
std::map<std::string, std::string> machineResult(const std::filesystem::path& results,
                                                 const std::string& role) {
    // The first result line whose role matches is taken.
    for (auto& line : ::vline::testing::readResults(results))
        if (line["role"] == role)
            return line;
    return {};
}

void keepLogs(const std::string& tag, const std::filesystem::path& folder,
              const std::string& traced) {
    if (g_logs.empty())
        return;
    std::error_code ignored;
    // Copy errors are ignored, so a call that left no vline.log simply keeps no line log.
    std::filesystem::create_directories(g_logs, ignored);
    std::filesystem::copy_file(folder / "vline.log", g_logs / (tag + ".vline.log"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    // The SpanDSP pair passes no trace, so only the line log is kept for it.
    if (!traced.empty())
        if (FILE* file = std::fopen((g_logs / (tag + ".trace.txt")).c_str(), "w")) {
            std::fwrite(traced.data(), 1, traced.size(), file);
            std::fclose(file);
        }
}

// Both ends are SpanDSP machines on the virtual line: the receiver answers number 200 and the
// caller dials 200, both writing result lines to the same file.
CallResult spandspPair(const LineSetting& setting, const std::string& tag) {
    CallResult result;
    testing::TempFolder folder;
    auto document = folder.path() / "doc.tif";
    auto results = folder.path() / "results.txt";
    // A page file that cannot be written returns a result with ran still false, as does a line
    // that will not start.
    if (!imaging::saveTiff(document, makePages()))
        return result;
    std::vector<std::string> args = {
        "--machine",
        "role=receive,number=200,resolution=fine,file=" + (folder.path() / "in.tif").string() +
            ",result=" + results.string(),
        "--machine",
        "role=call,dial=200,delay=0,resolution=fine,file=" + document.string() +
            ",result=" + results.string(),
        "--timeout",
        "150"};
    args.insert(args.end(), setting.args.begin(), setting.args.end());
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(args, folder.path().string(), &error);
    if (!line)
        return result;
    // The wait runs longer than the line's own --timeout of 150, so the line normally ends by
    // itself first.
    line->wait(160s);
    auto receiver = machineResult(results, "receive");
    auto caller = machineResult(results, "call");
    result.ran = true;
    result.pages = number(receiver, "pages");
    result.rate = number(receiver, "rate");
    result.badRows = number(receiver, "bad_rows");
    result.callMs = number(receiver, "call_ms");
    // "ok" needs both SpanDSP ends to report ok.
    result.status = receiver["status"] == "ok" && caller["status"] == "ok" ? "ok" : "failed";
    keepLogs(tag, folder.path(), {});
    return result;
}

CallResult oursToSpandsp(const LineSetting& setting, const std::string& tag) {
    CallResult result;
    testing::TempFolder folder;
    auto document = folder.path() / "Doc.pmx";
    auto results = folder.path() / "results.txt";
    if (!imaging::savePmx(document, makePages(), 0))
        return result;
    // The port name includes the process id, so simultaneous sweeps get different ports.
    std::string port = (folder.path() / ("ttySweepTx" + std::to_string(::getpid()))).string();
    std::vector<std::string> args = {
        "--modem",
        port + "=100",
        "--machine",
        "role=receive,number=200,resolution=fine,file=" + (folder.path() / "in.tif").string() +
            ",result=" + results.string(),
        "--calls",
        "1",
        "--timeout",
        "150"};
    args.insert(args.end(), setting.args.begin(), setting.args.end());
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(args, folder.path().string(), &error);
    if (!line)
        return result;
    SweepHost host;
    line::LineAccessConfig config;
    // Lock folders sit inside the temporary folder, which is removed with it.
    config.lockFolders = {folder.path() / "lock", folder.path() / "fallback"};
    line::LineAccess access(config);
    engine::EngineSettings settings;
    settings.portDevice = port;
    settings.showTrace = true;
    engine::Engine engine(host, access, settings);
    bool confirmed = false;
    // If the modem cannot be set up, confirmed stays false and the call is still reported as run,
    // with status "failed".
    if (engine.initModem({})) {
        engine::TransmitJob job;
        job.document = document;
        job.number = "200";
        job.fineWanted = true;
        engine::TransmitConfig transmit;
        transmit.identity = {"7", "812", "5551234"};
        transmit.workFolder = folder.path() / "TFD";
        engine::Transmitter transmitter(engine, host, job, transmit);
        confirmed = transmitter.TransmitFax(engine::TransmitMode::dial);
    }
    // Our transmitter has finished; this waits for the line and SpanDSP's receiver to write their
    // results.
    line->wait(60s);
    auto receiver = machineResult(results, "receive");
    result.ran = true;
    result.pages = number(receiver, "pages");
    result.rate = number(receiver, "rate");
    result.badRows = number(receiver, "bad_rows");
    result.callMs = number(receiver, "call_ms");
    // Success needs SpanDSP's receiver to report ok and our transmitter to return true.
    result.status = receiver["status"] == "ok" && confirmed ? "ok" : "failed";
    keepLogs(tag, folder.path(), host.traced);
    return result;
}

CallResult spandspToOurs(const LineSetting& setting, const std::string& tag) {
    CallResult result;
    testing::TempFolder folder;
    auto document = folder.path() / "send.tif";
    auto results = folder.path() / "results.txt";
    if (!imaging::saveTiff(document, makePages()))
        return result;
    // The caller dials 100, the number our modem's port is given on the line below.
    std::string port = (folder.path() / ("ttySweepRx" + std::to_string(::getpid()))).string();
    std::vector<std::string> args = {"--modem",
                                     port + "=100",
                                     "--machine",
                                     "role=call,dial=100,delay=500,resolution=fine,file=" +
                                         document.string() + ",result=" + results.string(),
                                     "--first-ring",
                                     "300",
                                     "--ring-period",
                                     "2000",
                                     "--timeout",
                                     "150"};
    args.insert(args.end(), setting.args.begin(), setting.args.end());
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(args, folder.path().string(), &error);
    if (!line)
        return result;
    SweepHost host;
    line::LineAccessConfig config;
    config.lockFolders = {folder.path() / "lock", folder.path() / "fallback"};
    line::LineAccess access(config);
    engine::EngineSettings settings;
    settings.portDevice = port;
    settings.showTrace = true;
    settings.waitCalls = 1;
    settings.useVoiceForAnswering = false;
    engine::Engine engine(host, access, settings);
    engine::ReceiveSettings receiving;
    receiving.inBox = folder.path() / "InBox";
    receiving.identity = {"7", "812", "5550100"};
    engine::FaxReceiver receiver(engine, host, receiving);
    bool received = false;
    engine::InitOptions init;
    init.waitForCalls = true;
    // receiveFax runs on another thread so this one can stop the engine if no answer comes within
    // 140 s, below the line's 150 timeout; get then waits for the receive to return.
    if (engine.initModem(init)) {
        auto done = std::async(std::launch::async,
                               [&] { return receiver.receiveFax(engine::ReceiveMode::answer); });
        if (done.wait_for(140s) != std::future_status::ready)
            engine.stop();
        received = done.get();
    }
    line->wait(30s);
    auto caller = machineResult(results, "call");
    result.ran = true;
    // Pages and bad rows come from our receiver; the rate and call time come from the SpanDSP
    // caller's result line.
    result.pages = receiver.pagesStored();
    result.rate = number(caller, "rate");
    result.badRows = receiver.badLines();
    result.callMs = number(caller, "call_ms");
    // Exactly one journal entry, with a completed outcome, is required; none or several count as
    // failure.
    bool completed =
        host.journal.size() == 1 && host.journal[0].outcome == engine::SessionOutcome::completed;
    result.status = received && completed && caller["status"] == "ok" ? "ok" : "failed";
    keepLogs(tag, folder.path(), host.traced);
    return result;
}

void runCall(benchmark::State& state, const LineSetting& setting, Pairing pairing) {
    // The tag names the log files, for example "noisy.ours-tx".
    std::string tag = setting.name + "." +
                      (pairing == Pairing::spandspPair     ? "spandsp-pair"
                       : pairing == Pairing::oursToSpandsp ? "ours-tx"
                                                           : "ours-rx");
    CallResult result;
    // Registered with one iteration; the manual time is the call time reported by the SpanDSP end,
    // 0 when it reported none.
    for (auto _ : state) {
        result = pairing == Pairing::spandspPair     ? spandspPair(setting, tag)
                 : pairing == Pairing::oursToSpandsp ? oursToSpandsp(setting, tag)
                                                     : spandspToOurs(setting, tag);
        state.SetIterationTime(static_cast<double>(result.callMs) / 1000.0);
    }
    // Counters and label are still set after the skip, all zero or empty.
    if (!result.ran)
        state.SkipWithError("the virtual line or the page file could not be set up");
    state.counters["pages"] = result.pages;
    state.counters["rate"] = result.rate;
    state.counters["bad_rows"] = static_cast<double>(result.badRows);
    state.counters["call_ms"] = static_cast<double>(result.callMs);
    state.SetLabel(result.status);
    // Kept for printTable under the setting name and pairing.
    g_results[{setting.name, pairing}] = result;
}

std::string cell(const CallResult& r) {
    if (!r.ran)
        return "-";
    char text[96];
    std::snprintf(text, sizeof text, "%d/%d %s, %d, %ld bad, %.1f s", r.pages, kPages,
                  r.status.c_str(), r.rate, r.badRows, static_cast<double>(r.callMs) / 1000.0);
    return text;
}

// Delivered means run, ok at both ends and every page kept.
bool allDelivered(const CallResult& r) {
    return r.ran && r.status == "ok" && r.pages == kPages;
}

// The sweep's table: at every setting where SpanDSP's pair delivers every page, ours must too,
// both ways.
void printTable() {
    std::printf(
        "\n| line | SpanDSP -> SpanDSP | ours -> SpanDSP | SpanDSP -> ours | target |\n"
        "|---|---|---|---|---|\n");
    for (const LineSetting& setting : kSettings) {
        // A pairing that did not run, for example one excluded by --benchmark_filter, yields a
        // default result with ran false.
        auto find = [&](Pairing p) {
            auto found = g_results.find({setting.name, p});
            return found == g_results.end() ? CallResult{} : found->second;
        };
        CallResult pair = find(Pairing::spandspPair);
        CallResult tx = find(Pairing::oursToSpandsp);
        CallResult rx = find(Pairing::spandspToOurs);
        // Settings where the filter ran no pairing are left out of the table.
        if (!pair.ran && !tx.ran && !rx.ran)
            continue;
        // "n/a" when SpanDSP's own pair did not deliver every page; "met" only when our
        // transmitter and receiver both did.
        const char* target = !allDelivered(pair)                    ? "n/a"
                             : allDelivered(tx) && allDelivered(rx) ? "met"
                                                                    : "NOT met";
        std::printf("| %s | %s | %s | %s | %s |\n", setting.name.c_str(), cell(pair).c_str(),
                    cell(tx).c_str(), cell(rx).c_str(), target);
    }
    std::printf(
        "\ncells: pages delivered/sent, outcome, final rate (bit/s), bad rows (at the "
        "receiving end), call time\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    // --logs= is taken out before Google Benchmark sees the arguments, since
    // ReportUnrecognizedArguments would otherwise reject it.
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--logs=", 0) == 0)
            g_logs = arg.substr(7);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Registers 8 settings × 3 pairings = 24 benchmarks named like "noise-53/ours->spandsp", which
    // --benchmark_filter matches; the lambda keeps a reference into kSettings, which lives for the
    // whole program.
    for (const LineSetting& setting : kSettings)
        for (Pairing pairing :
             {Pairing::spandspPair, Pairing::oursToSpandsp, Pairing::spandspToOurs})
            benchmark::RegisterBenchmark(
                (setting.name + "/" + kPairingNames[static_cast<int>(pairing)]).c_str(),
                [&setting, pairing](benchmark::State& state) { runCall(state, setting, pairing); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The table is printed only after every selected benchmark has run.
    printTable();
    return 0;
}
