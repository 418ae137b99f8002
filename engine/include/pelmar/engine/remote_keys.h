// The keys a caller presses on an answered call: the owner's PIN, keyed during the recording,
// and the three-digit codes of the remote-control menu after it. Pure state over the keys and
// an injected time; the voice flow feeds every key once (the console only shows them).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/pin_rules.h"

namespace pelmar::engine {

inline constexpr int kPinAttemptsPerCall = 3;

enum class PinOutcome {
    none,           // the key was taken (or ignored); nothing to do
    granted,        // the digits match the PIN: remote control starts
    attemptFailed,  // an attempt ended without a match
    callExhausted,  // the third failed attempt: the PIN is ignored for the rest of the call
};

// The one PIN buffer of a call: at most 8 digits. A match is checked after each digit (the
// stored PIN's hash, through `matches`). An attempt ends with "#" or "*" after digits, or with 8
// digits without a match; "###" therefore empties. After three failed attempts every key is
// ignored until reset.
class PinKeys {
  public:
    explicit PinKeys(std::function<bool(std::string_view)> matches);

    PinOutcome key(char k);
    // At each recording's start and at hang-up: a previous caller's keys never combine.
    void reset();

    int failedAttempts() const { return failed_; }
    bool exhausted() const { return failed_ >= kPinAttemptsPerCall; }
    // While true, keys are traced as "DTMF", never as the digits.
    bool collecting() const { return !exhausted(); }

  private:
    PinOutcome failAttempt();

    std::function<bool(std::string_view)> matches_;
    std::string digits_;
    int failed_ = 0;
};

// The menu's codes. `number` is set for "105" and "106" ("105" n "#").
enum class MenuCode {
    countBoth = 101,
    countMessages = 102,
    countFaxes = 103,
    playAll = 104,
    playOne = 105,
    deleteOne = 106,
    serverOff = 110,
    powerOff = 111,
};

struct MenuCommand {
    MenuCode code;
    int number = 0;
    friend bool operator==(const MenuCommand&, const MenuCommand&) = default;
};

struct MenuStep {
    std::optional<MenuCommand> command;
    bool unknown = false;  // an unknown code or a bad number: a short beep
    friend bool operator==(const MenuStep&, const MenuStep&) = default;
};

inline constexpr std::chrono::seconds kMenuKeyPause{10};   // the digits are emptied
inline constexpr std::chrono::seconds kMenuSilentEnd{60};  // the call is ended

// The menu's grammar: three-digit codes; "105"/"106" read digits up to "#" ("105#" with no
// number empties the digits and does nothing); "*" empties; 10 s without a key empties. The
// number is at most three digits: more is an unknown entry.
class MenuKeys {
  public:
    using Time = std::chrono::steady_clock::time_point;

    explicit MenuKeys(Time start);

    MenuStep key(char k, Time now);
    // Empties stale digits; true when the call should end for lack of keys.
    bool idle(Time now);
    const std::string& digits() const { return digits_; }

  private:
    std::string digits_;
    Time lastKey_;
};

}  // namespace pelmar::engine
