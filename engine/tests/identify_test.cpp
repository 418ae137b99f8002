// Identification against the scripted modem: every row of the family table, the ATI variants
// and the voice command set.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace pelmar::engine {
namespace {

using pelmar::testing::infoReply;
using pelmar::testing::reply;

// One identification row: the device name and extra scripted replies fed in, and the profile
// fields expected back; commands a row leaves out keep the fixture's answers, ERROR for anything
// not set up.
struct IdentifyCase {
    const char* label;
    const char* deviceName;
    std::vector<std::pair<std::string, std::string>> replies;  // command, reply
    int family;
    bool voiceCapable;
    bool hashSet;
    bool variant;
    int voiceLineCode;
};

class IdentifyTable : public EngineTest, public ::testing::WithParamInterface<IdentifyCase> {};

// The row's scripts are installed before engine() is called, so they are in place from the first
// command sent.
TEST_P(IdentifyTable, FillsTheModemProfile) {
    const IdentifyCase& c = GetParam();
    for (const auto& [command, text] : c.replies)
        modem_.on(command, reply(text));
    EngineSettings s = settings();
    s.deviceName = c.deviceName;
    Engine& e = engine(s);
    // Identification must also end its session: the checks below expect the port closed,
    // initialising cleared and the port free for others.
    ASSERT_TRUE(e.identifyAtProgramStart()) << e.lastError();
    const ModemProfile& p = e.state().profile;
    EXPECT_EQ(p.family, c.family);
    EXPECT_EQ(p.voiceCapable, c.voiceCapable);
    EXPECT_EQ(p.hashCommandSet, c.hashSet);
    EXPECT_EQ(p.variant, c.variant);
    EXPECT_EQ(p.voiceLineCode, c.voiceLineCode);
    EXPECT_EQ(p.deviceName, c.deviceName);
    EXPECT_FALSE(e.state().portOpen);
    EXPECT_FALSE(e.state().initialising);
    EXPECT_TRUE(portIsFree());
}

const std::string kOk = "\r\nOK\r\n";
const std::string kError = "\r\nERROR\r\n";

// Rows with a device name and no replies rest on the name alone; rows with an empty name rest on
// the ATI replies. The rows labelled BecomesOne and BecomesSeven show that the same identifying
// text gives a different family depending on whether AT#CLS=? is answered. The last row, with
// nothing answered, keeps every flag false. The lambda names each test instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Families, IdentifyTable,
    ::testing::Values(
        IdentifyCase{"ZyxelOmni56",
                     "ZyXEL Omni 56K Plus",
                     {{"AT+VLS=?", infoReply({"0,1,2,5,13"})}},
                     6,
                     true,
                     false,
                     false,
                     13},
        IdentifyCase{"Zyxel1496",
                     "ZyXEL U-1496E",
                     {{"AT+VLS=?", infoReply({"0,1,6"})}},
                     5,
                     true,
                     false,
                     false,
                     6},
        IdentifyCase{"ZyxelOtherWithHashSet",
                     "ZyXEL Elite 2864",
                     {{"AT#CLS=?", infoReply({"0,1,2,8"})}, {"AT#MFR?", infoReply({"ZyXEL"})}},
                     3,
                     true,
                     true,
                     false,
                     6},
        IdentifyCase{"Hcf", "HCF 56K Data Fax Modem", {}, 7, true, false, false, 7},
        IdentifyCase{"HcfWithHashSetBecomesOne",
                     "Venus V.92",
                     {{"AT#CLS=?", infoReply({"0,1,8"})}, {"AT#MFR?", infoReply({"Venus"})}},
                     1,
                     true,
                     true,
                     false,
                     6},
        IdentifyCase{"Conexant", "Conexant 56K PCI", {}, 7, false, false, false, 7},
        IdentifyCase{"RoboticsVoice",
                     "U.S. Robotics 56K Voice",
                     {{"AT#CLS=?", infoReply({"0,1,8"})}, {"AT#MFR?", infoReply({"USRobotics"})}},
                     2,
                     true,
                     true,
                     true,
                     6},
        IdentifyCase{"Tms320", "TMS320 DSP", {}, 2, false, false, false, 6},
        IdentifyCase{"PctelMicromodem",
                     "PCtel HSP MicroModem",
                     {{"AT#CLS=?", infoReply({"0,1,8"})}, {"AT#MFR?", infoReply({"PCtel"})}},
                     3,
                     true,
                     true,
                     false,
                     6},
        IdentifyCase{"MotorolaSm56",
                     "Motorola SM56 Voice",
                     {{"AT+VLS=?", infoReply({"0,1,4,5"})}},
                     4,
                     true,
                     false,
                     false,
                     4},
        IdentifyCase{"Dm560p", "DM560P", {}, 1, false, false, false, 6},
        IdentifyCase{"SmartLinkFromAti2",
                     "Generic Voice Modem",
                     {{"ATI2", infoReply({"Smart Link 56K"})}, {"AT#CLS=?", infoReply({"0,1,8"})}},
                     1,
                     true,
                     true,
                     true,
                     6},
        IdentifyCase{"Tms320FromAti3",
                     "",
                     {{"ATI3", infoReply({"TMS320 Voice"})}},
                     2,
                     true,
                     false,
                     false,
                     6},
        IdentifyCase{"LucentFromAti3",
                     "",
                     {{"ATI3", infoReply({"LT V.92 Data+Fax Modem"})}},
                     7,
                     false,
                     false,
                     false,
                     7},
        IdentifyCase{
            "VoiceFromAti4",
            "",
            {{"ATI4", infoReply({"Data/Fax/Voice"})}, {"AT+VLS=?", infoReply({"(0,1,6)"})}},
            0,
            true,
            false,
            false,
            6},
        IdentifyCase{"RockwellFromAti6",
                     "",
                     {{"ATI6", infoReply({"RCV56DPF-PLL L8571A Rev 44.00"})},
                      {"AT#CLS=?", infoReply({"0,1,8"})}},
                     1,
                     true,
                     true,
                     false,
                     6},
        IdentifyCase{"RockwellWithoutHashSetBecomesSeven",
                     "",
                     {{"ATI6", infoReply({"RCV56DPF-PLL L8571A Rev 44.00"})}},
                     7,
                     true,
                     false,
                     false,
                     7},
        IdentifyCase{"Unknown", "", {}, 0, false, false, false, 4}),
    [](const auto& info) { return std::string(info.param.label); });

// ATI2 never sends a final result and ATI3 sends nothing at all, so both waits can only end at the
// 400 ms limit; six commands at 400 ms is 2.4 s, under the 4 s bound.
TEST_F(EngineTest, AModemThatNeverEndsItsInformationRepliesCannotHangStartUp) {
    modem_.on("ATI2", reply("\r\nSome modem, talking on and on"));  // no OK ever
    modem_.on("ATI3", pelmar::testing::silence());
    Engine& e = engine();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(e.identifyAtProgramStart());
    // Six information commands at most, 400 ms each.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(portIsFree());
}

TEST_F(EngineTest, APausedListingIsAskedToGoOn) {
    // onEach answers the first ATI4 with text ending in a pause prompt and the second with the
    // rest and OK.
    modem_.onEach("ATI4", {reply("\r\nPage one\r\nStrike a key when ready . . .\r\n"),
                           reply("\r\nPage two\r\n\r\nOK\r\n")});
    Engine& e = engine();
    // openOnly opens the port without the set-up commands, so only the commands under test reach
    // the modem.
    ASSERT_TRUE(e.initModem({.openOnly = true}));
    // With both flags set the reader, on seeing the pause prompt, sends ATI4 again and joins both
    // pages into one reply ending in OK; the count of two ATI4 commands shows exactly one re-send.
    InfoReply listing = e.readInfoReply("ATI4", true, true);
    EXPECT_EQ(listing.end, InfoEnd::ok);
    EXPECT_NE(listing.text.find("Page one"), std::string::npos);
    EXPECT_NE(listing.text.find("Page two"), std::string::npos);
    auto commands = modem_.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATI4"), 2);
    // Ending the session here releases the port that initModem opened.
    e.endSession(kEndSilent);
    EXPECT_TRUE(portIsFree());
}

}  // namespace
}  // namespace pelmar::engine

namespace pelmar::engine {
namespace {

// classElements drops the CR LF around a reply, keeps dotted classes such as "1.0" and expands
// "0-2" into 0, 1, 2. modulationText groups known codes by modulation, writes V.17 as a range when
// the whole set is listed, and gives "" when no code is known. informationText drops the echoed
// command, the ESC byte and the final OK.
TEST(ModemCapabilities, ReadsClassesRatesAndInformationLines) {
    EXPECT_EQ(classElements("\r\n0,1,1.0,2,8\r\n"),
              (std::vector<std::string>{"0", "1", "1.0", "2", "8"}));
    EXPECT_EQ(classElements("(0-2,8)"), (std::vector<std::string>{"0", "1", "2", "8"}));
    EXPECT_EQ(modulationText({3, 24, 48, 72, 73, 74, 96, 97, 98, 121, 122, 145, 146}),
              "V.21 300, V.27 ter 2400/4800, V.29 7200/9600, V.17 7200–14400");
    EXPECT_EQ(modulationText({24, 48, 72, 96}), "V.27 ter 2400/4800, V.29 7200/9600");
    EXPECT_EQ(modulationText({999}), "");
    EXPECT_EQ(informationText("AT+FMM?\r\r\nACME\x1B 56K\r\n\r\nOK\r\n", true), "ACME 56K");
    EXPECT_EQ(informationText("\r\nERROR\r\n", false), "");
}

// With the scripted modem: the fax identity commands where answered, the general ones where
// not, and the Class 1 rates asked in Class 1 with the modem back in Class 0 after.
TEST_F(EngineTest, DescribeModemAsksWhatAFaxUserWantsToKnow) {
    // AT+FMM? is not scripted, so it answers ERROR and the model has to come from AT+GMM.
    modem_.on("ATI", reply("\r\nACME FaxModem 56K\r\n\r\nOK\r\n"));
    modem_.on("AT+FMI?", reply("\r\nACME Inc.\r\n\r\nOK\r\n"));
    modem_.on("AT+GMM", reply("\r\nFM-56\r\n\r\nOK\r\n"));
    modem_.on("AT+FCLASS=?", reply(pelmar::testing::infoReply({"0,1,8"})));
    modem_.on("AT+FTM=?", reply(pelmar::testing::infoReply({"24,48,72,96"})));
    // The receive list lacks 121 and 122, so V.17 comes out as separate rates, 7200/9600/14400,
    // not as the range.
    modem_.on("AT+FRM=?", reply(pelmar::testing::infoReply({"24,48,72,73,74,96,97,98,145,146"})));
    modem_.on("AT+FCLASS=0", reply("\r\nOK\r\n"));
    Engine& e = engine();
    ModemCapabilities c;
    ASSERT_TRUE(e.describeModem(c)) << e.lastError();
    EXPECT_EQ(c.identification, "ACME FaxModem 56K");
    EXPECT_EQ(c.manufacturer, "ACME Inc.");
    EXPECT_EQ(c.model, "FM-56");  // +FMM? refused: +GMM answered
    EXPECT_EQ(c.classes, (std::vector<std::string>{"0", "1", "8"}));
    EXPECT_EQ(modulationText(c.transmitRates), "V.27 ter 2400/4800, V.29 7200/9600");
    EXPECT_EQ(modulationText(c.receiveRates),
              "V.27 ter 2400/4800, V.29 7200/9600, V.17 7200/9600/14400");
    // Class 1 was selected only to read the rates; AT+FCLASS=0 afterwards shows the modem was put
    // back in Class 0.
    EXPECT_TRUE(modem_.waitForCommand("AT+FCLASS=0", std::chrono::seconds(1)));
    EXPECT_FALSE(e.state().portOpen);
    EXPECT_TRUE(portIsFree());
}

}  // namespace
}  // namespace pelmar::engine
