// The transmitter's tables and the dial string.
#include "pelmar/engine/transmit_tables.h"

#include <gtest/gtest.h>

#include "pelmar/engine/dial_string.h"
#include "pelmar/engine/transmit_texts.h"
#include "pelmar/platform/codepage.h"

namespace pelmar::engine {
namespace {

TEST(TransmitTables, RateForDisFollowsTheOfferAndTheLimit) {
    struct Case {
        uint8_t offer;
        int best;
        int rate;
    } cases[] = {
        {0x2E, 145, 145}, {0x2E, 121, 121}, {0x2E, 96, 96},   {0x2E, 72, 72}, {0x06, 145, 96},
        {0x0E, 145, 96},  {0x1E, 72, 72},   {0x0A, 145, 48},  {0x02, 96, 48}, {0x02, 24, 24},
        {0x00, 145, 24},  {0x2E, 48, 48},   {0x3E, 145, 145},  // 1,1,1,1 of earlier editions: V.17
                                                               // with the rest
    };
    for (const Case& c : cases)
        EXPECT_EQ(rateForDis(c.offer, c.best), c.rate) << int(c.offer) << " " << c.best;
}

TEST(TransmitTables, FallbackStepsDownToAndStaysAt2400) {
    std::vector<int> ladder{kRate14400};
    for (int i = 0; i < 7; ++i)
        ladder.push_back(fallbackRate(ladder.back()));
    EXPECT_EQ(ladder, (std::vector<int>{145, 121, 96, 72, 48, 24, 24, 24}));
    EXPECT_EQ(speedText(kRate12000), "12000 BPS");
    EXPECT_EQ(pageDataRate(kRate14400), 146);
    EXPECT_EQ(pageDataRate(kRate9600), 96);
}

TEST(TransmitTables, ScanTimeTableAndLineBytesAtTheRateUsed) {
    EXPECT_EQ(scanTimeForDis(0x70).milliseconds, 0);
    EXPECT_EQ(scanTimeForDis(0x70).dcsBits, kScanTime0);
    EXPECT_EQ(scanTimeForDis(0x20).dcsBits, kScanTime10);
    EXPECT_EQ(scanTimeForDis(0x60).milliseconds, 10);
    EXPECT_EQ(scanTimeForDis(0x40).dcsBits, kScanTime40);
    EXPECT_EQ(scanTimeForDis(0x50).milliseconds, 40);
    EXPECT_EQ(scanTimeForDis(0x00).dcsBits, kScanTime20);
    EXPECT_EQ(scanTimeForDis(0x30).milliseconds, 20);
    // 5 ms is asked for in the DCS too and padded, not sent as 0 ms.
    EXPECT_EQ(scanTimeForDis(0x10).dcsBits, kScanTime5);
    EXPECT_EQ(scanTimeForDis(0x10).milliseconds, 5);
    // A 10 ms line lasts 18 bytes at 14400, 12 at 9600, 3 at 2400 (rounded up to a word).
    EXPECT_EQ(minimumLineBytes(10, kRate14400), 18);
    EXPECT_EQ(minimumLineBytes(10, 146), 18);
    EXPECT_EQ(minimumLineBytes(10, kRate12000), 16);
    EXPECT_EQ(minimumLineBytes(10, kRate9600), 12);
    EXPECT_EQ(minimumLineBytes(10, kRate7200), 10);
    EXPECT_EQ(minimumLineBytes(5, kRate2400), 2);
    EXPECT_EQ(minimumLineBytes(40, kRate14400), 72);
    EXPECT_EQ(minimumLineBytes(0, kRate14400), 0);
    // The training check: 1.5 s of zeros.
    EXPECT_EQ(trainingCheckBytes(kRate14400), 2700);
    EXPECT_EQ(trainingCheckBytes(kRate9600), 1800);
    EXPECT_EQ(trainingCheckBytes(kRate2400), 450);
}

TEST(DialString, GroupsPrefixesAndFiltering) {
    DialSettings russia;
    russia.nationalPrefix = "8W";
    russia.internationalPrefix = "8W10";
    EXPECT_EQ(BuildDialString("7 495 1234567", russia), "8W107 495 1234567");
    EXPECT_EQ(BuildDialString("  495   1234567 ", russia), "8W495 1234567");
    EXPECT_EQ(BuildDialString("1234567", russia), "1234567");
    EXPECT_EQ(BuildDialString("+7 495 123 45 67", russia), "8W107 495 123 45 67");
    EXPECT_EQ(BuildDialString("", russia), "");
    EXPECT_EQ(BuildDialString("abc", russia), "");
    // Typed by the user: the modem's dial modifiers stay.
    EXPECT_EQ(BuildDialString("9W123!4", russia), "9W123!4");
    // From mail, imports, caller identity: digits, "*", "#", "," only.
    EXPECT_EQ(BuildDialString("9W123!4@ABCD;ATH", russia, NumberSource::untrusted), "91234");
    EXPECT_EQ(BuildDialString("*70,,123#", russia, NumberSource::untrusted), "*70,,123#");
}

TEST(DialString, CallingCardRules) {
    DialSettings card;
    card.useCallingCard = true;
    card.cardNumber = "5551234";
    card.ruleInternational = "00EFG$H?";
    card.ruleLongDistance = "0F-G";
    card.ruleLocal = "GH";
    EXPECT_EQ(BuildDialString("7 495 1234567", card), "0074951234567,,,,5551234");
    EXPECT_EQ(BuildDialString("495 1234567", card), "0495-1234567");
    EXPECT_EQ(BuildDialString("1234567", card), "12345675551234");
    // Letters inside the numbers put in are never read as rule letters.
    card.cardNumber = "E9F";
    card.ruleLocal = "HG";
    EXPECT_EQ(BuildDialString("12", card), "912");
}

TEST(DialString, PrefixTable) {
    struct Case {
        const char* country;
        const char* international;
        const char* national;
    } cases[] = {{"1", "011", "1"},     {"1-809", "011", "1"}, {"7", "8W10", "8W"},
                 {"375", "8W10", "8W"}, {"995", "8W10", "8W"}, {"61", "0011", "0"},
                 {"55", "0021", "0"},   {"48", "0W0", "0"},    {"212", "00W", ""},
                 {"49", "00", "0"},     {"44", "00", "0"}};
    for (const Case& c : cases) {
        DialPrefixes p = dialPrefixesOf(c.country);
        EXPECT_EQ(p.international, c.international) << c.country;
        EXPECT_EQ(p.national, c.national) << c.country;
    }
}

}  // namespace
}  // namespace pelmar::engine

namespace pelmar::engine {
namespace {

// One character the code page lacks costs that character, not the header line.
TEST(HeaderLine, ReplacesWhatWindows1251CannotShowAndKeepsTheRest) {
    EXPECT_EQ(headerLineCp1251("FROM: Иван ☺,   FAX №  7-812"),
              *utf8ToCp1251("FROM: Иван ") + "?" + *utf8ToCp1251(",   FAX №  7-812"));
    EXPECT_EQ(headerLineCp1251("A\xFF"
                               "B\xD0"),
              "A?B?");
    EXPECT_EQ(headerLineCp1251("\xE2\x98"
                               "Z"),
              "??Z");  // a cut sequence keeps the next letter
}

}  // namespace
}  // namespace pelmar::engine
