// Importing a task file: 5,000 tasks into a list of 5,000 in one ordered rewrite, against the
// same tasks added one by one with AddRec (a whole-file rewrite per task).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_record.h"
#include "pelmar/testing/temp_folder.h"
#include "record_fixtures.h"

namespace {

using namespace pelmar::records;

// The store calls below take the record kind as this int.
constexpr int kTasks = static_cast<int>(RecordKind::Tasks);
constexpr std::size_t kListed = 5000;
constexpr std::size_t kImported = 5000;

// Tasks spread over a year, at random minutes.
std::vector<std::string> tasks(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        char date[16], time[8];
        // Days run 1 to 28, so every month gives a real date: random() values 30 and 13 give day 3
        // and month 2, "03.02.2027".
        std::snprintf(date, sizeof date, "%02d.%02d.2027", 1 + static_cast<int>(random() % 28),
                      1 + static_cast<int>(random() % 12));
        std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(random() % 24),
                      static_cast<int>(random() % 60));
        out.push_back(fixtures::task(std::to_string(i), date, time));
    }
    return out;
}

void prepare(RecordStore& store, const std::vector<std::string>& listed) {
    // Deleting Tl.dat, then calling createDB and loading the 5,000 listed tasks, makes every
    // iteration start from the same list. Both benchmarks pause timing around this.
    std::filesystem::remove(store.dataFolder() / "Tl.dat");
    store.createDB(kTasks);
    store.addRecords(kTasks, listed);
}

void BM_ImportOneRewrite(benchmark::State& state) {
    pelmar::testing::TempFolder dir;
    RecordStore store(dir.path());
    // Fixed seeds give the same tasks on every run. Seed 1 makes the listed set and seed 2 the
    // imported one, so the two sets differ.
    std::vector<std::string> listed = tasks(kListed, 1), imported = tasks(kImported, 2);
    for (auto _ : state) {
        state.PauseTiming();
        prepare(store, listed);
        state.ResumeTiming();
        // Every imported task must be added: 5,000 listed plus 5,000 imported gives 10,000. Any
        // other count marks the run as failed.
        if (store.addRecords(kTasks, imported).count != kListed + kImported)
            state.SkipWithError("not all added");
    }
}
BENCHMARK(BM_ImportOneRewrite)->Unit(benchmark::kMillisecond);

void BM_ImportAddRecPerLine(benchmark::State& state) {
    pelmar::testing::TempFolder dir;
    RecordStore store(dir.path());
    std::vector<std::string> listed = tasks(kListed, 1), imported = tasks(kImported, 2);
    for (auto _ : state) {
        state.PauseTiming();
        prepare(store, listed);
        state.ResumeTiming();
        // One addRec call per task, all inside the timed part, with no check of the results.
        for (const std::string& task : imported)
            store.addRec(kTasks, task);
    }
}
// Fixed at one iteration, so the library does not repeat the 5,000 single adds to settle its
// timing.
BENCHMARK(BM_ImportAddRecPerLine)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
