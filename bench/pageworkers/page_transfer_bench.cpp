// How fast a received page is taken in (unshielding, decoding and preview while it arrives,
// then the final decode) against the 14400 bit/s it arrives at, and how long a page takes to
// prepare for sending with its header line.
#include <benchmark/benchmark.h>

#include "page_fixtures.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/receive_worker.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/imaging/transmit_preparation.h"
#include "pelmar/platform/dle_reader.h"

namespace {

using namespace pelmar::imaging;

struct CountingSink : PreviewSink {
    void previewStrip(const PreviewStrip&) override { ++strips; }
    long strips = 0;
};

std::vector<uint8_t> pageOnLine(const PageImage& page) {
    t4::CodedStream stream;
    t4::encodeRows(page, t4::Framing::FaxLines, 0, stream);
    std::string line = pelmar::shieldDle(
        std::string_view(reinterpret_cast<const char*>(stream.bytes.data()), stream.bytes.size()),
        true);
    return {line.begin(), line.end()};
}

void receivePage(benchmark::State& state, const PageImage& page) {
    std::vector<uint8_t> line = pageOnLine(page);
    const size_t chunk = static_cast<size_t>(state.range(0));
    CountingSink sink;
    for (auto _ : state) {
        ReceiveWorker worker;
        worker.begin(0, kFineResolution, &sink);
        for (size_t at = 0; at < line.size(); at += chunk)
            if (worker.feed(std::span(line).subspan(at, std::min(chunk, line.size() - at)))
                    .status == kPageDataEnded)
                break;
        StoredPage stored = worker.finish({}, false);
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
    // Seconds the page takes on the line at 14400 bit/s, for comparison with the time per page.
    state.counters["line_s_at_14400"] = static_cast<double>(line.size()) * 8 / 14400;
}

void BM_ReceiveBusinessLetter(benchmark::State& state) {
    receivePage(state, fixtures::businessLetterPage());
}
void BM_ReceiveDenseText(benchmark::State& state) {
    receivePage(state, fixtures::denseTextPage());
}
BENCHMARK(BM_ReceiveBusinessLetter)->Arg(24)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveDenseText)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_PrepareWithHeader(benchmark::State& state) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "pageworkers_bench";
    std::filesystem::create_directories(folder);
    std::vector<PageImage> pages{fixtures::denseTextPage()};
    savePmx(folder / "Bench.pmx", pages, 0);
    TransmitPage request;
    request.document = folder / "Bench.pmx";
    request.headerText = "Pelmar";
    request.resolution = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PreparedPage prepared;
        benchmark::DoNotOptimize(prepareTransmitPage(request, prepared).ok());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PrepareWithHeader)
    ->Arg(kFineResolution)
    ->Arg(kNormalResolution)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
