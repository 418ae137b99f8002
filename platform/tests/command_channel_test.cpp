// The command channel on real sockets: replies, the lines that close a connection, strangers,
// a stale socket, and the single-instance start across two processes.
#include "pelmar/platform/command_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "pelmar/platform/command_client.h"
#include "pelmar/platform/single_instance.h"
#include "pelmar/testing/scoped_env.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Replies OK to "Launch ...", an error to anything else, and keeps what it was given.
struct RecordingHandler {
    // Copies of the handler share this pointer, so every copy appends to the one vector its owner
    // gave.
    std::vector<std::string>* seen;
    // The tests show each call gets one line with its CR or LF already removed. The channel
    // flattens the newline in the error text into a space.
    std::string operator()(std::string_view command) const {
        seen->emplace_back(command);
        if (command.starts_with("Launch "))
            return commandOk();
        return commandError("Unknown command\nsecond line");
    }
};

// A server driven by poll() on a thread of its own, as a program's event loop would.
class ServedChannel {
  public:
    // A failed listen leaves server_ null and fails the test with the reason. The methods that
    // dereference server_ would then crash.
    explicit ServedChannel(const fs::path& socket) {
        std::string error;
        server_ = CommandServer::listen(socket, RecordingHandler{&seen_}, &error);
        EXPECT_TRUE(server_) << error;
    }
    void start() {
        // The 20 ms slice bounds how long the thread takes to notice stop_.
        thread_ = std::thread([this] {
            while (!stop_)
                server_->processFor(20ms);
        });
    }
    // Joins the thread in the body, before server_ is destroyed with the members, so the thread
    // never uses a destroyed server.
    ~ServedChannel() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    CommandServer& server() { return *server_; }
    // Stops and joins the thread before copying, so seen_ is no longer written while it is read.
    // The channel serves no more after this.
    std::vector<std::string> seen() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return seen_;
    }

  private:
    std::unique_ptr<CommandServer> server_;
    std::vector<std::string> seen_;
    // Atomic because the test thread sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A raw client: sends bytes (then ends its side when `hangUp`), returns what came back before the
// server closed, with "<still open>" when the server kept the connection for a second.
std::string exchangeRaw(const fs::path& socket, const std::string& bytes, bool hangUp = false) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // With the one-second receive timeout, a server that keeps the connection makes recv fail with
    // EAGAIN instead of blocking forever.
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Closing our sending side lets the server see the end of the stream, which ends a last line
    // that has no newline.
    if (hangUp)
        ::shutdown(fd, SHUT_WR);
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        got.append(buffer, static_cast<std::size_t>(n));
    // n == 0 is an orderly close. Any other error leaves got as it is.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        got += "<still open>";  // a reset (closed with our bytes unread) counts as closed
    ::close(fd);
    return got;
}

class CommandChannelTest : public ::testing::Test {
  protected:
    testing::TempFolder temp_;
    // Members start in declaration order, so temp_ exists before XDG_RUNTIME_DIR is pointed into
    // it and the socket path lands in the temporary folder.
    testing::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (temp_ / "run").string()};
    fs::path install_ = temp_ / "home";
    fs::path socket() {
        // socket() is called many times per test, so the runtime folder is created on each call,
        // which is harmless when it already exists.
        fs::create_directories(temp_ / "run");
        std::string error;
        auto path = commandSocketPath(install_, "pelmar", "PELMAR", &error);
        EXPECT_TRUE(path) << error;
        return path.value_or(fs::path());
    }
};

TEST_F(CommandChannelTest, SocketNamesAreCheckedAndFoldedPerInstallation) {
    fs::create_directories(temp_ / "run");
    // The two names swap their case yet must give the same path, while another installation folder
    // must give a different one.
    auto upper = commandSocketPath(install_, "PELMAR", "pelmar", nullptr);
    auto lower = commandSocketPath(install_, "pelmar", "PELMAR", nullptr);
    auto other = commandSocketPath(temp_ / "other", "pelmar", "PELMAR", nullptr);
    ASSERT_TRUE(upper && lower && other);
    EXPECT_EQ(*upper, *lower);
    EXPECT_NE(*lower, *other);
    std::string error;
    // A name with a path step and an empty second name are both refused.
    EXPECT_FALSE(commandSocketPath(install_, "../x", "PELMAR", &error));
    EXPECT_FALSE(commandSocketPath(install_, "pelmar", "", &error));
}

TEST_F(CommandChannelTest, CommandsGetTheirRepliesAndUnknownOnesAnError) {
    ServedChannel channel(socket());
    channel.start();
    std::string error;
    EXPECT_EQ(sendCommand(socket(), "Launch /tmp/a b.tif", 2s, &error), "OK") << error;
    // The two-line error arrives as one line, with a space where the newline was.
    EXPECT_EQ(sendCommand(socket(), "Frobnicate", 2s, &error), "ERROR Unknown command second line")
        << "a reply stays one line";
    // Several lines on one connection, a CR LF end, and a last line ended by the stream's end.
    EXPECT_EQ(exchangeRaw(socket(), "Launch x\r\nLaunch \xD0\x96.tif\nLaunch y", true),
              "OK\nOK\nOK\n");
    // The handler saw every line once, in order, with the CR of the CR LF line removed.
    EXPECT_EQ(channel.seen(),
              (std::vector<std::string>{"Launch /tmp/a b.tif", "Frobnicate", "Launch x",
                                        "Launch \xD0\x96.tif", "Launch y"}));
}

TEST_F(CommandChannelTest, BadLinesCloseTheConnectionWithoutReachingTheProgram) {
    ServedChannel channel(socket());
    channel.start();
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"over 4 KB", "Launch " + std::string(kMaxCommandBytes, 'a') + "\n"},
        {"over 4 KB without a line end yet", std::string(3 * kMaxCommandBytes, 'a')},
        {"not UTF-8", "Launch \xC0\xAF\n"},
        {"a control character", std::string("Launch a\0b\n", 11)},
    };
    // An empty result means the server closed without a reply and without waiting. The seen check
    // below shows none of these lines reached the handler.
    for (const auto& c : cases)
        EXPECT_EQ(exchangeRaw(socket(), c.bytes), "") << c.what;
    // Exactly 4096 bytes is still a command, and the server still serves.
    const std::string longest = "Launch " + std::string(kMaxCommandBytes - 7, 'a');
    EXPECT_EQ(sendCommand(socket(), longest, 2s, nullptr), "OK");
    EXPECT_EQ(channel.seen(), std::vector<std::string>{longest});
}

TEST_F(CommandChannelTest, ConnectionsOfAnotherUserAreRefused) {
    ServedChannel channel(socket());
    // Set before start(), so the serving thread never races the change. With another uid allowed,
    // the test's own connections are refused.
    channel.server().setAllowedUser(::geteuid() + 1);
    channel.start();
    std::string error;
    EXPECT_FALSE(sendCommand(socket(), "Launch x", 2s, &error));
    EXPECT_TRUE(channel.seen().empty());
}

TEST_F(CommandChannelTest, ClientRefusesBadCommandsAndGivesUpAtItsDeadline) {
    std::string error;
    // Nothing listens yet, because socket() only computes the path.
    EXPECT_FALSE(sendCommand(socket(), "Launch x", 1s, &error)) << "nobody serves";
    EXPECT_FALSE(isChannelServed(socket()));
    // Listening but never processed: connecting succeeds, so the channel counts as served, yet no
    // reply comes.
    ServedChannel channel(socket());  // listening, but never handled: no reply comes
    EXPECT_TRUE(isChannelServed(socket()));
    // The client refuses a command with a line break and one over the length limit, before any
    // reply could come.
    EXPECT_FALSE(sendCommand(socket(), "Launch x\nReopen", 1s, &error)) << "two lines";
    EXPECT_FALSE(sendCommand(socket(), std::string(kMaxCommandBytes + 1, 'a'), 1s, &error));
    const auto before = std::chrono::steady_clock::now();
    // The 200 ms deadline must end the wait well within a second, even though the server never
    // answers.
    EXPECT_FALSE(sendCommand(socket(), "Launch x", 200ms, &error));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << error;
}

TEST_F(CommandChannelTest, ServerDrivenByItsDescriptorsAsAnEventLoopWould) {
    std::vector<std::string> seen;
    auto server = CommandServer::listen(socket(), RecordingHandler{&seen}, nullptr);
    ASSERT_TRUE(server);
    std::optional<std::string> reply;
    std::thread client([&] { reply = sendCommand(socket(), "Launch q", 2s, nullptr); });
    // The test drives the server the way an event loop would: wait on the listener, accept, then
    // feed the readable connection until it reports closed.
    pollfd listener{server->listenerFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&listener, 1, 2000), 1);
    std::vector<int> accepted = server->acceptConnections();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(server->connectionFds(), accepted);
    pollfd connection{accepted[0], POLLIN, 0};
    bool open = true;
    // handleConnectionReadable returns false once the connection is gone. That happens after the
    // client has its reply and hangs up.
    while (open && ::poll(&connection, 1, 2000) == 1)
        open = server->handleConnectionReadable(accepted[0]);
    client.join();
    EXPECT_FALSE(open) << "the client hung up after its reply";
    EXPECT_TRUE(server->connectionFds().empty());
    EXPECT_EQ(reply, "OK");
}

// Runs startSingleInstance in a child; the child reports its outcome through its exit code:
// 10 serving (it then serves until killed), 0 forwarded with an "OK" reply, 2 forwarded with
// another reply, 3 failed.
pid_t startChild(const fs::path& socket, std::optional<std::string> command, int readyPipe) {
    // The parent gets the pid back. The child never returns: it ends through _exit or, when
    // serving, is killed by the test.
    pid_t child = ::fork();
    if (child != 0)
        return child;
    std::vector<std::string> seen;
    InstanceStart start = startSingleInstance(socket, command, RecordingHandler{&seen}, 3s);
    if (start.outcome == InstanceStart::Outcome::Forwarded)
        ::_exit(!command || isOkReply(start.reply) ? 0 : 2);
    if (start.outcome == InstanceStart::Outcome::Failed)
        ::_exit(3);
    // Only a serving child reaches this point, and its byte tells the parent that the channel is
    // live.
    char byte = 's';
    (void)!::write(readyPipe, &byte, 1);
    // Serves forever. The test ends it with SIGKILL.
    for (;;)
        start.server->processFor(100ms);
}

int exitCodeOf(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CommandChannelTest, SecondStartForwardsItsCommandAndACrashedInstanceDoesNotBlock) {
    const fs::path path = socket();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t first = startChild(path, std::string("Launch /first"), ready[1]);
    char byte = 0;
    // Blocks until the first child serves, so every later child finds a running instance to
    // forward to.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the first start serves";

    EXPECT_EQ(exitCodeOf(startChild(path, std::string("Launch /doc.tif"), ready[1])), 0);
    EXPECT_EQ(exitCodeOf(startChild(path, std::string("Nonsense"), ready[1])), 2);
    EXPECT_EQ(exitCodeOf(startChild(path, std::nullopt, ready[1])), 0) << "only asks";

    // The first instance dies without cleaning up: its socket file stays behind.
    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    // The socket file outlives the killed process, yet nobody listens on it. startSingleInstance
    // must take over such a stale socket rather than report it as busy.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(isChannelServed(path));
    std::vector<std::string> seen;
    InstanceStart next =
        startSingleInstance(path, std::string("Launch x"), RecordingHandler{&seen}, 2s);
    ASSERT_EQ(next.outcome, InstanceStart::Outcome::Serving) << next.error;
    EXPECT_TRUE(isChannelServed(path));
    // Destroying the server must remove its socket file.
    next.server.reset();
    EXPECT_FALSE(fs::exists(path)) << "a server that ends removes its socket";
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(CommandChannelTest, AnInstanceThatHoldsTheChannelButNeverAnswersFailsTheStart) {
    const fs::path path = socket();
    std::vector<std::string> seen;
    // The holder listens but is never processed, so connections are accepted by the system and
    // never answered.
    auto holder = CommandServer::listen(path, RecordingHandler{&seen}, nullptr);
    ASSERT_TRUE(holder);
    CommandServer::ListenFailure failure;
    std::string error;
    // A second listen on a socket that is already served reports Busy rather than replacing it.
    EXPECT_FALSE(CommandServer::listen(path, RecordingHandler{&seen}, &error, &failure));
    EXPECT_EQ(failure, CommandServer::ListenFailure::Busy);
    // Within 300 ms the forward gets no reply and listening is refused, so the start can only
    // fail, with a reason.
    InstanceStart start =
        startSingleInstance(path, std::string("Launch x"), RecordingHandler{&seen}, 300ms);
    EXPECT_EQ(start.outcome, InstanceStart::Outcome::Failed);
    EXPECT_FALSE(start.error.empty());
}

}  // namespace
}  // namespace pelmar
