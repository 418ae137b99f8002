/*
 * Tests SerialPort on pseudo-terminals. It covers reading only what is queued, refusals reported
 * as structured failure details, and lock files that are named after the resolved device and hold
 * the owner's process id. It also covers a fallback lock folder, waits that end at a deadline or
 * on a wake signal, and writes bounded by a deadline. The remaining tests cover a hung-up far end
 * and setting and reading back speeds. The fixture creates only the primary lock folder; the
 * fallback folder is left absent.
 */
#include "pelmar/line/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "pelmar/line/scripted_modem.h"
#include "pelmar/line/wake_signal.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::line {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

class SerialPortTest : public ::testing::Test {
  protected:
    // The primary folder comes first, then the fallback, both inside the test's temporary folder.
    PortLockFolders folders() const { return {temp_ / "lock", temp_ / "fallback"}; }
    void SetUp() override { std::filesystem::create_directories(temp_ / "lock"); }

    pelmar::testing::TempFolder temp_;
    pelmar::testing::ScriptedModem modem_;
};

// Reads at most `capacity` bytes into a buffer of that size and trims it to the count returned, so
// an empty result means nothing was queued.
std::string readAvailable(SerialPort& port, size_t capacity) {
    std::string text(capacity, '\0');
    size_t got = port.read(std::as_writable_bytes(std::span(text.data(), text.size())));
    text.resize(got);
    return text;
}

TEST_F(SerialPortTest, TalksToTheModemAndReadsWithoutWaiting) {
    SerialPort port;
    ASSERT_TRUE(port.open(modem_.devicePath(), folders()).ok());
    EXPECT_EQ(readAvailable(port, 64), "");  // nothing queued: returns at once
    EXPECT_EQ(port.write("AT\r", steady_clock::now() + 1s), 3u);
    EXPECT_TRUE(port.drain(steady_clock::now() + 1s));
    // -1 as the wake descriptor means no wake signal is watched.
    ASSERT_EQ(port.waitReadable(steady_clock::now() + 2s, -1), WaitResult::ready);
    // The reply may arrive in pieces, so a short pause lets all of it queue before reading.
    std::this_thread::sleep_for(20ms);
    // This is the ScriptedModem's default answer to a command it has no rule for.
    EXPECT_EQ(readAvailable(port, 64), "\r\nOK\r\n");
    EXPECT_EQ(port.speed(), SerialPort::kOpenSpeed);
}

TEST_F(SerialPortTest, ReadTakesNoMoreThanItsCapacityAndLeavesTheRestQueued) {
    modem_.on("ATI", pelmar::testing::reply(std::string(100, 'x')));
    SerialPort port;
    ASSERT_TRUE(port.open(modem_.devicePath(), folders()).ok());
    port.write("ATI\r", steady_clock::now() + 1s);
    ASSERT_TRUE(modem_.waitForCommand("ATI", 2s));
    // Lets all 100 bytes arrive before the queue is counted.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(port.inputQueued(), 100u);
    EXPECT_EQ(readAvailable(port, 30), std::string(30, 'x'));
    // 100 - 30 = 70 bytes remain queued.
    EXPECT_EQ(port.inputQueued(), 70u);
    EXPECT_EQ(readAvailable(port, 1000).size(), 70u);
}

TEST_F(SerialPortTest, RefusesWhatIsNotAFreeSerialDevice) {
    // The refusal is data (what, which device, the system's error, the holder) that each
    // program words in its user's language.
    pelmar::testing::writeFile(temp_ / "plain", "x");
    SerialPort holder;
    ASSERT_TRUE(holder.open(modem_.devicePath(), folders()).ok());
    struct Case {
        std::filesystem::path device;
        FailureDetail expected;
    };
    const std::string modem = modem_.devicePath().string();
    for (const Case& c : {
             // A missing path is cannotOpen with ENOENT; a regular file and /dev/null are
             // notSerialDevice; the port the holder has open is portInUse with this process id as
             // the holder.
             Case{"/dev/no-such-modem", {FailureKind::cannotOpen, "/dev/no-such-modem", ENOENT}},
             Case{temp_ / "plain", {FailureKind::notSerialDevice, (temp_ / "plain").string()}},
             // a character device, but not a terminal
             Case{"/dev/null", {FailureKind::notSerialDevice, "/dev/null"}},
             Case{modem_.devicePath(), {FailureKind::portInUse, modem, 0, ::getpid()}},
         }) {
        SCOPED_TRACE(c.device);
        SerialPort port;
        Status refused = port.open(c.device, folders());
        EXPECT_FALSE(refused.ok());
        // A refused open leaves the port closed.
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(refused.detail().kind, c.expected.kind);
        EXPECT_EQ(refused.detail().path, c.expected.path);
        EXPECT_EQ(refused.detail().errorNumber, c.expected.errorNumber);
        EXPECT_EQ(refused.detail().number, c.expected.number);
    }
    SerialPort port;
    holder.close();
    holder.close();  // twice does no harm
    // Succeeds only because closing the holder released its lock.
    EXPECT_TRUE(port.open(modem_.devicePath(), folders()).ok());
}

TEST_F(SerialPortTest, LockFileIsTakenReleasedAndStaleOnesReplaced) {
    // The lock file lives in the primary folder under a name derived from the device.
    std::filesystem::path lockFile = temp_ / "lock" / lockFileName(modem_.devicePath());
    {
        SerialPort port;
        ASSERT_TRUE(port.open(modem_.devicePath(), folders()).ok());
        std::string text = pelmar::testing::readFile(lockFile);
        EXPECT_EQ(text.size(), 11u);  // "%10d\n"
        // stol skips leading spaces, so the padded id parses back to this process id.
        EXPECT_EQ(std::stol(text), static_cast<long>(::getpid()));
        EXPECT_EQ(portLockHolder(modem_.devicePath(), folders()), static_cast<long>(::getpid()));
    }
    // Destroying the port removed its lock.
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    EXPECT_FALSE(portLockHolder(modem_.devicePath(), folders()));

    // A process id that no longer runs: the lock is stale.
    pid_t child = ::fork();
    // The child exits at once and waitpid reaps it, so its id names no running process when it is
    // written as a lock.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    pelmar::testing::writeFile(lockFile, std::to_string(child) + "\n");
    SerialPort port;
    EXPECT_TRUE(port.open(modem_.devicePath(), folders()).ok());

    // A live holder (here: the parent process of the test) keeps the port busy.
    port.close();
    // The leading spaces mimic the padded format; the test's parent process is alive, so this lock
    // holds.
    pelmar::testing::writeFile(lockFile, "    " + std::to_string(::getppid()) + "\n");
    EXPECT_FALSE(port.open(modem_.devicePath(), folders()).ok());
}

TEST_F(SerialPortTest, TheLockNamesTheDeviceNotTheLinkThatReachedIt) {
    // One device by two names: the second opener sees the first one's lock (as root, where
    // TIOCEXCL does not keep it out, the lock file is the only guard).
    std::filesystem::create_directories(temp_ / "a");
    std::filesystem::create_symlink(modem_.devicePath(), temp_ / "a" / "ttyModem");
    // The lock name is derived from the device the link resolves to, not from the link's own name.
    EXPECT_EQ(lockFileName(temp_ / "a" / "ttyModem"), lockFileName(modem_.devicePath()));
    SerialPort direct;
    ASSERT_TRUE(direct.open(modem_.devicePath(), folders()).ok());
    SerialPort linked;
    Status busy = linked.open(temp_ / "a" / "ttyModem", folders());
    EXPECT_FALSE(busy.ok());
    // The refusal message names the holding process by its id.
    EXPECT_NE(busy.message().find("in use by process " + std::to_string(::getpid())),
              std::string::npos)
        << busy.message();
    direct.close();

    // Two devices behind links of the same name do not block each other.
    pelmar::testing::ScriptedModem other;
    std::filesystem::create_directories(temp_ / "b");
    std::filesystem::create_symlink(other.devicePath(), temp_ / "b" / "ttyModem");
    EXPECT_NE(lockFileName(temp_ / "a" / "ttyModem"), lockFileName(temp_ / "b" / "ttyModem"));
    // Succeeds because the direct opener has closed.
    ASSERT_TRUE(linked.open(temp_ / "a" / "ttyModem", folders()).ok());
    SerialPort second;
    EXPECT_TRUE(second.open(temp_ / "b" / "ttyModem", folders()).ok());
}

TEST_F(SerialPortTest, FallsBackToAPrivateLockFolderAndStillHonoursTheSystemOne) {
    // The primary folder does not exist, so the lock has to go into the fallback folder.
    PortLockFolders unwritable{temp_ / "missing-system-folder", temp_ / "fallback"};
    SerialPort port;
    ASSERT_TRUE(port.open(modem_.devicePath(), unwritable).ok());
    EXPECT_TRUE(std::filesystem::exists(temp_ / "fallback" / lockFileName(modem_.devicePath())));
    SerialPort second;
    // An opener whose primary folder exists still checks the fallback folder and finds the lock
    // there.
    EXPECT_FALSE(second.open(modem_.devicePath(), folders()).ok());  // sees the fallback lock
}

TEST_F(SerialPortTest, WaitEndsAtItsDeadlineOrAtOnceWhenWoken) {
    SerialPort port;
    ASSERT_TRUE(port.open(modem_.devicePath(), folders()).ok());
    WakeSignal wake;
    auto start = steady_clock::now();
    // Nothing is queued, so only the 150 ms deadline ends the wait.
    EXPECT_EQ(port.waitReadable(start + 150ms, wake.fd()), WaitResult::timedOut);
    auto waited = steady_clock::now() - start;
    EXPECT_GE(waited, 150ms);
    // The upper bound leaves slack for scheduling while ruling out a wait far past the deadline.
    EXPECT_LT(waited, 400ms);

    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        wake.raise();
    });
    start = steady_clock::now();
    // With no deadline, only the wake raised by the thread after 50 ms can end the wait.
    EXPECT_EQ(port.waitReadable(std::nullopt, wake.fd()), WaitResult::woken);
    EXPECT_LT(steady_clock::now() - start, 150ms);
    stopper.join();
    wake.clear();
    // clear() resets the signal that raise() set.
    EXPECT_FALSE(wake.raised());
}

TEST_F(SerialPortTest, WriteToAPortThatTakesNothingGivesUpAtItsDeadline) {
    // Nobody reads this pseudo-terminal, so its queue fills as a port held by CTS would.
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    {
        SerialPort port;
        ASSERT_TRUE(port.open(name, folders()).ok());
        // A 1 MiB block is more than a pty with no reader can take, so the write must stop at its
        // deadline.
        std::string block(1 << 20, 'z');
        auto start = steady_clock::now();
        size_t written = port.write(block, start + 300ms);
        auto took = steady_clock::now() - start;
        EXPECT_LT(written, block.size());
        // The write should last about its 300 ms deadline; the bounds allow for timing slack.
        EXPECT_GE(took, 250ms);
        EXPECT_LT(took, 1s);
        // A pseudo-terminal hands written bytes straight to its other end, so its output queue
        // reads empty (as some USB adapters' do): draining cannot be shown to wait here.
        EXPECT_TRUE(port.purgeOutput());
    }
    ::close(slave);
    ::close(master);
}

TEST_F(SerialPortTest, AHungUpFarEndEndsTheWaitWithoutSpinning) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialPort port;
    ASSERT_TRUE(port.open(name, folders()).ok());
    ::close(slave);
    ::close(master);
    // With both ends closed, the port's own descriptor is left hung up.
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    auto start = steady_clock::now();
    // A deadline-bounded wait on the hung-up port still reports timedOut after the full 200 ms.
    EXPECT_EQ(port.waitReadable(start + 200ms, -1), WaitResult::timedOut);
    EXPECT_GE(steady_clock::now() - start, 200ms);
    ::getrusage(RUSAGE_THREAD, &after);
    auto cpuMicros = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec +
               u.ru_stime.tv_usec;
    };
    // Less than 50 ms of CPU over a 200 ms wait shows the thread slept.
    EXPECT_LT(cpuMicros(after) - cpuMicros(before), 50000);  // slept, did not spin
    // Without a deadline, the hung-up port reports failure instead of waiting forever.
    EXPECT_EQ(port.waitReadable(std::nullopt, -1), WaitResult::failed);
}

TEST_F(SerialPortTest, SetsStandardAndNonStandardSpeedsAndReadsThemBack) {
    SerialPort port;
    // Before open, setting a speed fails and speed() reads 0.
    EXPECT_FALSE(port.setSpeed(57600).ok());  // nothing open
    EXPECT_EQ(port.speed(), 0);
    ASSERT_TRUE(port.open(modem_.devicePath(), folders()).ok());
    // 72000, 64800 and 40800 are not standard rates; each speed must read back exactly as set.
    for (int speed : {57600, 38400, 72000, 64800, 40800, 19200}) {
        EXPECT_TRUE(port.setSpeed(speed).ok()) << speed;
        EXPECT_EQ(port.speed(), speed);
    }
    // A speed of zero is refused.
    EXPECT_FALSE(port.setSpeed(0).ok());
}

}  // namespace
}  // namespace pelmar::line
