// The DLE reader of modem data: parity of DLE runs, events, and the same result however the
// bytes are split over reads.
#include "pelmar/platform/dle_reader.h"

#include <gtest/gtest.h>

namespace pelmar {
namespace {

// Collects the output of one or two feeds. consumed counts the input bytes the reader used, up to
// the end of the data.
struct Read {
    std::string data;
    std::string events;
    bool ended = false;
    size_t consumed = 0;
};

// Feeds the bytes in two pieces split at cut. The second feed happens only when the first did not
// end the data. Its consumed count starts at the cut, so cut is added. Data and events build up in
// the same strings across both calls, so the reader must carry a half-read DLE pair from one feed
// to the next.
Read readSplit(std::string_view bytes, size_t cut) {
    DleReader reader;
    Read read;
    DleReader::Result first = reader.feed(bytes.substr(0, cut), read.data, read.events);
    read.consumed = first.consumed;
    read.ended = first.ended;
    if (!first.ended) {
        DleReader::Result second = reader.feed(bytes.substr(cut), read.data, read.events);
        read.consumed = cut + second.consumed;
        read.ended = second.ended;
    }
    return read;
}

TEST(DleReader, RunParityDecidesWhetherEtxEndsTheData) {
    struct Case {
        std::string line;
        std::string data;
        std::string events;
        bool ended;
        size_t consumed;
    };
    // DLE is 0x10 and ETX is 0x03. "ab" DLE ETX ends after 4 bytes, leaving "zz". In a DLE DLE
    // ETX, the pair is one literal DLE and ETX stays data. Three DLEs give one DLE, and the third
    // DLE with ETX ends the data. Five DLEs give two DLEs and then the end. DLE followed by
    // another byte is an event: here "R" and "c" are events and "1" is data.
    const std::vector<Case> cases = {
        {std::string("ab\x10\x03zz", 6), "ab", "", true, 4},
        {std::string("a\x10\x10\x03z", 5), std::string("a\x10\x03z", 4), "", false, 5},
        {std::string("a\x10\x10\x10\x03z", 6), std::string("a\x10", 2), "", true, 5},
        {std::string("\x10\x10\x10\x10\x10\x03", 6), std::string("\x10\x10", 2), "", true, 6},
        {std::string("\x10R1\x10"
                     "c\x10\x03",
                     7),
         "1", "Rc", true, 7},
    };
    for (const Case& c : cases) {
        // Cuts from 0 to the full length include empty first or second pieces and splits inside
        // every DLE pair.
        for (size_t cut = 0; cut <= c.line.size(); ++cut) {
            Read read = readSplit(c.line, cut);
            EXPECT_EQ(read.data, c.data) << cut;
            EXPECT_EQ(read.events, c.events) << cut;
            EXPECT_EQ(read.ended, c.ended) << cut;
            EXPECT_EQ(read.consumed, c.consumed) << cut;
        }
    }
}

TEST(DleReader, ShieldingRoundTrips) {
    std::string data;
    for (int i = 0; i < 256; ++i)
        data += static_cast<char>(i);
    data += std::string("\x10\x10\x03\x10", 4);
    // The data holds four DLE bytes: one among 0 to 255 and three in the tail. Each is doubled,
    // adding 4 bytes, and true adds DLE ETX, adding 2 more.
    std::string line = shieldDle(data, true);
    EXPECT_EQ(line.size(), data.size() + 4 + 2);
    EXPECT_EQ(line.substr(line.size() - 2), std::string("\x10\x03", 2));
    Read read = readSplit(line, line.size() / 2);
    EXPECT_EQ(read.data, data);
    EXPECT_TRUE(read.ended);
    EXPECT_EQ(read.consumed, line.size());
    // With false, no terminator is added, and "ab" has no DLE to double.
    EXPECT_EQ(shieldDle("ab", false), "ab");
}

}  // namespace
}  // namespace pelmar
