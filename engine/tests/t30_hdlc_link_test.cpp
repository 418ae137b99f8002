// Opening HDLC signalling and reading frames over the scripted modem's port.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "pelmar/engine/hdlc_link.h"
#include "pelmar/engine/t30_frames.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;
using pelmar::testing::reply;
using pelmar::testing::splitReply;

HdlcTimings shortTimings() {
    HdlcTimings timings;
    timings.connectWait = 500ms;
    timings.framePause = 1ms;
    timings.frameResultWait = 500ms;
    timings.frameReadWait = 500ms;
    return timings;
}

class HdlcLinkTest : public EngineTest {
  protected:
    HdlcLink& link() {
        Engine& e = engine();
        EXPECT_TRUE(e.initModem({.openOnly = true}));
        link_.emplace(e, host_, fixedTraceTime, shortTimings());
        return *link_;
    }
    Engine& e() { return *engine_; }
    std::optional<HdlcLink> link_;
};

// The DIS is built with makeFrame, then its DLE ETX is cut off and DLE DLE 0x77 plus DLE ETX is
// put in its place. The frame read back keeps the shielded DLE as one 0x10 with the 0x77 after it.
TEST_F(HdlcLinkTest, ReadsAFrameSplitOverReadsThatBeganWithConnect) {
    std::string dis = makeFrame(0x13, 0x80, std::string("\x00\x6E\xF4\x80\x80\x90", 6));
    std::string onLine =
        dis.substr(0, dis.size() - 2) + std::string("\x10\x10\x77", 3) + "\x10\x03";
    // CONNECT, the frame and the OK arrive in four reads 30ms apart: cut after 4 bytes of the
    // frame, after 7 more, and inside "OK".
    modem_.on("AT+FRH=3", splitReply({"\r\nCONNECT\r\n" + onLine.substr(0, 4), onLine.substr(4, 7),
                                      onLine.substr(11) + "\r\nO", "K\r\n"},
                                     30ms));
    HdlcLink& l = link();
    ASSERT_TRUE(OpenHdlc(l, 0, Direction::receive));
    ReceivedFrame frame;
    ASSERT_TRUE(ReadFrame(l, frame));
    EXPECT_EQ(frame.bytes, dis.substr(0, dis.size() - 2) + std::string("\x10\x77\x10\x03", 4));
    EXPECT_EQ(frame.fcf(), 0x80);
    EXPECT_TRUE(frame.final());
    EXPECT_EQ(frame.result, ResultWord::ok);
    // Once a frame has been read with its OK, the engine's state no longer marks the HDLC carrier
    // as on.
    EXPECT_FALSE(e().state().hdlcCarrierOn);
}

TEST_F(HdlcLinkTest, RefusesABadChecksumAndTimesOutOnSilence) {
    // The first reply carries a frame the modem rejects with ERROR. The second gives only CONNECT
    // and then silence.
    modem_.onEach("AT+FRH=3", {reply("\r\nCONNECT\r\n\xFF\x03\x40"
                                     "1234\x10\x03\r\nERROR\r\n"),
                               reply("\r\nCONNECT\r\n")});
    HdlcLink& l = link();
    ReceivedFrame frame;
    ASSERT_TRUE(l.openHdlc(0, Direction::receive));
    EXPECT_FALSE(l.readFrame(frame));
    EXPECT_EQ(frame.result, ResultWord::error);
    ASSERT_TRUE(l.openHdlc(0, Direction::receive));
    // A failure after at least 450ms shows that readFrame waited out its 500ms timings instead of
    // failing at once.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(l.readFrame(frame));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
}

TEST_F(HdlcLinkTest, RetriesUntilConnectAndMarksTheCarrier) {
    modem_.onEach("AT+FTH=3",
                  {reply("\r\nERROR\r\n"), reply("\r\nNO CARRIER\r\n"), reply("\r\nCONNECT\r\n")});
    HdlcLink& l = link();
    // The three scripted replies are used in order across both calls. Only CONNECT opens the link
    // and sets hdlcCarrierOn.
    EXPECT_FALSE(l.openHdlc(1, Direction::transmit));
    EXPECT_FALSE(e().state().hdlcCarrierOn);
    EXPECT_TRUE(l.openHdlc(0, Direction::transmit));
    EXPECT_TRUE(e().state().hdlcCarrierOn);
    // Opening page data at rate 96 still succeeds after a first +FCERROR reply.
    modem_.onEach("AT+FRM=96", {reply("\r\n+FCERROR\r\n"), reply("\r\nCONNECT\r\n")});
    EXPECT_TRUE(OpenPageData(l, Direction::receive, 96));
}

}  // namespace
}  // namespace pelmar::engine
