// The one reader of DLE-shielded modem data: HDLC frames, fax page data, voice data and its
// events. DLE DLE is a data byte 0x10; DLE ETX ends the data; DLE and any other byte is an
// event ("R" ring, "c" fax calling tone, DTMF digits ...). Bytes are read in pairs from the
// first DLE, so in a run of DLE the parity decides: after an odd run ETX ends the data, after
// an even run it is a data byte. The reader keeps its place across reads: a DLE at the end of
// one read pairs with the first byte of the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "pelmar/platform/dle_codes.h"

namespace pelmar {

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

    // Reads bytes as step() does, for a caller that wants data in runs: onData(span of data
    // bytes) for each run between DLE escapes, onOther(Item) for each event and for the end.
    // Bytes after the end are read on as they come.
    template <class OnData, class OnOther>
    void scan(std::span<const uint8_t> bytes, OnData&& onData, OnOther&& onOther) {
        const uint8_t* at = bytes.data();
        const uint8_t* const end = at + bytes.size();
        while (at < end) {
            if (!pendingDle_) {
                const void* dle = std::memchr(at, kDleByte, static_cast<size_t>(end - at));
                const uint8_t* runEnd = dle ? static_cast<const uint8_t*>(dle) : end;
                if (runEnd > at) {
                    onData(std::span<const uint8_t>(at, runEnd));
                    at = runEnd;
                    continue;
                }
            }
            Item item = step(*at++);
            if (item.kind == Kind::data)
                onData(std::span<const uint8_t>(&item.byte, 1));
            else if (item.kind != Kind::pending)
                onOther(item);
        }
    }

    void reset() { pendingDle_ = false; }
    bool pendingDle() const { return pendingDle_; }

  private:
    bool pendingDle_ = false;
};

// DLE shielding for data sent to the modem: every 0x10 doubled, then DLE ETX when asked.
std::string shieldDle(std::string_view data, bool closeWithEtx);

}  // namespace pelmar
