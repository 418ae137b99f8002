// Fuzz target: any bytes as what a modem sends after CONNECT to AT+FRH=3, read whole and split
// at two places the input chooses. The frame reader must decide the same way however the
// bytes were split (state, result word, frame, leftover), and so must the DLE reader (data,
// events, end); the DIS, DCS and identity readers then read whatever frame came out within
// its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pelmar/engine/dis_dcs.h"
#include "pelmar/engine/frame_reader.h"
#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/station_identity.h"
#include "pelmar/platform/dle_reader.h"

namespace {

using pelmar::engine::FrameReader;

struct Read {
    pelmar::engine::FrameReadState state;
    std::optional<pelmar::engine::ResultWord> result;
    std::string frame;
    std::string leftover;
    bool operator==(const Read&) const = default;
};

Read readFrame(std::string_view line, size_t cutA, size_t cutB) {
    FrameReader reader;
    reader.feed(line.substr(0, cutA));
    reader.feed(line.substr(cutA, cutB - cutA));
    reader.feed(line.substr(cutB));
    return {reader.state(), reader.result(), reader.frame(), reader.leftover()};
}

struct Unshielded {
    std::string data, events;
    size_t consumed = 0;
    bool ended = false;
    bool operator==(const Unshielded&) const = default;
};

Unshielded unshield(std::string_view line, size_t cut) {
    pelmar::DleReader reader;
    Unshielded out;
    auto first = reader.feed(line.substr(0, cut), out.data, out.events);
    out.consumed = first.consumed;
    out.ended = first.ended;
    if (!first.ended) {
        auto second = reader.feed(line.substr(cut), out.data, out.events);
        out.consumed += second.consumed;
        out.ended = second.ended;
    }
    return out;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the cuts; the rest is the line.
    std::string_view line(reinterpret_cast<const char*>(data) + 2, size - 2);
    size_t cutA = line.empty() ? 0 : data[0] % (line.size() + 1);
    size_t cutB = line.empty() ? 0 : cutA + data[1] % (line.size() - cutA + 1);

    Read whole = readFrame(line, line.size(), line.size());
    Read split = readFrame(line, cutA, cutB);
    check(whole == split);
    check(whole.frame.size() <= pelmar::engine::kMaxFrameBytes + 2);

    check(unshield(line, line.size()) == unshield(line, cutA));

    if (whole.state == pelmar::engine::FrameReadState::frame) {
        (void)pelmar::engine::readRemoteDis(whole.frame);
        (void)pelmar::engine::readRemoteDcs(whole.frame);
        pelmar::engine::FrameDescription description = pelmar::engine::describeFrame(whole.frame);
        check(description.text.size() <= pelmar::engine::kFrameHexTextLimit + 3);
        if (whole.frame.size() > 3) {
            std::string identity = pelmar::engine::remoteIdentityText(whole.frame.substr(3));
            check(identity.size() <= pelmar::engine::kIdentityOctets);
        }
    }
    return 0;
}
