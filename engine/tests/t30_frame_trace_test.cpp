// Received frames in words: identities reversed and cleaned, other frames in hex, bounded;
// the trace names of every frame kind.
#include <gtest/gtest.h>
#include <spandsp/t30_fcf.h>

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
    // A CIG and a TSI from the called station are identities too; a DTC is a capabilities
    // frame, listed in hex like a DIS.
    EXPECT_EQ(FrameDefine(received(0x03, 0x41, "4321"), text), 0x03 + 256 * 0x41);
    EXPECT_EQ(text, "1234");
    FrameDefine(received(0x03, 0x42, "4321"), text);
    EXPECT_EQ(text, "1234");
    FrameDefine(received(0x13, 0x81, bytes({0x00, 0x6E})), text);
    EXPECT_EQ(text, "FF 13 81 00 6E ");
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

// The names against the frame control fields of SpanDSP's own definitions (its installed
// header, not a copy of ours): every kind named there is named alike here, under both values
// where it carries an X bit, and nothing else is named.
TEST(FrameTrace, NamesEachFrameKindAsSpanDspDefinesIt) {
    const std::vector<std::pair<int, std::string>> defined = {
        {T30_NSF, "NSF"},         {T30_CSI, "CSI"}, {T30_DIS, "DIS"},         {T30_NSC, "NSC"},
        {T30_CIG, "CIG"},         {T30_DTC, "DTC"}, {T30_PWD, "PWD"},         {T30_SEP, "SEP"},
        {T30_TSI, "TSI"},         {T30_DCS, "DCS"}, {T30_NSS, "NSS"},         {T30_SUB, "SUB"},
        {T30_SID, "SID"},         {T30_CFR, "CFR"}, {T30_FTT, "FTT"},         {T30_MCF, "MCF"},
        {T30_FDM, "FDM"},         {T30_RTP, "RTP"}, {T30_PIP, "PIP"},         {T30_PIN, "PIN"},
        {T30_RTN, "RTN"},         {T30_EOP, "EOP"}, {T30_PRI_EOP, "PRI-EOP"}, {T30_MPS, "MPS"},
        {T30_PRI_MPS, "PRI-MPS"}, {T30_EOM, "EOM"}, {T30_PRI_EOM, "PRI-EOM"}, {T30_EOS, "EOS"},
        {T30_DCN, "DCN"},         {T30_CRP, "CRP"}, {T30_FNV, "FNV"},         {T30_CTC, "CTC"},
        {T30_CTR, "CTR"},         {T30_PPS, "PPS"}, {T30_EOR, "EOR"},         {T30_RR, "RR"},
        {T30_RNR, "RNR"},         {T30_PPR, "PPR"}, {T30_ERR, "ERR"},
    };
    int named = 0;
    for (const auto& [value, name] : defined) {
        auto code = static_cast<uint8_t>(value);
        std::vector<uint8_t> codes{code};
        if (hasXBit(code))
            codes.push_back(static_cast<uint8_t>(code | 1));
        for (uint8_t c : codes) {
            EXPECT_EQ(frameName(c), name) << int(c);
            EXPECT_EQ(frameKind(c), code) << int(c);
            ++named;
        }
    }
    int known = 0;
    for (int code = 0; code < 256; ++code)
        known += frameName(static_cast<uint8_t>(code)).empty() ? 0 : 1;
    EXPECT_EQ(known, named);  // no frame outside SpanDSP's definitions is traced
    EXPECT_EQ(known, static_cast<int>(namedFrames().size()));
    EXPECT_EQ(receivedFrameLine({{2026, 1, 2, 3, 4, 5}, 6}, T30_RR, "x"),
              "03:04:05.006 < RR Frame: x\r\n");
    EXPECT_EQ(receivedFrameLine({}, 0x01, "x"), "");
}

// The frames the engine sends, and the kinds it acts on, carry SpanDSP's values: the caller's
// frames with the X bit, the called station's without.
TEST(FrameTrace, SentFrameCodesAreSpanDspsValues) {
    EXPECT_EQ(fcf::kDis, T30_DIS);
    EXPECT_EQ(fcf::kCsi, T30_CSI);
    EXPECT_EQ(fcf::kNsf, T30_NSF);
    EXPECT_EQ(fcf::kDtc, T30_DTC);
    EXPECT_EQ(fcf::kCig, T30_CIG);
    EXPECT_EQ(fcf::kNsc, T30_NSC);
    EXPECT_EQ(fcf::kTsi, T30_TSI | 1);
    EXPECT_EQ(fcf::kDcs, T30_DCS | 1);
    EXPECT_EQ(fcf::kMps, T30_MPS | 1);
    EXPECT_EQ(fcf::kEop, T30_EOP | 1);
    EXPECT_EQ(fcf::kEom, T30_EOM | 1);
    EXPECT_EQ(fcf::kDcnFromTransmitter, T30_DCN | 1);
    EXPECT_EQ(fcf::kDcnFromReceiver, T30_DCN);
    EXPECT_EQ(fcf::kCfr, T30_CFR);
    EXPECT_EQ(fcf::kFtt, T30_FTT);
    EXPECT_EQ(fcf::kMcf, T30_MCF);
    EXPECT_EQ(fcf::kRtn, T30_RTN);
    EXPECT_EQ(fcf::kRtp, T30_RTP);
    EXPECT_EQ(fcf::kPip, T30_PIP);
    EXPECT_EQ(fcf::kPin, T30_PIN);
    EXPECT_EQ(fcf::kRr, T30_RR);
    EXPECT_EQ(fcf::kRnr, T30_RNR);
    EXPECT_EQ(fcf::kCrp, T30_CRP);
    // A DTC is not a DIS, a CIG not a CSI: only X-bit kinds lose their first bit.
    EXPECT_EQ(frameKind(T30_DTC), T30_DTC);
    EXPECT_EQ(frameKind(T30_CIG), T30_CIG);
    EXPECT_EQ(frameKind(T30_DCS | 1), T30_DCS);
}

}  // namespace
}  // namespace pelmar::engine
