// Remote control's lock against guessers: calls whose three PIN attempts all failed are noted
// in the secrets file; the fifth such call within an hour locks remote control for an hour.
// Kept across calls and programs; the answering machine dialog shows and clears it.
#pragma once

#include <optional>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/secret_store.h"
#include "pelmar/platform/status.h"

namespace pelmar::engine {

inline constexpr int kFailedCallsToLock = 5;
inline constexpr long long kLockWindowSeconds = 3600;

class RemoteLockout {
  public:
    RemoteLockout(const SecretStore& secrets, const Clock& clock);

    bool locked() const { return lockedUntil().has_value(); }
    // The moment the lock ends; nothing when remote control is not locked now.
    std::optional<LocalDateTime> lockedUntil() const;
    // Notes a call whose PIN attempts ran out; true when it locked remote control.
    bool noteExhaustedCall() const;
    // Unlocks and forgets the failed calls.
    Status clear() const;

  private:
    long long now() const;

    const SecretStore& secrets_;
    const Clock& clock_;
};

}  // namespace pelmar::engine
