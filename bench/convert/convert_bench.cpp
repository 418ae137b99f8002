// "pmfax convert" against tiffcp, as whole commands in one run: a 30-page fine G3 TIFF (and the
// same pages as .pmx) converted TIFF -> .pmx, .pmx -> TIFF and TIFF -> TIFF by pmfax, and
// TIFF -> TIFF (G3 decode and encode) by tiffcp. Reports wall time per conversion and each
// command's peak resident memory ("peak_kB", the largest over the iterations).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "page_fixtures.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"

namespace {

namespace fs = std::filesystem;
namespace imaging = pelmar::imaging;

struct Documents {
    fs::path folder;
    fs::path tiff;
    fs::path pmx;
};

const Documents& documents() {
    static const Documents made = [] {
        char pattern[] = "/tmp/pelmar-convert-bench-XXXXXX";
        Documents d;
        d.folder = ::mkdtemp(pattern);
        d.tiff = d.folder / "thirty.tif";
        d.pmx = d.folder / "thirty.pmx";
        std::vector<imaging::PageImage> pages;
        for (int n = 0; n < 30; ++n)
            pages.push_back(
                n % 3 == 2 ? imaging::fixtures::businessLetterPage()
                           : imaging::fixtures::denseTextPage(imaging::kFaxWidth, 2200, 1 + n));
        if (!imaging::saveTiff(d.tiff, pages).ok() || !imaging::savePmx(d.pmx, pages, 0).ok())
            std::abort();
        return d;
    }();
    return made;
}

// Runs the command through the small peak-memory helper and returns the command's peak
// resident set in kB; stops the benchmark on failure.
long runCommand(benchmark::State& state, const std::vector<std::string>& command) {
    std::vector<std::string> argv{PEAK_MEMORY_PROGRAM};
    argv.insert(argv.end(), command.begin(), command.end());
    int pipe[2];
    if (::pipe(pipe) != 0) {
        state.SkipWithError("no pipe");
        return 0;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        std::vector<char*> pointers;
        for (const std::string& arg : argv)
            pointers.push_back(const_cast<char*>(arg.c_str()));
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    char text[32] = {};
    ssize_t got = ::read(pipe[0], text, sizeof text - 1);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError((command[0] + " failed").c_str());
        return 0;
    }
    return std::atol(text);
}

void timeCommand(benchmark::State& state, const std::vector<std::string>& argv) {
    long peak = 0;
    for (auto _ : state)
        peak = std::max(peak, runCommand(state, argv));
    state.counters["peak_kB"] = static_cast<double>(peak);
}

void BM_tiffcp_TiffToTiff(benchmark::State& state) {
    const Documents& d = documents();
    timeCommand(state,
                {"tiffcp", "-c", "g3:1d", d.tiff.string(), (d.folder / "tiffcp-out.tif").string()});
}

void BM_pmfax_TiffToPmx(benchmark::State& state) {
    const Documents& d = documents();
    timeCommand(state,
                {PMFAX_PROGRAM, "convert", d.tiff.string(), (d.folder / "out.pmx").string()});
}

void BM_pmfax_PmxToTiff(benchmark::State& state) {
    const Documents& d = documents();
    timeCommand(state, {PMFAX_PROGRAM, "convert", d.pmx.string(), (d.folder / "out.tif").string()});
}

void BM_pmfax_TiffToTiff(benchmark::State& state) {
    const Documents& d = documents();
    timeCommand(state,
                {PMFAX_PROGRAM, "convert", d.tiff.string(), (d.folder / "copy.tif").string()});
}

// The peer first, then ours, so the figures stand side by side.
BENCHMARK(BM_tiffcp_TiffToTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_pmfax_TiffToPmx)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_pmfax_PmxToTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_pmfax_TiffToTiff)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(documents().folder, ignored);
    return 0;
}
