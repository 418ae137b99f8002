// The trace of a whole identification session, and the tidying of replies for it.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "pelmar/engine/reply_tidy.h"
#include "pelmar/platform/dle_reader.h"

namespace pelmar::engine {
namespace {

using pelmar::testing::infoReply;
using pelmar::testing::reply;

// Compares the whole trace of identification byte for byte with the stored file. With
// PELMAR_WRITE_GOLDEN set, the file is first rewritten from this run, so the check passes and
// later runs must match the new file.
TEST_F(EngineTest, IdentificationTraceEqualsTheGoldenFile) {
    modem_.on("ATI2", reply(infoReply({"ACME 56K Voice"})));
    modem_.on("ATI3", reply(infoReply({"V.92 Data/Fax/Voice Modem", "Version 1.2"})));
    modem_.on("ATI4", reply(infoReply({"a007080284C6002F", "bC60000000", "r1005111151012000"})));
    // The ESC sequence and BEL in this reply put control bytes into the trace, where they must
    // appear cleaned.
    modem_.on("ATI6", reply("\r\nRC56 rev 1.0\r\n\x1b[31m\x07\r\n\r\nOK\r\n"));
    modem_.on("AT#CLS=?", reply(infoReply({"0,1,2,8"})));
    modem_.on("AT#MFR?", reply(infoReply({"ACME"})));
    modem_.on("AT#VLS=?", reply(infoReply({"0,1,2,3,4,5,6,7"})));
    EngineSettings s = settings();
    s.deviceName = "ACME Voice Modem";
    Engine& e = engine(s);
    ASSERT_TRUE(e.identifyAtProgramStart());
    EXPECT_EQ(e.state().profile.family, 1);
    const std::filesystem::path golden =
        std::filesystem::path(ENGINE_TEST_DATA) / "identify_trace.txt";
    if (std::getenv("PELMAR_WRITE_GOLDEN"))
        pelmar::testing::writeFile(golden, host_.traced);
    EXPECT_EQ(host_.traced, pelmar::testing::readFile(golden));
}

TEST(ReplyTidy, MarksLinesSplitsFramesAndCleansBytes) {
    struct Case {
        std::string reply;
        std::string text;
        std::optional<std::string> frame;
    };
    // The first line of a reply stands bare, and each later line follows "\r\n< ". Bytes after
    // CONNECT are split off as the frame. Text without CR LF passes through unchanged.
    const Case cases[] = {
        {"\r\nOK\r\n", "OK", std::nullopt},
        {"\r\n33600\r\n\r\nOK\r\n", "33600\r\n< OK", std::nullopt},
        {"\r\nA\r\nB\r\nC\r\n", "A\r\n< B\r\n< C", std::nullopt},
        {"\r\nCONNECT\r\n\xff\x03\x40\x41", "CONNECT", std::string("\xff\x03\x40\x41")},
        {"ab", "ab", std::nullopt},
    };
    for (const Case& c : cases) {
        TidiedReply tidied = tidyReply(c.reply);
        EXPECT_EQ(tidied.text, c.text);
        EXPECT_EQ(tidied.frame, c.frame);
    }
    // ESC, BEL and DEL each become '.', while CR LF stays. The high bytes come out as the letters
    // the expected text shows.
    EXPECT_EQ(traceSafeText("a\x1b[1m\x07\r\nb\x7f"), "a.[1m.\r\nb.");
    EXPECT_EQ(traceSafeText("\xcf\xf0\xe8"), "При");
    std::string large(5000, 'x');
    // A 5000-byte line comes back whole.
    EXPECT_EQ(tidyReply("\r\n" + large + "\r\nOK\r\n").text, large + "\r\n< OK");  // no fixed size
}

// The first feed gives data a, 0x10, b and event R, and leaves its last DLE pending. In the second
// feed that DLE pairs with 'c' as an event, DLE DLE adds 0x10, and DLE ETX ends the read. That
// makes c, DLE, DLE, DLE, ETX: 5 bytes consumed.
TEST(DleReader, ReadsPairsInOrderAcrossReads) {
    DleReader dle;
    std::string data, events;
    // DLE DLE is data, DLE R an event, a DLE at the end of a read pairs with the next byte.
    auto first = dle.feed(std::string("a\x10\x10"
                                      "b\x10R\x10",
                                      7),
                          data, events);
    EXPECT_FALSE(first.ended);
    EXPECT_TRUE(dle.pendingDle());
    auto second = dle.feed(std::string("c\x10\x10\x10\x03rest", 9), data, events);
    EXPECT_TRUE(second.ended);
    EXPECT_EQ(second.consumed, 5u);  // the rest follows DLE ETX
    EXPECT_EQ(data, std::string("a\x10"
                                "b\x10",
                                4));
    EXPECT_EQ(events, "Rc");
    // An even run before ETX leaves ETX as data.
    DleReader even;
    data.clear();
    events.clear();
    EXPECT_FALSE(even.feed(std::string("\x10\x10\x03", 3), data, events).ended);
    EXPECT_EQ(data, std::string("\x10\x03", 2));
}

// "(0-3)" expands to 0 through 3, and "2.0" is skipped whole. The class checks match whole
// numbers, so 10 is not 1 and 80 is not 8. The best rate is 96 although 97 and 98 are listed, and
// text without numbers gives 48.
TEST(ParameterList, ReadsListsRangesAndSkipsOtherNumbers) {
    EXPECT_EQ(parseParameterList("0,1,2"), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(parseParameterList("\r\n(0,1,2,8)\r\n\r\nOK\r\n"), (std::vector<int>{0, 1, 2, 8}));
    EXPECT_EQ(parseParameterList("(0-3),8"), (std::vector<int>{0, 1, 2, 3, 8}));
    EXPECT_EQ(parseParameterList("0,2.0,8"), (std::vector<int>{0, 8}));
    EXPECT_FALSE(offersClass1("0,10,2"));
    EXPECT_TRUE(offersClass1("1,2"));
    EXPECT_TRUE(offersVoiceClass("(0,1,2,8)"));
    EXPECT_FALSE(offersVoiceClass("0,1,2,80"));
    EXPECT_EQ(bestFaxRateOf("\r\n3,24,48,72,73,74,96,97,98\r\n"), 96);
    EXPECT_EQ(bestFaxRateOf("garbage"), 48);
}

}  // namespace
}  // namespace pelmar::engine
