// vline: the virtual phone line. Software Class 1 fax modems on pseudo-terminals and built-in
// fax machines, connected through a simulated exchange in real time. It always ends by itself
// (time-out, SIGTERM, or when its calls are done) and removes its ports.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "class1_modem.h"
#include "exchange.h"
#include "fax_machine.h"
#include "scripted_party.h"
#include "vline_log.h"
#include "vline_options.h"
#include "voice_modem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBlock = std::chrono::milliseconds(20);
// Further behind than this (a stopped process, a loaded machine) the pacing starts afresh
// instead of running a burst of blocks that real programs would see as a glitch anyway.
constexpr auto kMaxLag = std::chrono::milliseconds(200);

// Once its calls are done the line waits this long for programs to close their ports; when
// stopped or timed out, it waits less.
constexpr auto kLingerAfterWork = std::chrono::seconds(5);
constexpr auto kReleaseGrace = std::chrono::seconds(2);
constexpr int kMinWindDownBlocks = 3;

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) {
    stopRequested = stopRequested + 1;
}

void installSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool writeReadyFile(const std::string& path) {
    std::string temporary = path + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out)
        return false;
    bool ok = std::fputs("ready\n", out) >= 0;
    ok = std::fclose(out) == 0 && ok;
    return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool readable(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vline;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::string error;
    std::optional<VlineOptions> options = parseOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "vline: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    setVerbosity(options->verbosity);
    installSignals();

    Exchange exchange(options->exchange);
    std::vector<std::unique_ptr<Class1Modem>> modems;
    std::vector<std::unique_ptr<FaxMachine>> machines;
    for (const ModemPort& port : options->modems) {
        auto modem = std::make_unique<Class1Modem>(exchange, port.linkPath, port.number);
        if (!modem->ok()) {
            std::fprintf(stderr, "vline: %s\n", modem->error().c_str());
            return 1;
        }
        if (!exchange.attach(*modem)) {
            std::fprintf(stderr, "vline: number %s is given twice\n", port.number.c_str());
            return 2;
        }
        modems.push_back(std::move(modem));
    }
    std::vector<std::unique_ptr<VoiceModem>> voiceModems;
    for (const VoiceModemSettings& settings : options->voiceModems) {
        auto modem = std::make_unique<VoiceModem>(exchange, settings);
        if (!modem->ok()) {
            std::fprintf(stderr, "vline: %s\n", modem->error().c_str());
            return 1;
        }
        if (!exchange.attach(*modem)) {
            std::fprintf(stderr, "vline: number %s is given twice\n", settings.number.c_str());
            return 2;
        }
        voiceModems.push_back(std::move(modem));
    }
    bool hasCallers = false;
    std::vector<std::unique_ptr<ScriptedParty>> parties;
    for (const PartySettings& settings : options->parties) {
        auto party = std::make_unique<ScriptedParty>(exchange, settings);
        if (!exchange.attach(*party)) {
            std::fprintf(stderr, "vline: number %s is given twice\n", settings.number.c_str());
            return 2;
        }
        hasCallers = hasCallers || party->isCaller();
        parties.push_back(std::move(party));
    }
    for (const MachineSettings& settings : options->machines) {
        if (settings.role != MachineRole::receive && !readable(settings.file)) {
            std::fprintf(stderr, "vline: cannot read %s\n", settings.file.c_str());
            return 1;
        }
        hasCallers = hasCallers || settings.role == MachineRole::call;
        auto machine = std::make_unique<FaxMachine>(exchange, settings);
        if (!exchange.attach(*machine)) {
            std::fprintf(stderr, "vline: number %s is given twice\n", settings.number.c_str());
            return 2;
        }
        machines.push_back(std::move(machine));
    }

    std::printf("ready\n");
    std::fflush(stdout);
    if (!options->readyFile.empty() && !writeReadyFile(options->readyFile)) {
        std::fprintf(stderr, "vline: cannot write %s\n", options->readyFile.c_str());
        return 1;
    }

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options->timeoutSeconds);
    Clock::time_point nextBlock = Clock::now();
    std::vector<pollfd> fds;
    // Once set, the line is winding down: it ends at this moment, or as soon as every program
    // has closed its port (a Class 1 program whose port vanishes under it can hang).
    std::optional<Clock::time_point> endBy;
    int windDownBlocks = 0;
    long blocks = 0, resyncs = 0;
    const Clock::time_point started = Clock::now();
    for (;;) {
        Clock::time_point now = Clock::now();
        if (stopRequested > 1)
            break;  // asked twice: no more waiting
        if (!endBy && (stopRequested || now >= deadline)) {
            logLine(stopRequested ? "stopped: the line ends" : "time-out: the line ends");
            // Parties say how far their scripts got; everyone on the line hears the carrier
            // go, so programs can hang up themselves.
            for (auto& party : parties)
                party->lineEnds();
            exchange.releaseAll();
            endBy = now + kReleaseGrace;
        }
        if (now >= nextBlock) {
            if (now - nextBlock > kMaxLag) {
                nextBlock = now;
                ++resyncs;
            }
            ++blocks;
            exchange.runBlock(nextBlock);
            for (auto& machine : machines)
                machine->poll();
            for (auto& party : parties)
                party->poll();
            for (auto& modem : modems)
                modem->poll();
            for (auto& modem : voiceModems) {
                modem->blockDone();
                modem->poll();
            }
            nextBlock += kBlock;

            bool callersDone = hasCallers;
            for (auto& machine : machines)
                if (machine->roleIsCall() && !machine->finished())
                    callersDone = false;
            for (auto& party : parties)
                if (party->isCaller() && !party->finished())
                    callersDone = false;
            bool callsDone =
                options->endAfterCalls && exchange.completedCalls() >= *options->endAfterCalls;
            if (!endBy && (callersDone || callsDone))
                endBy = now + kLingerAfterWork;
            if (endBy) {
                bool portsInUse = false;
                for (auto& modem : modems)
                    portsInUse = portsInUse || modem->programPresent();
                for (auto& modem : voiceModems)
                    portsInUse = portsInUse || modem->programPresent();
                // A few blocks always run, so the last hang-ups reach the far ends.
                if (now >= *endBy || (!portsInUse && ++windDownBlocks > kMinWindDownBlocks))
                    break;
            }
            continue;
        }
        fds.clear();
        for (auto& modem : modems)
            if (modem->readingInput())
                fds.push_back({modem->portFd(), POLLIN, 0});
        for (auto& modem : voiceModems)
            if (modem->readingInput())
                fds.push_back({modem->portFd(), POLLIN, 0});
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextBlock - now);
        int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()) + 1);
        if (ready > 0) {
            for (auto& modem : modems)
                modem->poll();
            for (auto& modem : voiceModems)
                modem->poll();
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    logLine(std::to_string(blocks) + " blocks in " + std::to_string(seconds) + " s, " +
            std::to_string(resyncs) + " times more than " + std::to_string(kMaxLag.count()) +
            " ms late");
    // Destroying the modems removes their ports and symlinks.
    modems.clear();
    voiceModems.clear();
    machines.clear();
    parties.clear();
    if (!options->readyFile.empty())
        std::remove(options->readyFile.c_str());
    return 0;
}
