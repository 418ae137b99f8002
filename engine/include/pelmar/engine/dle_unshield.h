// The one reader of DLE-shielded modem data (frames, page data, voice data and its events).
// DLE DLE is a data byte 0x10; DLE ETX ends the data; DLE and any other byte is an event
// ("R" ring, "c" fax calling tone, "b" busy, digits for DTMF keys ...). Pairs are read in
// order, so in an even run of DLE before ETX the ETX is data and in an odd run it ends it. It
// keeps its place across reads: a DLE at the end of one read pairs with the next read's first
// byte.
#pragma once

#include <string>
#include <string_view>

namespace pelmar::engine {

inline constexpr char kDle = 0x10;
inline constexpr char kEtx = 0x03;

class DleUnshielder {
public:
    struct Result {
        size_t consumed = 0;  // bytes of the input taken; the rest follows DLE ETX
        bool ended = false;   // DLE ETX was read
    };

    // Appends the data bytes to `data` and each event's character to `events`.
    Result feed(std::string_view bytes, std::string& data, std::string& events);
    void reset() { pendingDle_ = false; }
    bool pendingDle() const { return pendingDle_; }

private:
    bool pendingDle_ = false;
};

}  // namespace pelmar::engine
