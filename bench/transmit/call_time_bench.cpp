// Call time of the same 1-page and 3-page documents sent to the virtual line's receiving fax
// machine by our transmitter and by SpanDSP's own fax terminal (a second machine that calls),
// both at 14400 fine. The time is the receiving machine's own: from its answer to the end of
// the call. Run by hand: build-*/transmit_call_bench (a few minutes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "interop_support.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace {

using namespace std::chrono_literals;
using namespace pelmar;

// An engine host whose status, trace and sound calls do nothing, so the engine and transmitter run
// without output.
class QuietHost : public engine::EngineHost {
  public:
    void showStatus(std::string_view, engine::StatusColour, bool) override {}
    void trace(std::string_view) override {}
    void playSound(std::string_view) override {}
};

// A page of text-like blocks: runs of words on lines 24 rows apart.
imaging::PageImage letterPage(int seed, int rows = 600) {
    // 1728 pixels is the fax line width. With the default 600 rows, lines start at rows 100, 124,
    // ... up to 460, sixteen in all, leaving margins above and below.
    imaging::PageImage page = imaging::PageImage::filled(1728, rows);
    unsigned state = 12345u + static_cast<unsigned>(seed);
    for (int line = 100; line + 16 < rows - 100; line += 24) {
        int x = 120;
        while (x < 1600) {
            // Linear congruential step seeded by the page number, so each page gets its own word
            // lengths: 20 to 109 pixels wide, each followed by a 14-pixel gap.
            state = state * 1103515245u + 12345u;
            int word = 20 + static_cast<int>((state >> 16) % 90);
            for (int y = line; y < line + 14; ++y)
                for (int i = 0; i < word && x + i < 1608; ++i)
                    if (((x + i) / 3 + y) % 4 != 0)
                        page.setPixel(x + i, y, false);
            x += word + 14;
        }
    }
    return page;
}

// The receiving machine's call time in ms; 0 when the call failed.
long receiverCallMs(const std::filesystem::path& results) {
    // Takes the first receive row whose status is ok. When there is none, it prints every row to
    // stderr and returns 0, which callTime reads as a failed call.
    auto lines = ::vline::testing::readResults(results);
    for (auto& r : lines)
        if (r["role"] == "receive" && r["status"] == "ok")
            return std::stol(r["call_ms"]);
    for (auto& r : lines)
        std::fprintf(stderr, "result: role=%s status=%s pages=%s t30_text=%s\n", r["role"].c_str(),
                     r["status"].c_str(), r["pages"].c_str(), r["t30_text"].c_str());
    return 0;
}

long ourCall(int pages) {
    testing::TempFolder folder;
    std::vector<imaging::PageImage> images;
    for (int i = 0; i < pages; ++i)
        images.push_back(letterPage(i));
    auto document = folder.path() / "Doc.pmx";
    if (!imaging::savePmx(document, images, 0))
        return 0;
    // The port name carries the process id, so two runs at once get different names.
    std::string port = (folder.path() / ("ttyBench" + std::to_string(::getpid()))).string();
    auto results = folder.path() / "results.txt";
    std::string error;
    // One receiving machine, number 200, at fine resolution, writing the fax to in.tif and its row
    // to results.txt, with --calls 1 and a 300 s timeout.
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=200,resolution=fine,file=" + (folder.path() / "in.tif").string() +
             ",result=" + results.string(),
         "--calls", "1", "--timeout", "300"},
        folder.path().string(), &error);
    if (!line)
        return 0;
    QuietHost host;
    line::LineAccessConfig config;
    config.lockFolders = {folder.path() / "lock", folder.path() / "fallback"};
    line::LineAccess access(config);
    engine::EngineSettings settings;
    settings.portDevice = port;
    engine::Engine engine(host, access, settings);
    // Any failing step returns 0, the same value as a failed call, so callTime stops with an
    // error.
    if (!engine.initModem({}))
        return 0;
    engine::TransmitJob job;
    job.document = document;
    // Dials the receiving machine's number and asks for fine resolution, which is how that machine
    // is set up.
    job.number = "200";
    job.fineWanted = true;
    engine::TransmitConfig transmit;
    transmit.identity = {"7", "812", "5551234"};
    engine::Transmitter transmitter(engine, host, job, transmit);
    if (!transmitter.TransmitFax(engine::TransmitMode::dial))
        return 0;
    // Waits on the line, with 60 s given, before the results file is read.
    line->wait(60s);
    return receiverCallMs(results);
}

long spandspCall(int pages) {
    testing::TempFolder folder;
    std::vector<imaging::PageImage> images;
    for (int i = 0; i < pages; ++i)
        images.push_back(letterPage(i));
    auto document = folder.path() / "doc.tif";
    if (!imaging::saveTiff(document, images))
        return 0;
    auto results = folder.path() / "results.txt";
    std::string error;
    // Two machines share one line. The caller dials 200 at once, and both write rows to the same
    // results file, so receiverCallMs must pick out the receive row.
    auto line = pelmar::vline::VirtualLine::start(
        {"--machine",
         "role=receive,number=200,resolution=fine,file=" + (folder.path() / "in.tif").string() +
             ",result=" + results.string(),
         "--machine",
         "role=call,dial=200,delay=0,resolution=fine,file=" + document.string() +
             ",result=" + results.string(),
         "--timeout", "300"},
        folder.path().string(), &error);
    if (!line)
        return 0;
    // The 290 s wait stays under the line's 300 s timeout.
    line->wait(290s);
    return receiverCallMs(results);
}

void callTime(benchmark::State& state, bool ours) {
    // Pages per call come from Arg: 1 or 3.
    int pages = static_cast<int>(state.range(0));
    long ms = 0;
    for (auto _ : state) {
        ms = ours ? ourCall(pages) : spandspCall(pages);
        if (ms == 0) {
            state.SkipWithError("the call failed");
            break;
        }
        // With UseManualTime this becomes the reported time: the receiving machine's call time in
        // seconds. For example, 48,250 ms gives 48.25, and the setup and file work around the call
        // are not counted.
        state.SetIterationTime(static_cast<double>(ms) / 1000.0);
    }
    // Holds the last call's time, or 0 when it failed.
    state.counters["call_ms"] = static_cast<double>(ms);
}

void BM_OurTransmitter(benchmark::State& state) {
    callTime(state, true);
}
void BM_SpanDspTerminal(benchmark::State& state) {
    callTime(state, false);
}
// One call per page count, with the time set by hand from the receiver's own figure.
BENCHMARK(BM_OurTransmitter)
    ->Arg(1)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpanDspTerminal)
    ->Arg(1)
    ->Arg(3)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
