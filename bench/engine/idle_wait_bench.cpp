// What waiting for calls costs: CPU share and resident memory while the engine waits without
// a time limit for a modem that stays silent (PELMAR_IDLE_SECONDS, default 30 s).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "pelmar/engine/engine.h"
#include "pelmar/line/scripted_modem.h"

namespace {

using namespace pelmar;

// Host that drops every status line, trace and sound, so the measured wait does no display or
// logging work.
class QuietHost : public engine::EngineHost {
  public:
    void showStatus(std::string_view, engine::StatusColour, bool) override {}
    void trace(std::string_view) override {}
    void playSound(std::string_view) override {}
};

// who: RUSAGE_THREAD for the waiting thread alone, RUSAGE_SELF for the whole process (which
// also holds the scripted modem's thread).
double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    // User and system time are added; whole seconds and microseconds are summed apart and the
    // microseconds scaled, so 1 s 400000 µs of user and 0 s 700000 µs of system time give 1 + 1.1
    // = 2.1 s.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident size in MB from the "VmRSS:" line of /proc/self/status; substr(6) drops the key, stod
// skips the spaces and stops at " kB", and 0 comes back when no such line is found.
double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_WaitForCallsWithoutLimit(benchmark::State& state) {
    const char* configured = std::getenv("PELMAR_IDLE_SECONDS");
    // An unset variable gives 30 s; a value atoi cannot read gives 0 s.
    int seconds = configured ? std::atoi(configured) : 30;
    testing::ScriptedModem modem;
    QuietHost host;
    line::LineAccess line;
    engine::EngineSettings settings;
    settings.portDevice = modem.devicePath();
    settings.waitCalls = 2;
    engine::Engine engine(host, line, settings);
    engine.initModem({.openOnly = true});
    // The waiting flag is set on the engine's state directly, after a modem open that only opens
    // the port.
    engine.state().waitingForCalls = true;
    for (auto _ : state) {
        // Without a limit the wait returns only when stopped, so this thread calls engine.stop
        // after the configured seconds; it is joined once the wait has returned.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            engine.stop();
        });
        double before = cpuSeconds(RUSAGE_THREAD);
        double processBefore = cpuSeconds(RUSAGE_SELF);
        auto start = std::chrono::steady_clock::now();
        engine.waitModemReply(engine::ReplyLimit::none());
        double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // RUSAGE_THREAD is read on this thread, so this counts the waiting thread alone; for
        // example 0.3 s of CPU over a 30 s wait reports 1%.
        double cpu = cpuSeconds(RUSAGE_THREAD) - before;
        double processCpu = cpuSeconds(RUSAGE_SELF) - processBefore;
        stopper.join();
        state.SetIterationTime(wall);
        state.counters["engine_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["process_cpu_percent"] = 100.0 * processCpu / wall;
        state.counters["resident_MB"] = residentMegabytes();
    }
    engine.endSession(engine::kEndSilent);
}
// A single iteration with manual time, because each iteration lasts the whole configured wait.
BENCHMARK(BM_WaitForCallsWithoutLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
