// The one reader of DLE-shielded modem data: HDLC frames, fax page data, voice data and its
// events. DLE DLE is a data byte 0x10; DLE ETX ends the data; DLE and any other byte is an
// event ("R" ring, "c" fax calling tone, DTMF digits ...). Bytes are read in pairs from the
// first DLE, so in a run of DLE the parity decides: after an odd run ETX ends the data, after
// an even run it is a data byte. The reader keeps its place across reads: a DLE at the end of
// one read pairs with the first byte of the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pelmar {

inline constexpr uint8_t kDleByte = 0x10;
inline constexpr uint8_t kEtxByte = 0x03;

class DleReader {
  public:
    enum class Kind { pending, data, event, end };
    struct Item {
        Kind kind = Kind::pending;
        uint8_t byte = 0;  // the data byte or the event's character
    };

    // Reads one byte: a data byte, an event, the end (DLE ETX), or nothing yet (the first DLE
    // of a pair).
    Item step(uint8_t byte) {
        if (!pendingDle_) {
            if (byte == kDleByte) {
                pendingDle_ = true;
                return {};
            }
            return {Kind::data, byte};
        }
        pendingDle_ = false;
        if (byte == kDleByte)
            return {Kind::data, kDleByte};
        if (byte == kEtxByte)
            return {Kind::end, byte};
        return {Kind::event, byte};
    }

    struct Result {
        size_t consumed = 0;  // bytes of the input taken; the rest follows DLE ETX
        bool ended = false;   // DLE ETX was read
    };

    // Appends the data bytes to `data` and each event's character to `events`, up to and
    // including DLE ETX.
    Result feed(std::string_view bytes, std::string& data, std::string& events);

    void reset() { pendingDle_ = false; }
    bool pendingDle() const { return pendingDle_; }

  private:
    bool pendingDle_ = false;
};

// DLE shielding for data sent to the modem: every 0x10 doubled, then DLE ETX when asked.
std::string shieldDle(std::string_view data, bool closeWithEtx);

}  // namespace pelmar
