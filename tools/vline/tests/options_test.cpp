// The command line: what it accepts and the mistakes it refuses.
#include <gtest/gtest.h>

#include "result_line.h"
#include "vline_options.h"

namespace vline {
namespace {

// Each --machine value is one comma-separated list of key=value pairs, and an ident may hold
// spaces; --modem splits at '=' into the link path and the number, so "/tmp/x/ttyV0=100" gives
// those two fields.
TEST(VlineOptions, FullCommandLine) {
    std::string error;
    auto options =
        parseOptions({"--modem", "/tmp/x/ttyV0=100", "--machine",
                      "role=call,dial=100,file=a.tif,ident=+7 495 1234567,modems=v27,scan-time=20,"
                      "resolution=normal,delay=2500,result=r.txt",
                      "--line", "noisy", "--noise", "-55", "--delay", "25", "--calls", "2",
                      "--timeout", "90", "-v"},
                     &error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->modems.size(), 1u);
    EXPECT_EQ(options->modems[0].linkPath, "/tmp/x/ttyV0");
    EXPECT_EQ(options->modems[0].number, "100");
    const MachineSettings& m = options->machines.at(0);
    EXPECT_EQ(m.role, MachineRole::call);
    EXPECT_EQ(m.dial, "100");
    EXPECT_EQ(m.ident, "+7 495 1234567");
    // The test expects modems=v27 alone to be stored as the value 0x01, and scan-time=20 to be
    // stored as 20 ms per scan line.
    EXPECT_EQ(m.modems, 0x01);
    EXPECT_EQ(m.minScanLineMs, 20);
    // resolution=normal is expected to leave fine false.
    EXPECT_FALSE(m.fine);
    EXPECT_EQ(m.callDelayMs, 2500);
    EXPECT_EQ(options->exchange.line.lossDb, 6);       // from the model
    EXPECT_EQ(*options->exchange.line.noiseDbm0, -55);  // given after it
    EXPECT_EQ(options->exchange.line.delayMs, 25);
    EXPECT_EQ(*options->endAfterCalls, 2);
    EXPECT_EQ(options->timeoutSeconds, 90);
    // A single -v counts as verbosity 1.
    EXPECT_EQ(options->verbosity, 1);
}

// Every argument list here must make parseOptions return nothing and also fill in a reason; the
// lists include no arguments at all, an unknown option, and an option left without its value.
TEST(VlineOptions, MistakesAreRefusedWithAReason) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--modem", "/tmp/x"},
        {"--modem", "=100"},
        {"--machine", "role=receive,file=a.tif"},  // answering without a number
        {"--machine", "role=call,file=a.tif"},     // calling without a number to dial
        {"--machine", "role=receive,number=1"},    // no file
        {"--machine", "role=fly,number=1,file=a"},
        {"--machine", "number=1,file=a,modems=v34"},
        {"--machine", "number=1,file=a,scan-time=7"},
        {"--machine", "number=1,file=a,ident=123456789012345678901"},
        {"--machine", "number=1,file=a,colour=red"},
        {"--modem", "/t=1", "--delay", "-5"},
        {"--modem", "/t=1", "--timeout", "0"},
        {"--modem", "/t=1", "--line", "tin-can"},
        {"--modem", "/t=1", "--frobnicate", "1"},
        {"--modem", "/t=1", "--delay"},
    };
    for (const auto& args : bad) {
        std::string error;
        EXPECT_FALSE(parseOptions(args, &error)) << testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
    }
}

TEST(ResultLine, RemoteTextsAreCleanedAndBounded) {
    ResultLine line;
    line.add("machine", "200").add("pages", 2).add("empty", "").quoted("remote", "A\"B\x01\\C");
    EXPECT_EQ(line.text(), "result machine=200 pages=2 empty=- remote=\"A?B??C\"");
    EXPECT_EQ(cleanRemoteText(std::string(100, 'x'), 40).size(), 40u);
}

}  // namespace
}  // namespace vline
