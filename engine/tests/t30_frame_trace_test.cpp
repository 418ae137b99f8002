// Received frames in words: identities reversed and cleaned, other frames in hex, bounded;
// the trace names of every frame kind.
#include <gtest/gtest.h>

#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/t30_frames.h"

namespace pelmar::engine {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

std::string received(int control, int fcfOctet, std::string_view fif) {
    return bytes({0xFF, control, fcfOctet}) + std::string(fif) + bytes({0x5A, 0xA5, 0x10, 0x03});
}

TEST(FrameDefine, GivesIdentitiesInReadingOrder) {
    // A TSI of 27 bytes as the remote typed "+49 6221 1234".
    std::string tsi = received(0x03, 0x43, "       4321 1226 94+");
    ASSERT_EQ(tsi.size(), 27u);
    std::string text;
    EXPECT_EQ(FrameDefine(tsi, text), 0x03 + 256 * 0x43);
    EXPECT_EQ(text, "+49 6221 1234");
    // CSI also under FCF 0x81, shown as an identity, not as hex.
    EXPECT_EQ(FrameDefine(received(0x03, 0x81, "4321"), text), 0x03 + 256 * 0x81);
    EXPECT_EQ(text, "1234");
    EXPECT_EQ(FrameDefine(received(0x03, 0x40, ""), text), 0x03 + 256 * 0x40);
    EXPECT_EQ(text, "");
}

TEST(FrameDefine, KeepsRemoteIdentitiesBoundedAndPrintable) {
    std::string hostile;
    for (int i = 0; i < 200; ++i)
        hostile += static_cast<char>(i % 3 == 0 ? 0x1B : (i % 3 == 1 ? 0xD0 : '7'));
    std::string text;
    FrameDefine(received(0x03, 0x40, hostile), text);
    EXPECT_EQ(text.size(), 20u);
    for (char c : text)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << int(c);
    FrameDefine(received(0x03, 0x43, bytes({'1', 0x07, '\r', '\n', '2'})), text);
    EXPECT_EQ(text, "2...1");
}

TEST(FrameDefine, ListsOtherFramesInHexUpToTheChecksum) {
    std::string text;
    EXPECT_EQ(FrameDefine(received(0x13, 0x80, bytes({0x00, 0x6F, 0xF4})), text),
              0x13 + 256 * 0x80);
    EXPECT_EQ(text, "FF 13 80 00 6F F4 ");
    FrameDefine(received(0x13, 0x20, std::string(300, '\x10')), text);
    EXPECT_LE(text.size(), kFrameHexTextLimit + 3);
    EXPECT_GT(text.size(), kFrameHexTextLimit);
    EXPECT_EQ(FrameDefine("", text), 0);
    EXPECT_EQ(text, "Not defined");
    // Frames shorter than their checksum give a code and no listing past their end.
    EXPECT_EQ(FrameDefine(bytes({0xFF, 0x13}), text), 0x13);
    EXPECT_EQ(text, "");
}

TEST(FrameTrace, NamesEveryFrameKindOfTheTable) {
    const std::vector<std::pair<std::vector<int>, std::string>> table = {
        {{0x20}, "NSF"},
        {{0x40, 0x81}, "CSI"},
        {{0x42, 0x43}, "TSI"},
        {{0x80}, "DIS"},
        {{0x82, 0x83}, "DCS"},
        {{0x84, 0x85}, "CFR"},
        {{0x44, 0x45}, "FTT"},
        {{0x8C, 0x8D}, "MCF"},
        {{0xFC, 0xFD}, "FDM"},
        {{0xCC, 0xCD}, "RTP"},
        {{0xAC, 0xAD}, "PIP"},
        {{0x2C, 0x2D}, "PIN"},
        {{0x4C, 0x4D}, "RTN"},
        {{0x2E, 0x2F}, "EOP"},
        {{0x3E, 0x3F}, "PRI-EOP"},
        {{0x4E, 0x4F}, "MPS"},
        {{0x5E, 0x5F}, "PRI-MPS"},
        {{0x8E, 0x8F}, "EOM"},
        {{0x9E, 0x9F}, "PRI-EOM"},
        {{0xFA, 0xFB}, "DCN"},
        {{0x12, 0x13}, "CTC"},
        {{0xC4, 0xC5}, "CTR"},
        {{0xBE, 0xBF}, "PPS"},
        {{0xCE, 0xCF}, "EOR"},
        {{0xED}, "RR"},
        {{0xEC}, "RNR"},
        {{0xBC, 0xBD}, "PPR"},
        {{0x1C, 0x1D}, "ERR"},
    };
    int named = 0;
    for (const auto& [codes, name] : table) {
        for (int code : codes) {
            EXPECT_EQ(frameName(static_cast<uint8_t>(code)), name) << code;
            EXPECT_EQ(
                receivedFrameLine({{2026, 1, 2, 3, 4, 5}, 6}, static_cast<uint8_t>(code), "x"),
                "03:04:05.006 < " + name + " Frame: x\r\n");
            ++named;
        }
    }
    int known = 0;
    for (int code = 0; code < 256; ++code)
        known += frameName(static_cast<uint8_t>(code)).empty() ? 0 : 1;
    EXPECT_EQ(known, named);  // no frame outside the table is traced
    EXPECT_EQ(receivedFrameLine({}, 0x01, "x"), "");
}

}  // namespace
}  // namespace pelmar::engine
