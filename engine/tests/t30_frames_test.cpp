// The frames the engine sends, byte for byte, for a table of settings.
#include "pelmar/engine/t30_frames.h"

#include <gtest/gtest.h>

#include "pelmar/testing/test_name.h"

namespace pelmar::engine {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

std::string identityFrame(int fcfOctet, std::string_view field) {
    return bytes({0xFF, 0x03, fcfOctet}) + std::string(field) + bytes({0x10, 0x03});
}

struct IdentityCase {
    const char* country;
    const char* city;
    const char* fax;
    const char* field;  // as sent
    const char* shown;  // for the trace
};

class IdentityFrames : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityFrames, AreAlways25BytesAndEndWithDleEtx) {
    const IdentityCase& c = GetParam();
    FrameSettings settings;
    settings.identity = {c.country, c.city, c.fax};
    FrameSet frames = BuildFrames(settings);
    ASSERT_EQ(std::string_view(c.field).size(), 20u);
    EXPECT_EQ(frames.tsi, identityFrame(0x43, c.field));
    EXPECT_EQ(frames.csi, identityFrame(0x40, c.field));
    EXPECT_EQ(frames.tsi.size(), 25u);
    EXPECT_EQ(frames.identityText, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, IdentityFrames,
    ::testing::Values(
        // 0 characters: 18 blanks and the two "-".
        IdentityCase{"", "", "", "                  --", "--"},
        IdentityCase{"7", "812", "5551234", "       4321555-218-7", "7-812-5551234"},
        // 17 and 18 characters of settings (19 and 20 with both "-").
        IdentityCase{"49", "6221", "12345678901", " 10987654321-1226-94", "49-6221-12345678901"},
        IdentityCase{"49", "6221", "123456789012", "210987654321-1226-94", "49-6221-123456789012"},
        // 19 and 25: the country code end is dropped, DLE ETX stays.
        IdentityCase{"375", "17", "12345678901234", "43210987654321-71-57",
                     "375-17-12345678901234"},
        IdentityCase{"380", "44", "12345678901234567890", "09876543210987654321",
                     "380-44-12345678901234567890"},
        // Only digits, "+", "-" and blank reach the frame: no Cyrillic, no byte to shield.
        IdentityCase{"+7", "(495)", "12\x10 34\xD0\x9A", "        43 21-594-7+", "+7-495-12 34"}),
    [](const auto& info) {
        return "Case" + std::to_string(info.index) + "_" +
               pelmar::testing::testName(info.param.shown);
    });

struct RateCase {
    int bestRate;
    int recipientLimit;
    int maxFaxSpeed;
    bool fine;
    int disOctet2;
    int dcsOctet2;
    int rate;
};

class DisDcsFrames : public ::testing::TestWithParam<RateCase> {};

TEST_P(DisDcsFrames, FollowRateLimitsAndResolution) {
    const RateCase& c = GetParam();
    FrameSettings settings;
    settings.bestRate = c.bestRate;
    settings.recipientLimit = c.recipientLimit;
    settings.maxFaxSpeed = c.maxFaxSpeed;
    settings.fine = c.fine;
    FrameSet frames = BuildFrames(settings);
    EXPECT_EQ(frames.rate, c.rate);
    // DIS octet 6 (metric resolution preferred) is 0x10, shielded as DLE DLE on the wire.
    EXPECT_EQ(frames.dis, bytes({0xFF, 0x13, 0x80, 0x00, c.disOctet2, 0xF8, 0x80, 0x80, 0x10, 0x10,
                                 0x10, 0x03}));
    EXPECT_EQ(frames.dcs,
              bytes({0xFF, 0x13, 0x83, 0x00, c.dcsOctet2, 0xF0, 0x80, 0x80, 0x00, 0x10, 0x03}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisDcsFrames,
    ::testing::Values(
        RateCase{145, 0, 0, true, 0x6E, 0x62, 145}, RateCase{145, 0, 0, false, 0x6E, 0x22, 145},
        RateCase{121, 0, 0, false, 0x6E, 0x2A, 121}, RateCase{145, 0, 12000, true, 0x6E, 0x6A, 121},
        RateCase{145, 0, 14400, false, 0x6E, 0x22, 145},
        // 9600 offers V.27 ter too, so a V.27 ter-only caller can still send.
        RateCase{145, 0, 9600, false, 0x4E, 0x06, 96}, RateCase{96, 0, 0, true, 0x4E, 0x46, 96},
        RateCase{145, 72, 0, false, 0x4E, 0x0E, 72}, RateCase{145, 48, 9600, true, 0x4A, 0x4A, 48},
        RateCase{145, 0, 2400, false, 0x4A, 0x02, 24},
        // A limit between table rates takes the rate below it.
        RateCase{145, 0, 10000, false, 0x4E, 0x06, 96}),
    [](const auto& info) {
        const RateCase& c = info.param;
        return "Best" + std::to_string(c.bestRate) + "_Limit" + std::to_string(c.recipientLimit) +
               "_Max" + std::to_string(c.maxFaxSpeed) + (c.fine ? "_Fine" : "_Normal");
    });

TEST(ShortFrames, AreFiveBytesAndDcnCarriesTheRole) {
    FrameSettings settings;
    FrameSet sender = BuildFrames(settings);
    EXPECT_EQ(sender.cfr, bytes({0xFF, 0x13, 0x84, 0x10, 0x03}));
    EXPECT_EQ(sender.ftt, bytes({0xFF, 0x13, 0x44, 0x10, 0x03}));
    EXPECT_EQ(sender.mcf, bytes({0xFF, 0x13, 0x8C, 0x10, 0x03}));
    EXPECT_EQ(sender.pip, bytes({0xFF, 0x13, 0xAC, 0x10, 0x03}));
    EXPECT_EQ(sender.mps, bytes({0xFF, 0x13, 0x4F, 0x10, 0x03}));
    EXPECT_EQ(sender.eop, bytes({0xFF, 0x13, 0x2F, 0x10, 0x03}));
    EXPECT_EQ(sender.dcn, bytes({0xFF, 0x13, 0xFB, 0x10, 0x03}));
    settings.role = StationRole::receiver;
    EXPECT_EQ(BuildFrames(settings).dcn, bytes({0xFF, 0x13, 0xFA, 0x10, 0x03}));
}

// Octets 3 to 5 announce a next octet; the last one sent never does.
TEST(DisDcsFields, OnlyOctetsFollowedByAnotherCarryTheExtendBit) {
    for (int rate : {kRate14400, kRate9600, kRate2400}) {
        for (const DisDcsField& field : {disField(rate), dcsField(rate, true),
                                         dcsField(rate, false, kScanTime40, kLengthB4)}) {
            EXPECT_FALSE(field[0] & kExtendBit);  // octets 1 and 2 have no extend bit
            for (size_t octet = 2; octet + 1 < field.size(); ++octet)
                EXPECT_TRUE(field[octet] & kExtendBit) << octet;
            EXPECT_FALSE(field.back() & kExtendBit);
        }
    }
}

// The DCS asks for the longest recording length the DIS offers, and never for one it does not.
TEST(DisDcsFields, RecordingLengthFollowsTheRemoteDis) {
    EXPECT_EQ(dcsLengthForDis(0x00), kLengthA4);
    EXPECT_EQ(dcsLengthForDis(kLengthB4), kLengthB4);
    EXPECT_EQ(dcsLengthForDis(kLengthUnlimited), kLengthUnlimited);
    EXPECT_EQ(dcsLengthForDis(kLengthBits), kLengthA4);  // an invalid offer: A4, always taken
    EXPECT_EQ(dcsField(kRate9600, false, kScanTime20, kLengthUnlimited)[2], 0x84);
    EXPECT_EQ(dcsField(kRate9600, false, kScanTime0, kLengthB4)[2], 0xF8);
    // Our own DIS offers A4 and B4, not unlimited: a received page is bounded.
    EXPECT_EQ(disField(kRate9600)[2] & kLengthBits, kLengthB4);
}

// Any 0x10 in a frame's field is doubled when sent, and the trace shows the field's bytes.
TEST(SentFrames, ShieldDleInTheirFields) {
    EXPECT_EQ(makeFrame(kControlFinal, 0x20, bytes({0x10, 0x41, 0x10})),
              bytes({0xFF, 0x13, 0x20, 0x10, 0x10, 0x41, 0x10, 0x10, 0x10, 0x03}));
    FrameSet frames = BuildFrames({});
    EXPECT_EQ(sentFrameText(frames.dis, frames.identityText),
              " > DIS Frame: FF 13 80 00 6E F8 80 80 10");
}

TEST(Dcs, RewrittenForScanTimeAndReadBackFromRateBitsOnly) {
    FrameSet frames = BuildFrames({});
    rewriteDcs(frames, kRate4800, false, kScanTime20, kLengthB4);
    EXPECT_EQ(frames.dcs,
              bytes({0xFF, 0x13, 0x83, 0x00, 0x0A, 0x88, 0x80, 0x80, 0x00, 0x10, 0x03}));
    // A remote DCS with or without bit 9 names the same rate; V.17 at 9600 and 7200 too.
    for (auto [octet, rate] : std::initializer_list<std::pair<int, int>>{{0x23, 145},
                                                                         {0x22, 145},
                                                                         {0x6B, 121},
                                                                         {0x07, 96},
                                                                         {0x4F, 72},
                                                                         {0x0B, 48},
                                                                         {0x03, 24},
                                                                         {0x26, 97},
                                                                         {0x2E, 73}}) {
        std::string dcs = bytes({0xFF, 0x13, 0x83, 0x00, octet, 0xF4, 0x41, 0x42, 0x10, 0x03});
        std::optional<RemoteDcs> read = readRemoteDcs(dcs);
        ASSERT_TRUE(read) << octet;
        EXPECT_EQ(read->rate, rate) << octet;
        EXPECT_EQ(read->fine, (octet & 0x40) != 0);
    }
    EXPECT_FALSE(rateOfDcsOctet(0x33));  // a reserved code
    // A frame too short to hold octet 2 of its field is not read past its checksum.
    EXPECT_FALSE(readRemoteDcs(bytes({0xFF, 0x13, 0x83, 0x00, 0x12, 0x34, 0x10, 0x03})));
}

TEST(Dis, ReadsFineRatesLengthAndScanTime) {
    std::string dis = bytes({0xFF, 0x13, 0x80, 0x00, 0x6F, 0x35, 0x12, 0x34, 0x10, 0x03});
    std::optional<RemoteDis> read = readRemoteDis(dis);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->fine);
    EXPECT_EQ(read->rateBits, 0x2E);
    EXPECT_EQ(read->lengthBits, 0x04);
    EXPECT_EQ(read->scanTimeBits, 0x30);
    EXPECT_FALSE(readRemoteDis(bytes({0xFF, 0x13, 0x80, 0x00, 0x6F, 0x12, 0x34, 0x10, 0x03})));
}

TEST(SentFrameTrace, ShowsBytesOrTheStationIdentity) {
    FrameSettings settings;
    settings.identity = {"7", "812", "5551234"};
    FrameSet frames = BuildFrames(settings);
    EXPECT_EQ(sentFrameText(frames.dis, frames.identityText),
              " > DIS Frame: FF 13 80 00 6E F8 80 80 10");
    EXPECT_EQ(sentFrameText(frames.mcf, frames.identityText), " > MCF Frame: FF 13 8C");
    EXPECT_EQ(sentFrameText(frames.tsi, frames.identityText), " > TSI Frame: 7-812-5551234");
    EXPECT_EQ(sentFrameText(frames.csi, frames.identityText), " > CSI Frame: 7-812-5551234");
    EXPECT_EQ(sentFrameText(frames.dcn, frames.identityText), " > DCN Frame: FF 13 FB");
}

}  // namespace
}  // namespace pelmar::engine
