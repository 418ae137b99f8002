// What a remote-control PIN may be: 4 to 8 digits. Keyed on a phone, "#" and "*" end an
// attempt, and a shorter PIN is guessed in a few calls. Settings::setPin, the answering
// machine dialog and the engine's PIN buffer all follow this.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelmar {

inline constexpr std::size_t kShortestPin = 4;
inline constexpr std::size_t kLongestPin = 8;

bool isAcceptablePin(std::string_view pin);

}  // namespace pelmar
