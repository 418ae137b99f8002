// A relay between the fetcher and dovecot that passes every byte in a segment of its own, and
// can fall silent or cut the line once the fetcher asks for a message.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "mail_interop_support.h"
#include "pelmar/mail/uuencode.h"

using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

// Adds user and system CPU time for the whole process, which lets the test tell a blocking wait
// from a busy loop; the two microsecond parts may sum past a second, which chrono adds correctly.
std::chrono::microseconds cpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Accepts one client on a loopback port and opens its own connection to upstream. It forwards
// bytes both ways with one send per byte and Nagle off, so each peer sees many tiny segments. A
// pipe lets the destructor wake the relay thread and end it.
class ByteRelay {
  public:
    enum class Mode { Pass, SilentAtRetr, CutAtRetr };

    // Binding with port zero lets the system choose the port. getsockname reads it back into port
    // before the thread starts, so callers can use port as soon as construction returns.
    ByteRelay(std::uint16_t upstream, Mode mode) : upstream_(upstream), mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::listen(listener_, 1);
        ::pipe(stop_);
        thread_ = std::thread([this] { run(); });
    }

    // The byte on the stop pipe wakes either poll in run. The thread is joined before any
    // descriptor it polls is closed.
    ~ByteRelay() {
        ::write(stop_[1], "x", 1);
        thread_.join();
        ::close(listener_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    std::uint16_t port = 0;

  private:
    void run() {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        // Waits at most 30 seconds for the one client and gives up early when the stop pipe fires.
        if (::poll(waiting, 2, 30'000) <= 0 || waiting[1].revents)
            return;
        int client = ::accept(listener_, nullptr, nullptr);
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(upstream_);
        ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int yes = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // All client bytes are kept, so a RETR split across several reads is still found.
        std::string fromClient;
        bool silent = false;
        for (;;) {
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 3, 30'000) <= 0 || fds[2].revents)
                break;
            char buffer[4096];
            if (fds[0].revents) {
                ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                fromClient.append(buffer, static_cast<std::size_t>(n));
                // Once a read completes RETR, nothing from that read on is forwarded. CutAtRetr
                // closes both sockets, so the fetcher sees the line drop. SilentAtRetr keeps both
                // sockets open and keeps reading, but drops every byte in both directions.
                if (fromClient.find("RETR") != std::string::npos && mode_ != Mode::Pass) {
                    if (mode_ == Mode::CutAtRetr)
                        break;
                    silent = true;
                }
                // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE in the test process.
                for (ssize_t i = 0; i < n && !silent; ++i)
                    ::send(server, buffer + i, 1, MSG_NOSIGNAL);
            }
            if (fds[1].revents) {
                ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                for (ssize_t i = 0; i < n && !silent; ++i)
                    ::send(client, buffer + i, 1, MSG_NOSIGNAL);
            }
        }
        ::close(client);
        ::close(server);
    }

    std::uint16_t upstream_;
    Mode mode_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace

TEST(MailRelay, BytewiseSegmentsSilenceAndACutLine) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    std::string tiff = threePageTiff();
    std::string mail = "Subject: pelmar: fax\r\n\r\ntext\r\n" + uuencode(tiff, "r.tif");
    struct Case {
        const char* what;
        ByteRelay::Mode mode;
        MailFailure failure;
        std::chrono::milliseconds atLeast, atMost;
        int storedFiles;
    };
    // The reply limit set on the context is what the silence case measures. It must fail no sooner
    // than 2 s and no later than 4 s, while a cut must be noticed within 1 s.
    const std::chrono::seconds replyLimit(2);
    std::vector<Case> cases = {
        {"byte by byte", ByteRelay::Mode::Pass, MailFailure::None, {}, std::chrono::seconds(20), 2},
        {"silence", ByteRelay::Mode::SilentAtRetr, MailFailure::ServerSilent, replyLimit,
         replyLimit + std::chrono::seconds(2), 0},
        {"cut",
         ByteRelay::Mode::CutAtRetr,
         MailFailure::ConnectionError,
         {},
         std::chrono::milliseconds(1000),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case delivers one message. A failed case leaves it in the mailbox and the cleanup
        // below removes it, so every case starts with exactly one message.
        servers.deliver(mail);
        ByteRelay relay(servers.pop3Port, c.mode);
        Installation install;
        WorkerContext context = install.context();
        context.timeouts.reply = replyLimit;
        // Unencrypted (allowed to this computer) so that the relay sees the commands.
        MailAccount account = pop3Account(servers, Security::Plain);
        account.endpoint.port = relay.port;
        auto start = std::chrono::steady_clock::now();
        auto cpuBefore = cpuTime();
        FetchResult result = fetchFaxMail(account, "", context);
        auto took = std::chrono::steady_clock::now() - start;
        auto cpu = cpuTime() - cpuBefore;
        // A silent server must cost less than a twentieth of the wall time in CPU. Over a 2 s wait
        // that allows about 100 ms, which a busy loop would exceed.
        if (c.mode == ByteRelay::Mode::SilentAtRetr) {  // waiting for a server costs nothing
            EXPECT_LT(cpu * 20, took) << cpu.count() << " us of CPU";
        }
        EXPECT_EQ(result.error.failure, c.failure) << result.error.detail;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
        EXPECT_EQ(static_cast<int>(install.inboxFiles().size()), c.storedFiles);
        // A failed fetch must never send DELE, so the message is still on the server. It is then
        // cleared by hand from both maildir folders.
        if (c.failure != MailFailure::None) {
            EXPECT_EQ(install.trace().find("> DELE"), std::string::npos);
            EXPECT_EQ(servers.messageCount(), 1);
            for (const char* sub : {"new", "cur"})
                for (const auto& entry :
                     std::filesystem::directory_iterator(servers.maildir() / sub))
                    std::filesystem::remove(entry.path());
        } else {
            EXPECT_EQ(servers.messageCount(), 0);
        }
    }
}
