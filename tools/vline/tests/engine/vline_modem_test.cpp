// The command channel against the virtual line's Class 1 modems: identification, the class
// and rate lists as a T.31 modem gives them, and rings with the caller's number.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pelmar/engine/engine.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

// Keeps the last status text, every trace line, the last ring count and the caller's text so the
// tests can check them and print the trace when an assertion fails; sounds are dropped.
class SilentHost : public EngineHost {
  public:
    void showStatus(std::string_view text, StatusColour, bool) override { last = text; }
    void trace(std::string_view lines) override { traced += lines; }
    void playSound(std::string_view) override {}
    void ring(int count) override { rings = count; }
    void callerIdentified(std::string_view text) override { caller = text; }
    std::string last, traced, caller;
    std::atomic<int> rings{0};
};

// Each test gets a fresh virtual line with two modems, `caller_` at number 100 and `callee_` at
// number 200, in a temporary folder, so the two engines can dial each other.
class VlineModem : public ::testing::Test {
  protected:
    void SetUp() override {
        caller_ = (folder_ / "modem-a").string();
        callee_ = (folder_ / "modem-b").string();
        std::string error;
        line_ = pelmar::vline::VirtualLine::start(
            {"--modem", caller_ + "=100", "--modem", callee_ + "=200", "--first-ring", "300",
             "--ring-period", "1000", "--ring-limit", "4", "--timeout", "60"},
            folder_.path().string(), &error);
        // An assertion in SetUp ends the test before its body runs, with the line's start error as
        // the message.
        ASSERT_TRUE(line_) << error;
    }
    // Trace is on so the host's `traced` holds the command exchange that the failing assertions
    // print.
    EngineSettings settings(const std::string& device) const {
        EngineSettings s;
        s.portDevice = device;
        s.showTrace = true;
        s.infoReplyLimit = 3s;
        return s;
    }
    // The lock and fallback paths both sit in the test's own temporary folder.
    line::LineAccessConfig lineConfig() const {
        return {{folder_ / "lock", folder_ / "fallback"}, {}, std::chrono::milliseconds(8000)};
    }

    pelmar::testing::TempFolder folder_;
    std::string caller_, callee_;
    std::unique_ptr<pelmar::vline::VirtualLine> line_;
};

// Identification must leave the port closed again, and init must find Class 1 with 145 as the best
// rate; ending the session closes the port.
TEST_F(VlineModem, IdentifiesAndInitialisesAClass1Modem) {
    SilentHost host;
    line::LineAccess line(lineConfig());
    Engine engine(host, line, settings(caller_));
    ASSERT_TRUE(engine.identifyAtProgramStart()) << engine.lastError() << host.traced;
    EXPECT_FALSE(line.port().isOpen());
    ASSERT_TRUE(engine.initModem({})) << engine.lastError() << host.traced;
    EXPECT_EQ(engine.state().profile.faxClass, '1');
    EXPECT_EQ(engine.state().profile.bestFaxRate, 145) << host.traced;
    engine.endSession(kEndSilent);
    EXPECT_FALSE(line.port().isOpen());
}

// Each engine has its own LineAccess and modem, so both ends of the call run in the same process.
TEST_F(VlineModem, CountsRingsAndReadsTheCallersNumber) {
    SilentHost callerHost, calleeHost;
    line::LineAccess callerLine(lineConfig()), calleeLine(lineConfig());
    Engine caller(callerHost, callerLine, settings(caller_));
    EngineSettings s = settings(callee_);
    // The callee is set to wait for 2 calls, and the host's ring count is expected to reach
    // exactly 2.
    s.waitCalls = 2;
    Engine callee(calleeHost, calleeLine, s);
    ASSERT_TRUE(caller.initModem({})) << caller.lastError() << callerHost.traced;
    ASSERT_TRUE(callee.initModem({.waitForCalls = true}))
        << callee.lastError() << calleeHost.traced;
    // The caller-ID command's reply is awaited before the engine is told to expect a caller
    // identity, so that reply is not taken for a ring.
    callee.sendModemCommand("AT+VCID=1");
    ASSERT_TRUE(callee.waitModemReply(ReplyLimit::after(3000ms)));
    callee.state().callerIdentityExpected = true;

    // The trace label "Dial: 200" is what the check on the caller's trace looks for in place of
    // the raw command.
    caller.sendModemCommand("ATD200", false, "Dial: 200");
    auto start = std::chrono::steady_clock::now();
    // The reply limit is 15 s, but with the first ring at 300 and a ring period of 1000 the reply
    // must come in under 10 s.
    EXPECT_TRUE(callee.waitModemReply(ReplyLimit::after(15000ms))) << calleeHost.traced;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(calleeHost.rings, 2);
    // "100" is the caller modem's number from SetUp.
    EXPECT_EQ(calleeHost.caller, "100");
    EXPECT_NE(callerHost.traced.find(" > Dial: 200\r\n"), std::string::npos);
    // The caller is stopped before either session ends, so its wait for the dial ends first.
    caller.stop();
    caller.endSession(kEndSilent);
    callee.endSession(kEndSilent);
}

}  // namespace
}  // namespace pelmar::engine
