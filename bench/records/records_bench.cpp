// Sorted loads of the phone book: the whole load (read, sort, write the index file) against
// the literal quadratic selection sort on the same records.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "literal_selection_sort.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/sorted_view.h"

namespace {

using namespace pelmar::records;

// A record is 301 bytes. The name sits in 0..80 and the number in 264..301, since 264 + 37 = 301.
constexpr std::size_t kPhoneBookSize = 301;

// Phone book records with names from a small pool, so that many keys are equal.
std::string phoneBookRecords(std::size_t count) {
    // Fixed seeds give every run, and every benchmark, the same records.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> letter(0, 25);
    // Names are seeded by a draw from 0..count/4+1, so equal draws give equal names: 1000 records
    // share 252 possible names, about four records per name.
    std::uniform_int_distribution<int> pool(0, static_cast<int>(count / 4 + 1));
    std::string all;
    all.reserve(count * kPhoneBookSize);
    for (std::size_t i = 0; i < count; ++i) {
        std::string record(kPhoneBookSize, '\0');
        std::mt19937 nameRandom(static_cast<unsigned>(pool(random)));
        std::string name;
        for (int k = 0; k < 8; ++k)
            name += static_cast<char>((k ? 'a' : 'A') + letter(nameRandom));
        setField(record, 0, 80, name);
        setField(record, 264, 37, std::to_string(random()));
        all += record;
    }
    return all;
}

class BenchFolder {
  public:
    // mkdtemp fills in the XXXXXX and creates the folder; the TFD subfolder is made inside it.
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelmar-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
        std::filesystem::create_directories(path_ / "TFD");
    }
    // The error_code overload keeps the destructor from throwing.
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void SortedLoad(benchmark::State& state) {
    auto count = static_cast<std::size_t>(state.range(0));
    BenchFolder folder;
    std::string records = phoneBookRecords(count);
    {
        std::ofstream out(folder.path() / "Phref.dat", std::ios::binary);
        out << headerBytes(static_cast<std::uint32_t>(count)) << records;
    }
    RecordStore store(folder.path());
    for (auto _ : state) {
        // Each iteration reloads from the file, so reading, sorting and writing the index are all
        // timed. A count other than the number written marks the run as failed.
        std::uint32_t loaded = store.openDB(1, 1);
        if (loaded != count)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
    // Complexity() fits the timings against this N.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(SortedLoad)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void FastOrderOnly(benchmark::State& state) {
    std::string records = phoneBookRecords(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sortedOrder(records, kPhoneBookSize, 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(FastOrderOnly)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void LiteralSelectionSort(benchmark::State& state) {
    std::string records = phoneBookRecords(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(reference::literalSelectionSort(records, kPhoneBookSize, 0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LiteralSelectionSort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
// One pass is enough to show the quadratic cost at 100,000 records.
BENCHMARK(LiteralSelectionSort)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN supplies main, which registers nothing more and runs the benchmarks above.
BENCHMARK_MAIN();
