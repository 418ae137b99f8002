// The one read loop of the engine: every wait for the modem's bytes has a deadline, sees the
// Stop at once, and ends when the port fails.
#include <poll.h>

#include <algorithm>

#include "pelmar/engine/engine.h"

namespace pelmar::engine {

using std::chrono::steady_clock;

ReadEnd Engine::readUntil(ReadDeadline& deadline, const std::function<bool(std::string_view)>& take,
                          const std::function<bool()>& over,
                          std::optional<std::chrono::milliseconds> lookEvery) {
    std::string fresh;
    for (;;) {
        if (over ? over() : cancelled())
            return ReadEnd::stopped;
        if (deadline && steady_clock::now() >= *deadline)
            return ReadEnd::timedOut;
        if (line_.inputQueued() == 0) {
            ReadDeadline until = deadline;
            if (lookEvery) {
                auto look = steady_clock::now() + *lookEvery;
                until = until ? std::min(*until, look) : look;
            }
            line::WaitResult waited = line_.port().waitReadable(until, wake_.fd());
            if (waited == line::WaitResult::woken)
                wake_.clear();
            else if (waited == line::WaitResult::failed)
                return ReadEnd::portFailed;
            continue;
        }
        fresh.resize(kReadChunk);
        fresh.resize(line_.readComm(std::as_writable_bytes(std::span(fresh.data(), fresh.size()))));
        if (!fresh.empty() && take(fresh))
            return ReadEnd::done;
    }
}

bool Engine::waitForStop(std::chrono::milliseconds limit) {
    auto deadline = steady_clock::now() + limit;
    while (!state_.cancel) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The Stop raises the wake-up; nothing of the port is read meanwhile.
        pollfd entry{wake_.fd(), POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count()) + 1) > 0)
            wake_.clear();
    }
    return true;
}

}  // namespace pelmar::engine
