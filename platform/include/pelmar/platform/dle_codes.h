// The bytes of the modem's DLE escapes, in one place for every reader and writer of modem data:
// DLE itself, DLE ETX (the end of data), and the codes a modem sends after DLE to report what
// it hears on the line.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelmar {

inline constexpr uint8_t kDleByte = 0x10;
inline constexpr uint8_t kEtxByte = 0x03;
// DLE ETX as sent to the modem to end the data.
inline constexpr std::string_view kDleEtx{"\x10\x03", 2};

// Codes after DLE while the modem listens in voice mode.
namespace dle_event {
inline constexpr char kFaxCallingTone = 'c';
inline constexpr char kFaxCallingToneAlt = 'e';  // the same tone, as some modems report it
inline constexpr char kBusyTone = 'b';
inline constexpr char kQuiet = 'q';    // quiet after sound
inline constexpr char kSilence = 's';  // silence from the start
inline constexpr char kDialTone = 'd';
inline constexpr char kRing = 'R';
inline constexpr char kRingAlt = 'r';  // counted as a ring too

// A telephone key: 0-9, *, #, A-D.
constexpr bool isKey(char code) {
    return (code >= '0' && code <= '9') || code == '*' || code == '#' || (code >= 'A' && code <= 'D');
}
}  // namespace dle_event

}  // namespace pelmar
