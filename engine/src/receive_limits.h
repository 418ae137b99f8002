// Limits and codes shared by the parts of the called station's call (answering, phase B,
// page reception). Private to the engine.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pelmar::engine::receive {

using std::chrono::milliseconds;

// CSI and DIS are sent at most this often when no command comes back.
constexpr int kPhaseBTries = 3;
// After this many FTT the receiver stops answering a bad training and only listens.
constexpr int kMaxFtt = 6;
// CFR and FTT are written at most this often.
constexpr int kReplyTries = 4;
// Reads of the post-page message.
constexpr int kPostPageReads = 3;
// A backstop on frames in one command sequence (a caller that sends frames without end).
constexpr int kMaxFramesInSequence = 16;
// A page that could not be stored is refused with RTN at most this often; when the caller
// sends it once more after that, the call ends with DCN (a full or unwritable InBox rarely
// mends itself within a call).
constexpr int kMaxRtnPerPage = 3;
// The training check lasts 1.5 s; its carrier is over well within this.
constexpr milliseconds kTrainingLimit{5000};
// The modem's result after the end of page or training data.
constexpr milliseconds kDataResultWait{3000};
// Before the first command frame, the caller's turn-around.
constexpr milliseconds kTurnAround{100};
// Any character from the computer ends the modem's +FRM and brings "OK".
constexpr char kAbortByte = 0x18;
// After RTC only the end of the data is awaited; a modem that delivers more than this is cut
// off (at 14400 bit/s, about 18 s).
constexpr size_t kMaxBytesAfterRtc = 32 * 1024;

inline bool isFrame(uint8_t fcf, uint8_t code) {
    return (fcf & 0xFE) == (code & 0xFE);
}

// Post-page messages, with and without the procedure interrupt request.
constexpr uint8_t kEop = 0x2E, kPriEop = 0x3E, kMps = 0x4E, kPriMps = 0x5E, kEom = 0x8E,
                  kPriEom = 0x9E;

inline std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace pelmar::engine::receive
