// The scrambled forms in which older settings files kept the mailbox password and the
// calling-card number. They are read once, to move the secret into the secrets file.
#pragma once

#include <string>
#include <string_view>

namespace pelmar {

// Password form: stored code = (code + position) XOR mask, positions counted from 1.
inline constexpr unsigned char kPasswordScrambleMask = 0x5A;
// Card-number form: stored code = code XOR running byte; the running byte starts at the seed
// and becomes each stored code in turn.
inline constexpr unsigned char kCardScrambleSeed = 0xA7;

std::string unscramblePassword(std::string_view stored);
std::string scramblePassword(std::string_view plain);
std::string unscrambleCardNumber(std::string_view stored);
std::string scrambleCardNumber(std::string_view plain);

}  // namespace pelmar
