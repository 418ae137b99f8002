// The caller's number sent in the two-of-six multi-frequency code (pairs of 700, 900, 1100,
// 1300, 1500 and 1700 Hz, 40 ms a symbol) in answer to the number request, read from a recorded
// wave file.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace pelmar::voice {

enum CallerNumberResult : int {
    kNoCallerNumber = 0,         // missing, short or silent recording
    kCallerNumberDecoded = 100,  // the number (with its category) is in the output
    // 1 .. kMaxCallerSymbols: only the raw symbols were found; the result is their count.
};

inline constexpr size_t kMaxCallerSymbols = 60;
inline constexpr int kMinCallerDigits = 1;
inline constexpr int kMaxCallerDigits = 15;

// The symbols heard in 8-bit samples, one 40 ms window after another ("0"-"9", "P" repeat,
// "S" frame start), at most kMaxCallerSymbols.
std::string callerSymbols(std::span<const uint8_t> samples, int digits, int sampleRate);

// Finds the transmission in the symbols: "(category) digits" in `number` and
// kCallerNumberDecoded, or the symbols themselves and their count.
int frameCallerNumber(std::string_view symbols, int digits, std::string& number);

// The whole decoding of a recorded answer: kCallerNumberDecoded with "(category) digits" or the
// digits in `number`; the count of raw symbols with those symbols; kNoCallerNumber. `digits` is
// taken within 1..15; any wave format the library reads is accepted.
int RetNum(const std::filesystem::path& recording, std::string& number, int digits, int sampleRate);

}  // namespace pelmar::voice
