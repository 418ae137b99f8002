// Two and three virtual modems driven by hand with AT commands: ringing, caller ID, answering,
// hanging up, busy, no answer and no dial tone, as a Class 1 program sees them.
#include <gtest/gtest.h>

#include "interop_support.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::VirtualLine;
using testing::AtPort;

class ModemCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tag : {"a", "b", "c"})
            paths_.push_back((folder_ / testing::portName(tag)).string());
        std::string error;
        line_ =
            VirtualLine::start({"--modem", paths_[0] + "=100", "--modem", paths_[1] + "=200",
                                "--modem", paths_[2] + "=300", "--first-ring", "300",
                                "--ring-period", "1500", "--ring-limit", "3", "--timeout", "60"},
                               folder_.path().string(), &error);
        ASSERT_TRUE(line_) << error;
        for (const std::string& path : paths_) {
            ports_.push_back(std::make_unique<AtPort>(path));
            ASSERT_TRUE(ports_.back()->ok()) << path;
            ASSERT_TRUE(ports_.back()->command("ATE0")) << ports_.back()->seen();
            ASSERT_TRUE(ports_.back()->command("AT+FCLASS=1"));
        }
    }
    AtPort& a() { return *ports_[0]; }
    AtPort& b() { return *ports_[1]; }
    AtPort& c() { return *ports_[2]; }

    pelmar::testing::TempFolder folder_;
    std::vector<std::string> paths_;
    std::unique_ptr<VirtualLine> line_;
    std::vector<std::unique_ptr<AtPort>> ports_;
};

TEST_F(ModemCalls, DialRingsWithCallerIdAnswerConnectsHangUpDropsCarrier) {
    ASSERT_TRUE(b().command("AT+VCID=1"));
    b().forget();
    a().send("ATD200\r");
    ASSERT_TRUE(b().waitFor("RING", 3s));
    ASSERT_TRUE(b().waitFor("NMBR = 100", 3s)) << b().seen();
    size_t firstRing = b().seen().find("RING");
    size_t number = b().seen().find("NMBR = 100");
    EXPECT_LT(firstRing, number);
    EXPECT_EQ(b().seen().find("RING", firstRing + 1), std::string::npos)
        << "second ring came first";
    ASSERT_TRUE(b().waitFor("\r\nRING", 3s));

    // A has dialled and sits waiting; ATA on B connects both as real Class 1 modems report it.
    EXPECT_EQ(a().seen().find("CONNECT"), std::string::npos);
    a().forget();
    ASSERT_TRUE(b().command("ATA", "CONNECT", 10s)) << b().seen();
    ASSERT_TRUE(a().waitFor("CONNECT", 10s)) << a().seen();

    // B sends one final frame (DCN); A receives it and waits for the next; B hangs up and A,
    // still receiving, loses the carrier.
    a().forget();
    b().forget();
    b().send("\xff\x13\xfb\x10\x03");  // address, final control, DCN, DLE ETX
    ASSERT_TRUE(b().waitFor("OK", 5s)) << b().seen();
    ASSERT_TRUE(a().waitFor("\xff\x13\xfb", 5s)) << a().seen();
    ASSERT_TRUE(a().waitFor("OK", 5s)) << a().seen();
    a().forget();
    a().send("AT+FRH=3\r");
    ASSERT_TRUE(b().command("ATH", "OK", 5s)) << b().seen();
    EXPECT_TRUE(a().waitFor("NO CARRIER", 5s)) << a().seen();
    // On hook now: a further receive command is refused at once, it does not hang.
    EXPECT_TRUE(a().command("AT+FRH=3", "ERROR", 2s)) << a().seen();
}

TEST_F(ModemCalls, BusyNoAnswerAndNoDialTone) {
    a().send("ATD200\r");
    ASSERT_TRUE(b().waitFor("RING", 3s));
    // B is ringing for A: C hears busy.
    EXPECT_TRUE(c().command("ATD200", "BUSY", 5s)) << c().seen();
    // Nobody answers B: after three rings A gives up with no answer.
    EXPECT_TRUE(a().waitFor("NO ANSWER", 8s)) << a().seen();
    // A number nobody has.
    EXPECT_TRUE(c().command("ATDT999", "NO DIALTONE", 5s)) << c().seen();
    // B is free again and auto-answers on its second ring.
    ASSERT_TRUE(b().command("ATS0=2"));
    b().forget();
    c().forget();
    c().send("ATD200\r");
    EXPECT_TRUE(b().waitFor("CONNECT", 12s)) << b().seen();
    EXPECT_EQ(b().seen().find("NMBR"), std::string::npos) << "caller ID without +VCID=1";
    EXPECT_EQ(std::count(b().seen().begin(), b().seen().end(), 'R'), 2) << b().seen();
    EXPECT_TRUE(c().waitFor("CONNECT", 10s)) << c().seen();
}

TEST_F(ModemCalls, ClosingThePortHangsUp) {
    a().send("ATD200\r");
    ASSERT_TRUE(b().waitFor("RING", 3s));
    ASSERT_TRUE(b().command("ATA", "CONNECT", 10s));
    ASSERT_TRUE(a().waitFor("CONNECT", 10s));
    a().forget();
    ports_[1].reset();  // the program on B closes its port mid-call
    EXPECT_TRUE(a().waitFor("NO CARRIER", 5s)) << a().seen();
    // B's modem starts afresh for the next program: echo on, class 0, and it can be called.
    AtPort again(paths_[1]);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.command("AT+FCLASS?", "0")) << again.seen();
}

}  // namespace
}  // namespace vline

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::VirtualLine;

// A pty has no CTS: while the modem's transmit buffer is above its mark it says XOFF, and XON
// once it drains, as efax and other Class 1 programs expect.
TEST(ModemFlowControl, XoffWhenTheTransmitBufferFillsXonWhenItDrains) {
    pelmar::testing::TempFolder folder;
    std::string path = (folder / testing::portName("flow")).string();
    std::string error;
    auto line = VirtualLine::start({"--modem", path + "=100", "--timeout", "60"},
                                   folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    testing::AtPort port(path);
    ASSERT_TRUE(port.ok());
    ASSERT_TRUE(port.command("ATE0"));
    ASSERT_TRUE(port.command("AT+FCLASS=1"));
    // Off hook with nobody calling: answer tone, then ready to send frames.
    ASSERT_TRUE(port.command("ATA", "CONNECT", 10s)) << port.seen();
    port.forget();
    port.send("\xff\x13\xfb\x10\x03");
    ASSERT_TRUE(port.waitFor("OK", 5s)) << port.seen();
    ASSERT_TRUE(port.command("AT+FTM=96", "CONNECT", 5s)) << port.seen();
    port.forget();
    port.send(std::string(6000, '\0'));  // five seconds of data at 9600 bit/s, sent at once
    ASSERT_TRUE(port.waitFor("\x13", 3s)) << "no XOFF";
    ASSERT_TRUE(port.waitFor("\x11", 10s)) << "no XON";
    EXPECT_LT(port.seen().find('\x13'), port.seen().find('\x11'));
    port.send("\x10\x03");
    EXPECT_TRUE(port.waitFor("OK", 10s)) << port.seen();
}

// A modem waits S7 seconds for the far end to answer, then gives up with NO CARRIER, as real
// modems do; S7 counts also when it follows other commands on one line. The called modem
// answers on its fourth ring, about 3.3 s after the dial.
TEST(ModemAnswerWait, S7GivesUpBeforeALateAnswerAndALongerS7WaitsForIt) {
    pelmar::testing::TempFolder folder;
    std::string caller = (folder / testing::portName("s7a")).string();
    std::string called = (folder / testing::portName("s7b")).string();
    std::string error;
    auto line =
        VirtualLine::start({"--modem", caller + "=100", "--modem", called + "=200", "--first-ring",
                            "300", "--ring-period", "1000", "--ring-limit", "8", "--timeout", "60"},
                           folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    testing::AtPort a(caller), b(called);
    ASSERT_TRUE(a.ok() && b.ok());
    for (testing::AtPort* port : {&a, &b}) {
        ASSERT_TRUE(port->command("ATE0"));
        ASSERT_TRUE(port->command("AT+FCLASS=1"));
    }
    ASSERT_TRUE(b.command("ATS0=4"));

    ASSERT_TRUE(a.command("AT&D2&K3S7=2")) << a.seen();
    a.forget();
    b.forget();
    auto dialled = std::chrono::steady_clock::now();
    a.send("ATD200\r");
    ASSERT_TRUE(a.waitFor("NO CARRIER", 5s)) << a.seen();
    auto gaveUp = std::chrono::steady_clock::now() - dialled;
    EXPECT_GE(gaveUp, 1900ms);
    EXPECT_LT(gaveUp, 3000ms);
    // The called modem stops ringing and never connects to the abandoned call.
    EXPECT_FALSE(b.waitFor("CONNECT", 3s)) << b.seen();

    ASSERT_TRUE(a.command("AT&D2&K3S7=58")) << a.seen();
    a.forget();
    b.forget();
    a.send("ATD200\r");
    EXPECT_TRUE(b.waitFor("CONNECT", 10s)) << b.seen();
    EXPECT_TRUE(a.waitFor("CONNECT", 10s)) << a.seen();
    EXPECT_EQ(std::count(b.seen().begin(), b.seen().end(), 'R'), 4) << b.seen();
}

}  // namespace
}  // namespace vline
