// Frames in words for the trace: the names of the frame kinds, the description of a received
// frame (the remote identity or the bytes in hex), and the trace line of a received frame.
// Everything here reads remote bytes, so every text is bounded and printable.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pelmar/engine/trace_format.h"

namespace pelmar::engine {

// "DIS", "CSI", "PRI-EOP" ... for the frame control fields the trace knows; empty otherwise.
std::string_view frameName(uint8_t fcf);

// The names of the frame control fields, each value a kind arrives with.
struct NamedFrame {
    uint8_t fcf;
    std::string_view name;
};
std::span<const NamedFrame> namedFrames();

// Hex listings of a frame stop once the text is over this many characters.
inline constexpr size_t kFrameHexTextLimit = 250;

struct FrameDescription {
    uint16_t code = 0;  // control octet + 256 × FCF; 0 for an empty frame
    std::string text;
};

// `frame` is a received frame as read: address, control, FCF, FIF, two checksum octets,
// DLE ETX. Identity frames (CSI, CIG, TSI) give the remote identity in reading order
// (at most 20 printable characters); every other frame its bytes up to the checksum in hex.
FrameDescription describeFrame(std::string_view frame);

// The library form: the result, with the text in `text`.
int FrameDefine(std::string_view frame, std::string& text);

// The trace line of a received frame: time, a blank, "< DIS Frame: " and the text; empty
// for a frame control field without a name.
std::string receivedFrameLine(const TraceTime& time, uint8_t fcf, std::string_view text);

}  // namespace pelmar::engine
