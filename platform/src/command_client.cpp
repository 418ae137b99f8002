/*
 * Sends one command line to a program serving a channel on a Unix socket and returns its one-line
 * reply. sendCommand connects, checks that the server runs as the same user, writes the line and
 * reads until a newline, with one deadline bounding the writing and reading; sendCommandTo first
 * resolves the socket path from the application and topic names. isChannelServed only tests
 * whether a connect succeeds.
 */
#include "pelmar/platform/command_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/status.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Closes the descriptor when it leaves scope, so each early return in sendCommand releases the
// socket; copies are deleted so it is closed once.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at zero: once the deadline has passed, poll returns at once with nothing ready and
    // the caller gives up.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Connects without blocking; -1 with errno set when nobody listens.
int connectTo(const fs::path& socketPath, std::string* error) {
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = socketPath.string();
    if (name.size() >= sizeof address.sun_path) {
        *error = "The socket path " + name + " is too long";
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errnoMessage("Cannot make a socket", errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int code = errno;
        *error = errnoMessage("No program serves " + name, code);
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<std::string> sendCommand(const fs::path& socketPath, std::string_view command,
                                       std::chrono::milliseconds wait, std::string* error) {
    std::string ignored;
    if (!error)
        error = &ignored;
    // The explicit length 3 keeps the NUL in the set; without it the literal would end before the
    // NUL.
    if (command.size() > kMaxCommandBytes ||
        command.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
        *error = "A command is one line of at most 4096 bytes";
        return std::nullopt;
    }
    // Set before connecting and shared by both loops: with a wait of 500 ms and 200 ms spent
    // sending, the reply gets about 300 ms.
    const Clock::time_point deadline = Clock::now() + wait;
    Descriptor fd(connectTo(socketPath, error));
    if (fd.get() < 0)
        return std::nullopt;

    struct ucred server {};
    socklen_t size = sizeof server;
    // The kernel reports the credentials of the listening process; a socket of another user is
    // refused before anything is sent.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &server, &size) != 0 ||
        server.uid != ::geteuid()) {
        *error = "The program at " + socketPath.string() + " belongs to another user";
        return std::nullopt;
    }

    std::string line(command);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        pollfd event{fd.get(), POLLOUT, 0};
        if (::poll(&event, 1, millisecondsLeft(deadline)) <= 0) {
            *error = "The command could not be sent in time";
            return std::nullopt;
        }
        ssize_t sent = ::send(fd.get(), rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN goes back to poll, which then waits for room within the time left.
        if (sent < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (sent <= 0) {
            *error = errnoMessage("Cannot send the command", errno);
            return std::nullopt;
        }
        rest.remove_prefix(static_cast<std::size_t>(sent));
    }

    std::string reply;
    for (;;) {
        pollfd event{fd.get(), POLLIN, 0};
        if (::poll(&event, 1, millisecondsLeft(deadline)) <= 0) {
            *error = "No reply came in time";
            return std::nullopt;
        }
        char buffer[512];
        ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            *error = "The program closed the connection without a reply";
            return std::nullopt;
        }
        reply.append(buffer, static_cast<std::size_t>(got));
        // Only the first line counts; bytes after its newline are dropped.
        if (std::size_t end = reply.find('\n'); end != std::string::npos) {
            reply.resize(end);
            // A CRLF ending is accepted: "OK\r\n" gives "OK".
            if (!reply.empty() && reply.back() == '\r')
                reply.pop_back();
            return reply;
        }
        // Checked only after the newline search, so a line that ends inside the last chunk is
        // still returned.
        if (reply.size() > kMaxCommandBytes) {
            *error = "The reply is too long";
            return std::nullopt;
        }
    }
}

std::optional<std::string> sendCommandTo(const fs::path& installFolder,
                                         std::string_view application, std::string_view topic,
                                         std::string_view command,
                                         std::chrono::milliseconds deadline, std::string* error) {
    std::optional<fs::path> socket = commandSocketPath(installFolder, application, topic, error);
    if (!socket)
        return std::nullopt;
    return sendCommand(*socket, command, deadline, error);
}

bool isChannelServed(const fs::path& socketPath) {
    std::string error;
    // The connection closes as soon as fd leaves scope; nothing is sent.
    Descriptor fd(connectTo(socketPath, &error));
    return fd.get() >= 0;
}

}  // namespace pelmar
