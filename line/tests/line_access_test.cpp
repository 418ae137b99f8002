/*
 * Tests LineAccess against a ScriptedModem on a pseudo-terminal. It covers ring and caller reports
 * through the notify callback, handing the modem over once calls are accepted, forgetting a caller
 * when a new ring sequence starts, and reporting a lost device. It also covers the direct serial
 * way, with queue purges and refusal of a second open. The fixture gives each test its own
 * temporary lock folders and its own modem.
 */
#include "pelmar/line/line_access.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "pelmar/line/scripted_modem.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::line {
namespace {

using namespace std::chrono_literals;

class LineAccessTest : public ::testing::Test {
  protected:
    // Line device 0 is the fixture's modem; a test can shorten ringGap, which becomes the ring
    // sequence gap.
    LineAccessConfig config(std::chrono::milliseconds ringGap = 8000ms) const {
        LineAccessConfig c;
        c.lockFolders = {temp_ / "lock", temp_ / "fallback"};
        c.lineDevices = {{modem_.devicePath(), "Test Voice Modem"}};
        c.ringSequenceGap = ringGap;
        return c;
    }
    // Retries the condition every 10 ms up to 200 times, about two seconds, and returns one final
    // check.
    static bool waitFor(const std::function<bool()>& condition) {
        for (int i = 0; i < 200 && !condition(); ++i)
            std::this_thread::sleep_for(10ms);
        return condition();
    }

    pelmar::testing::TempFolder temp_;
    pelmar::testing::ScriptedModem modem_;
};

TEST_F(LineAccessTest, LineReportsRingsAndTheCallerThenHandsTheModemOver) {
    LineAccess line(config());
    std::atomic<int> rings = 0;
    line.setNotify([&](int code) {
        if (code == kRingNotification)
            ++rings;
    });
    ASSERT_TRUE(line.openLine(0).ok());
    EXPECT_TRUE(line.isLineOpen());
    EXPECT_EQ(line.readComm(std::span<std::byte>()), 0u);
    modem_.send(
        "\r\nRING\r\n\r\nDATE = 1212\r\nNMBR = 5550100\r\nNAME = SMITH\x07 JOHN\r\n\r\nRING\r\n");
    // The text sent holds two RING lines, with the caller identity lines between them.
    ASSERT_TRUE(waitFor([&] { return rings == 2; }));
    EXPECT_EQ(line.callerIdentity(), "5550100 (SMITH JOHN)");
    char field[kCallerIdentityCapacity];
    // "5550100 (SMITH JOHN)" is 20 characters; the bell byte in the name has been removed.
    EXPECT_EQ(line.copyCallerIdentity(field), 20u);

    // The offered call is taken over only once the host accepts calls.
    EXPECT_FALSE(line.connect());
    EXPECT_TRUE(line.isLineOpen());
    // Before connect succeeds, writeComm takes nothing.
    EXPECT_EQ(line.writeComm("ATA\r"), 0u);  // still watching: no data channel
    line.setAcceptCalls(true);
    ASSERT_TRUE(line.connect());
    EXPECT_EQ(line.writeComm("ATA\r"), 4u);
    EXPECT_TRUE(modem_.waitForCommand("ATA", 2s));
    EXPECT_TRUE(line.closeLine());
    // The second close returns false because the line is already closed.
    EXPECT_FALSE(line.closeLine());
    EXPECT_FALSE(line.isLineOpen());
    EXPECT_FALSE(line.connect());
}

TEST_F(LineAccessTest, ANewRingSequenceForgetsThePreviousCaller) {
    LineAccess line(config(150ms));
    std::atomic<int> rings = 0;
    line.setNotify([&](int) { ++rings; });
    ASSERT_TRUE(line.openLine(0).ok());
    modem_.send("\r\nRING\r\n\r\nNMBR = 111\r\n");
    ASSERT_TRUE(waitFor([&] { return line.callerIdentity() == "111"; }));
    // 300 ms is longer than the 150 ms ring gap configured here, so the next RING starts a new
    // sequence.
    std::this_thread::sleep_for(300ms);
    modem_.send("\r\nRING\r\n");  // the next call brings no identity
    ASSERT_TRUE(waitFor([&] { return rings == 2; }));
    EXPECT_EQ(line.callerIdentity(), "");
}

TEST_F(LineAccessTest, LosingTheWatchedModemIsReported) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    LineAccessConfig c = config();
    c.lineDevices = {{name, "Unplugged"}};
    LineAccess line(c);
    std::atomic<int> lastCode = 0;
    line.setNotify([&](int code) { lastCode = code; });
    ASSERT_TRUE(line.openLine(0).ok());
    ::close(slave);
    ::close(master);  // the modem goes away
    // Closing both ends of the pty the line watches must lead to a line-lost notification.
    EXPECT_TRUE(waitFor([&] { return lastCode == kLineLostNotification; }));
    EXPECT_TRUE(line.closeLine());
}

TEST_F(LineAccessTest, SerialWayPurgesQueuesAndRefusesASecondOpen) {
    LineAccess line(config());
    // commAction fails when nothing is open.
    EXPECT_FALSE(line.commAction(kClearInput));  // nothing open
    ASSERT_TRUE(line.openComm(modem_.devicePath()).ok());
    // The same object refuses a second openComm and an openLine, and a second LineAccess cannot
    // open the port held by the first.
    EXPECT_FALSE(line.openComm(modem_.devicePath()).ok());
    EXPECT_FALSE(line.openLine(0).ok());
    LineAccess other(config());
    EXPECT_FALSE(other.openComm(modem_.devicePath()).ok());

    modem_.send("garbage that nobody wants");
    // Waits until bytes are really queued, so the purge below has something to clear.
    ASSERT_TRUE(waitFor([&] { return line.inputQueued() > 0; }));
    EXPECT_TRUE(line.commAction(kAbortWrites | kClearOutput | kClearInput));
    EXPECT_EQ(line.inputQueued(), 0u);
    EXPECT_TRUE(line.setSpeed(38400));
    EXPECT_EQ(line.speed(), 38400);
    EXPECT_EQ(line.lineErrors().total(), 0);
    EXPECT_FALSE(line.openLine(5).ok());
}

}  // namespace
}  // namespace pelmar::line
