// Sessions on the engine thread: one at a time, and Stop ends them at once.
#include "pelmar/engine/engine_thread.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

TEST_F(EngineTest, StopEndsASessionOnTheEngineThreadAtOnceAndFreesThePort) {
    // A modem that never finishes its listing, with a long information reply limit.
    modem_.on("ATI2", pelmar::testing::silence());
    EngineSettings s = settings();
    s.infoReplyLimit = 60s;
    Engine& e = engine(s);
    EngineThread thread(e);
    std::atomic<bool> identified{true};
    ASSERT_TRUE(
        thread.start([&](Engine& engine) { identified = engine.identifyAtProgramStart(); }));
    ASSERT_TRUE(modem_.waitForCommand("ATI2", 5s));
    EXPECT_TRUE(thread.busy());
    EXPECT_FALSE(thread.start([](Engine&) {}));  // one session at a time
    std::this_thread::sleep_for(50ms);

    auto stopped = steady_clock::now();
    thread.stop();
    // The wait itself ends at once; ending the session (hang-up, reset) takes its own short waits.
    thread.waitIdle();
    EXPECT_FALSE(identified);
    EXPECT_LT(steady_clock::now() - stopped, 2s);
    EXPECT_FALSE(e.state().portOpen);
    EXPECT_TRUE(portIsFree());
    auto commands = modem_.commands();
    EXPECT_EQ(commands.back(), "ATZ");  // the session ended through its end routine

    // The thread takes the next session.
    ASSERT_TRUE(thread.start([](Engine& engine) { engine.state().ringCount = 42; }));
    thread.waitIdle();
    EXPECT_EQ(e.state().ringCount, 42);
}

TEST_F(EngineTest, AnInformationReadEndsWithinAHundredMillisecondsOfStop) {
    modem_.on("ATI3", pelmar::testing::silence());
    EngineSettings s = settings();
    s.infoReplyLimit = 60s;
    Engine& e = engine(s);
    ASSERT_TRUE(e.initModem({.openOnly = true}));
    steady_clock::time_point returned;
    std::thread reader([&] {
        EXPECT_TRUE(e.readInfoReply("ATI3").cancelled);
        returned = steady_clock::now();
    });
    ASSERT_TRUE(modem_.waitForCommand("ATI3", 5s));
    std::this_thread::sleep_for(50ms);
    auto stopped = steady_clock::now();
    e.stop();
    reader.join();
    EXPECT_LT(returned - stopped, 100ms);
    e.endSession(kEndSilent);
    EXPECT_TRUE(portIsFree());
}

}  // namespace
}  // namespace pelmar::engine
