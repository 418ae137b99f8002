// The failed calls and the lock, as seconds since the epoch in the secrets file.
#include "pelmar/engine/remote_lockout.h"

#include <sstream>
#include <string>
#include <vector>

#include "pelmar/platform/date_text.h"

namespace pelmar::engine {
namespace {

constexpr std::string_view kFailedCallsKey = "RemoteFailedCalls";
constexpr std::string_view kLockedUntilKey = "RemoteLockedUntil";

std::vector<long long> readMoments(const std::string& text) {
    std::vector<long long> moments;
    std::istringstream in(text);
    long long moment = 0;
    while (in >> moment) moments.push_back(moment);
    return moments;
}

}  // namespace

RemoteLockout::RemoteLockout(const SecretStore& secrets, const Clock& clock)
    : secrets_(secrets), clock_(clock) {}

long long RemoteLockout::now() const { return secondsSinceEpoch(clock_.localNow()); }

std::optional<LocalDateTime> RemoteLockout::lockedUntil() const {
    const auto stored = secrets_.get(kLockedUntilKey);
    if (!stored) return std::nullopt;
    const auto until = readMoments(*stored);
    // A lock further away than its length was set by a clock put back: it still ends one
    // window from now at the latest.
    if (until.empty() || until.front() <= now()) return std::nullopt;
    return dateTimeFromSeconds(std::min(until.front(), now() + kLockWindowSeconds));
}

bool RemoteLockout::noteExhaustedCall() const {
    const long long current = now();
    std::vector<long long> recent;
    for (long long moment : readMoments(secrets_.get(kFailedCallsKey).value_or("")))
        if (moment > current - kLockWindowSeconds && moment <= current) recent.push_back(moment);
    recent.push_back(current);

    const bool locks = static_cast<int>(recent.size()) >= kFailedCallsToLock;
    if (locks) {
        recent.clear();
        secrets_.set(kLockedUntilKey, std::to_string(current + kLockWindowSeconds));
    }
    std::string text;
    for (long long moment : recent) text += std::to_string(moment) + ' ';
    secrets_.set(kFailedCallsKey, text);
    return locks;
}

Status RemoteLockout::clear() const {
    Status first = secrets_.remove(kLockedUntilKey);
    Status second = secrets_.remove(kFailedCallsKey);
    return first.ok() ? second : first;
}

}  // namespace pelmar::engine
