// The PIN buffer and the menu grammar of remote control.
#include "pelmar/engine/remote_keys.h"

namespace pelmar::engine {
namespace {

bool isDigit(char k) { return k >= '0' && k <= '9'; }
constexpr size_t kLongestMenuNumber = 3;

}  // namespace

PinKeys::PinKeys(std::function<bool(std::string_view)> matches) : matches_(std::move(matches)) {}

void PinKeys::reset() {
    digits_.clear();
    failed_ = 0;
}

PinOutcome PinKeys::failAttempt() {
    digits_.clear();
    ++failed_;
    return exhausted() ? PinOutcome::callExhausted : PinOutcome::attemptFailed;
}

// A PIN attempt grows digit by digit and is checked against matches_ once it holds kShortestPin
// digits. It fails when it reaches kLongestPin digits without a match. Once exhausted() is true,
// every key is ignored.
PinOutcome PinKeys::key(char k) {
    if (exhausted()) return PinOutcome::none;
    if (!isDigit(k)) {
        // Any other key after digits ends the attempt, so no key can clear the buffer for a
        // free guess; without digits it does nothing ("###").
        return digits_.empty() ? PinOutcome::none : failAttempt();
    }
    digits_.push_back(k);
    // A null matches_ never grants.
    if (digits_.size() >= kShortestPin && matches_ && matches_(digits_)) {
        digits_.clear();
        return PinOutcome::granted;
    }
    return digits_.size() >= kLongestPin ? failAttempt() : PinOutcome::none;
}

MenuKeys::MenuKeys(Time start) : lastKey_(start) {}

// A pause of kMenuKeyPause drops the digits typed so far. A pause of kMenuSilentEnd is reported to
// the caller as true.
bool MenuKeys::idle(Time now) {
    const auto quiet = now - lastKey_;
    if (quiet >= kMenuKeyPause) digits_.clear();
    return quiet >= kMenuSilentEnd;
}

// Builds three-digit menu codes. After 105 or 106, a number of up to kLongestMenuNumber digits
// follows, closed by '#': "1053#" gives playOne for 3, and "1062#" gives deleteOne for 2. '*'
// clears the digits silently, while other wrong keys clear them and report an error through the
// second field.
MenuStep MenuKeys::key(char k, Time now) {
    idle(now);
    lastKey_ = now;
    if (k == '*') {
        digits_.clear();
        return {};
    }
    const bool numbered = digits_.starts_with("105") || digits_.starts_with("106");
    if (numbered && digits_.size() >= 3) {
        if (k == '#') {
            const std::string number = digits_.substr(3);
            const MenuCode code = digits_[2] == '5' ? MenuCode::playOne : MenuCode::deleteOne;
            digits_.clear();
            // "105#" without a number clears the digits with neither a command nor an error.
            if (number.empty()) return {};
            return {MenuCommand{code, std::stoi(number)}, false};
        }
        // A key other than a digit, or a fourth digit of the number, drops the whole entry as an
        // error.
        if (!isDigit(k) || digits_.size() - 3 >= kLongestMenuNumber) {
            digits_.clear();
            return {std::nullopt, true};
        }
        digits_.push_back(k);
        return {};
    }
    if (!isDigit(k)) {
        const bool hadDigits = !digits_.empty();
        digits_.clear();
        return {std::nullopt, hadDigits};
    }
    digits_.push_back(k);
    if (digits_.size() < 3) return {};
    const int code = std::stoi(digits_);
    switch (code) {
        case 105:
        case 106:
            return {};  // its number follows
        case 101:
        case 102:
        case 103:
        case 104:
        case 110:
        case 111:
            digits_.clear();
            // The code is cast straight to MenuCode, so these six enum values must equal their
            // three-digit codes.
            return {MenuCommand{static_cast<MenuCode>(code)}, false};
        default:
            digits_.clear();
            // An unknown three-digit code is reported as an error.
            return {std::nullopt, true};
    }
}

}  // namespace pelmar::engine
