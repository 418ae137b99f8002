// Port settings around voice mode on a pseudo-terminal: save, set a standard and a custom
// speed, read them back, restore.
#include "pelmar/voice/port_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "pelmar/platform/custom_speed.h"

namespace pelmar::voice {
namespace {

TEST(PortSettingsTest, SaveSetAndRestoreOnAPseudoTerminal) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int port = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(port, 0);

    termios start{};
    ASSERT_EQ(::tcgetattr(port, &start), 0);
    cfsetspeed(&start, B9600);
    start.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(port, TCSANOW, &start), 0);

    EXPECT_EQ(SUPPort(port, 0, kPortSave), 1);
    EXPECT_EQ(SUPPort(port, 38400, kPortSet), 1);
    EXPECT_EQ(readSpeed(port), 38400);
    EXPECT_EQ(SUPPort(port, 250000, kPortSet), 1);
    EXPECT_EQ(readSpeed(port), 250000);
    // Setting the speed keeps the other settings.
    termios now{};
    ASSERT_EQ(::tcgetattr(port, &now), 0);
    EXPECT_TRUE(now.c_iflag & IXON);

    EXPECT_EQ(SUPPort(port, 0, kPortRestore), 1);
    EXPECT_EQ(readSpeed(port), 9600);
    // Another operation gives its own value; a closed port fails.
    EXPECT_EQ(SUPPort(port, 0, 7), 7);
    ::close(port);
    ::close(master);
    EXPECT_EQ(SUPPort(port, 0, kPortSave), 0);
    EXPECT_EQ(SUPPort(port, 38400, kPortSet), 0);
}

}  // namespace
}  // namespace pelmar::voice
