// The pure rules of voice control: modems' compression lists, the family rows, the commands
// per command set, and the port speed search.
#include "pelmar/engine/voice_tables.h"

#include <gtest/gtest.h>

namespace pelmar::engine {
namespace {

// One modem reply and, per compression kind, the expected setting in the order of the comment. A
// setting is the line's leading number and ",8000", for example "129,\"IMA ADPCM\",4,..." gives
// "129,8000". An empty string means the kind was not found.
struct ListCase {
    const char* name;
    const char* reply;
    std::array<const char*, kCompressionKinds> expected;  // ima, alaw, ulaw, linear, adpcm
};

// The four replies cover the following. V.253-style lines name every kind. In lines that put other
// rates, "A-LAW, 7200" and "11025" name nothing while IMA is still taken as "0,8000". A repeated
// ALAW keeps its first line. ULAW on the eighth line is past the limit. ERROR yields nothing at
// all.
TEST(VoiceTables, CompressionListsOfSeveralModems) {
    const ListCase cases[] = {
        {"v253 lines",
         "\r\n1,\"8-BIT LINEAR\",8,0,(8000),(0),(0)\r\n129,\"IMA ADPCM\",4,0,(8000),(0),(0)\r\n"
         "130,\"8-BIT ALAW\",8,0,(8000),(0),(0)\r\n131,\"8-BIT ULAW\",8,0,(8000),(0),(0)\r\n"
         "140,\"ADPCM\",4,0,(8000),(0),(0)\r\n\r\nOK\r\n",
         {"129,8000", "130,8000", "131,8000", "1,8000", "140,8000"}},
        // Lines without "8000" name no setting (IMA aside); the IMA line is cut at a blank.
        {"rates elsewhere",
         "\r\n0 IMA ADPCM 4 bit\r\n1, A-LAW, 7200\r\n2, U-Law, 8000\r\n3, Unsigned PCM, 11025\r\n"
         "OK\r\n",
         {"0,8000", "", "2,8000", "", ""}},
        // Only the first line of a kind counts; the list is read for 7 lines at most.
        {"first of a kind, seven lines",
         "\r\n5,ALAW,8000\r\n6,ALAW,8000\r\n7,x\r\n8,x\r\n9,x\r\n10,x\r\n11,x\r\n"
         "12,ULAW,8000\r\nOK\r\n",
         {"", "5,8000", "", "", ""}},
        {"error", "\r\nERROR\r\n", {"", "", "", "", ""}},
    };
    for (const ListCase& c : cases) {
        FoundCompressions found = parseCompressionList(c.reply);
        for (int k = 0; k < kCompressionKinds; ++k)
            EXPECT_EQ(found.settings[static_cast<size_t>(k)], c.expected[static_cast<size_t>(k)])
                << c.name << " kind " << k;
    }
}

// With nothing found, family 0 gets no choice, while families 6, 7 and 3 have fixed settings of
// their own. For family 0 the choice then climbs as kinds are found: adpcm alone gives 140 with 8,
// adding mu-law gives 131 with 7, and adding IMA gives 129 with 17. streamTypeOf shows that the
// second value depends on the family as well as the kind.
TEST(VoiceTables, ChoiceFollowsTheFamilyThenThePreferredOrder) {
    FoundCompressions found;
    EXPECT_FALSE(chooseCompression(0, found));
    EXPECT_EQ(chooseCompression(6, found), (Compression{"4,9600", 9}));
    EXPECT_EQ(chooseCompression(7, found), (Compression{"1,8000", 1}));
    EXPECT_EQ(chooseCompression(3, found), (Compression{"1", 17}));
    found.settings[static_cast<size_t>(CompressionKind::adpcm)] = "140,8000";
    EXPECT_EQ(chooseCompression(0, found), (Compression{"140,8000", 8}));
    found.settings[static_cast<size_t>(CompressionKind::muLaw)] = "131,8000";
    EXPECT_EQ(chooseCompression(0, found), (Compression{"131,8000", 7}));
    found.settings[static_cast<size_t>(CompressionKind::ima)] = "129,8000";
    EXPECT_EQ(chooseCompression(0, found), (Compression{"129,8000", 17}));
    EXPECT_EQ(streamTypeOf(CompressionKind::ima, 5), 3);
    EXPECT_EQ(streamTypeOf(CompressionKind::adpcm, 6), 9);

    // Family rows: speed search start and sample rate.
    for (auto [family, start, rate] : {std::tuple{0, 72000, 8000},
                                       {1, 72000, 7200},
                                       {2, 38400, 8000},
                                       {5, 38400, 9600},
                                       {7, 72000, 8000}}) {
        // Each family row gives the port speed the search starts from and the voice sample rate.
        // Family 1 is the one at 7200 and family 5 the one at 9600.
        EXPECT_EQ(voiceFamily(family).speedSearchStart, start) << family;
        EXPECT_EQ(voiceFamily(family).sampleRate, rate) << family;
    }
}

// With the plus set the setting goes into AT+VSM as it stands. With the hash set, family 0 uses
// AT#VSM, but families 3 and 1 map to AT#VBS=4 and AT#VBS=8, whatever the setting text.
TEST(VoiceTables, CommandsPerSetAndFamily) {
    EXPECT_EQ(compressionCommand(false, 0, "129,8000"), "AT+VSM=129,8000");
    EXPECT_EQ(compressionCommand(true, 3, "1"), "AT#VBS=4");
    EXPECT_EQ(compressionCommand(true, 1, "PCM,7200"), "AT#VBS=8");
    EXPECT_EQ(compressionCommand(true, 0, "130,8000"), "AT#VSM=130,8000");
    // The beep strings are compared byte for byte, spacing included. The second argument changes
    // only the last bracketed number.
    EXPECT_EQ(beepCommand(true, true), "AT#VTS=[700,700,10]");
    EXPECT_EQ(beepCommand(true, false), "AT#VTS=[700,700 ,3]");
    EXPECT_EQ(beepCommand(false, true), "AT+VTS=[700,700,30]");
    EXPECT_EQ(beepCommand(false, false), "AT+VTS=[700,700,10]");

    using Commands = std::vector<std::string>;
    // One profile is reused, switching family and command set between the calls.
    ModemProfile p;
    p.family = 2;
    p.hashCommandSet = true;
    // The second argument goes to AT#VGT and is sent before AT#VGR, which takes the first.
    EXPECT_EQ(speakerphoneGainCommands(p, 100, 200), (Commands{"AT#VGT=200", "AT#VGR=100"}));
    p.family = 7;
    p.hashCommandSet = false;
    // Speakerphone and duplex are switched on before the two gains are set.
    EXPECT_EQ(speakerphoneGainCommands(p, 100, 200),
              (Commands{"AT+VSP=1", "AT+VDX=1", "AT+VGM=200", "AT+VGS=100"}));
    p.family = 3;
    p.hashCommandSet = true;
    // Family 3 sends a single AT#SPK command instead of separate gains.
    EXPECT_EQ(speakerphoneGainCommands(p, 128, 128), (Commands{"AT#SPK=1,8,2"}));
    p.family = 0;
    p.hashCommandSet = false;
    // Gains are clamped into 0..255, so 300 becomes 255 and -5 becomes 0.
    EXPECT_EQ(speakerphoneGainCommands(p, 300, -5), (Commands{"AT+VGR=255", "AT+VGT=0"}));
}

// The probe sets the port to a speed and returns what it reads back, with 0 meaning refused. Going
// by these results, speeds are tried downward from the family's start and the first that reads
// back unchanged wins. Family 0 starts at 72000 and lands on 57600, and family 7 takes 72000 at
// once.
TEST(VoiceTables, SpeedSearchEndsAtAStandardSpeedWhereCustomOnesAreRefused) {
    auto standardOnly = [](int speed) {
        return speed == 57600 || speed == 38400 || speed == 19200 ? speed : 0;
    };
    EXPECT_EQ(searchVoiceSpeed(0, standardOnly), 57600);
    EXPECT_EQ(searchVoiceSpeed(3, standardOnly), 38400);
    auto anything = [](int speed) { return speed; };
    EXPECT_EQ(searchVoiceSpeed(7, anything), 72000);
    // A port that reads back less than it was set to is not taken at that speed.
    auto readsLow = [](int speed) { return speed > 64800 ? 64800 : speed; };
    // At 72000 the port reads back 64800 and is passed over, and 64800 itself is then accepted.
    // When every speed is refused, the result is nullopt.
    EXPECT_EQ(searchVoiceSpeed(0, readsLow), 64800);
    EXPECT_EQ(searchVoiceSpeed(0, [](int) { return 0; }), std::nullopt);
}

}  // namespace
}  // namespace pelmar::engine
