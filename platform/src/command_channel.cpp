#include "pelmar/platform/command_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/runtime_folder.h"
#include "pelmar/platform/status.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

// Programs of one user send a handful of commands; more open connections than this are a fault
// of a sender, and each costs a descriptor.
constexpr std::size_t kMaxConnections = 32;

bool isChannelName(std::string_view name) {
    if (name.empty() || name.size() > 32)
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A command line is text: valid UTF-8 without control characters other than the tab.
bool isCommandText(std::string_view line) {
    for (unsigned char c : line)
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            return false;
    return isValidUtf8(line);
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

bool peerIs(int fd, uid_t uid) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == uid;
}

// Sends all of a short reply; a peer that does not take it at once has stopped reading.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

std::optional<fs::path> commandSocketPath(const fs::path& installFolder,
                                          std::string_view application, std::string_view topic,
                                          std::string* error) {
    std::string ignored;
    if (!error)
        error = &ignored;
    if (!isChannelName(application) || !isChannelName(topic)) {
        *error = "Channel names are letters, digits and '_'";
        return std::nullopt;
    }
    std::optional<fs::path> folder = privateRuntimeFolder(installFolder, error);
    if (!folder)
        return std::nullopt;
    return *folder / ("channel-" + lowerAscii(application) + "-" + lowerAscii(topic));
}

std::string commandOk() {
    return "OK";
}

std::string commandError(std::string_view text) {
    return oneLine("ERROR " + std::string(text));
}

bool isOkReply(std::string_view reply) {
    return reply == "OK";
}

struct CommandServer::Connection {
    int fd = -1;
    std::string pending;  // bytes of a line not yet complete
};

std::unique_ptr<CommandServer> CommandServer::listen(const fs::path& socketPath,
                                                     CommandHandler handler, std::string* error,
                                                     ListenFailure* failure) {
    std::string ignoredError;
    ListenFailure ignoredFailure;
    if (!error)
        error = &ignoredError;
    if (!failure)
        failure = &ignoredFailure;
    *failure = ListenFailure::Error;

    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = socketPath.string();
    if (name.size() >= sizeof address.sun_path) {
        *error = "The socket path " + name + " is too long";
        return nullptr;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);

    // The lock says "a live server owns this channel": the kernel drops it when the owner ends,
    // however it ends, so whoever gets it may replace a socket file that is left over.
    const std::string lockName = name + ".lock";
    int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        *error = errnoMessage("Cannot open " + lockName, errno);
        return nullptr;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(lockFd);
        if (code == EWOULDBLOCK) {
            *failure = ListenFailure::Busy;
            *error = "Another program serves " + name;
        } else {
            *error = errnoMessage("Cannot lock " + lockName, code);
        }
        return nullptr;
    }

    struct stat info {};
    if (::lstat(name.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            ::close(lockFd);
            *error = name + " exists and is not a socket";
            return nullptr;
        }
        ::unlink(name.c_str());  // left by an instance that ended without cleaning up
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errnoMessage("Cannot make a socket", errno);
        ::close(lockFd);
        return nullptr;
    }
    // The runtime folder is already owner-only; the socket's own mode says the same.
    const mode_t oldMask = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(oldMask);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        *error = errnoMessage("Cannot listen on " + name, bound != 0 ? bindError : errno);
        ::close(fd);
        ::close(lockFd);
        return nullptr;
    }
    *failure = ListenFailure::None;
    return std::unique_ptr<CommandServer>(
        new CommandServer(socketPath, lockFd, fd, std::move(handler)));
}

CommandServer::CommandServer(fs::path socketPath, int lockFd, int listenFd, CommandHandler handler)
    : socketPath_(std::move(socketPath)),
      lockFd_(lockFd),
      listenFd_(listenFd),
      allowedUid_(::geteuid()),
      handler_(std::move(handler)) {}

CommandServer::~CommandServer() {
    for (auto& connection : connections_)
        ::close(connection->fd);
    // The socket file is ours while we hold the lock: remove it before letting the lock go.
    ::unlink(socketPath_.c_str());
    ::close(listenFd_);
    ::close(lockFd_);
}

std::vector<int> CommandServer::acceptConnections() {
    std::vector<int> accepted;
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            break;  // EAGAIN: no more waiting; anything else: try again on the next event
        }
        if (!peerIs(fd, allowedUid_) || connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connections_.push_back(std::move(connection));
        accepted.push_back(fd);
    }
    return accepted;
}

std::vector<int> CommandServer::connectionFds() const {
    std::vector<int> fds;
    for (const auto& connection : connections_)
        fds.push_back(connection->fd);
    return fds;
}

void CommandServer::closeConnection(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const auto& connection) { return connection->fd == fd; });
    if (it == connections_.end())
        return;
    ::close(fd);
    connections_.erase(it);
}

// Answers every complete line; at the end of the stream, the rest counts as a last line. False
// when a line is refused or the reply cannot be sent.
bool CommandServer::answerLines(Connection& connection, bool atEnd) {
    for (;;) {
        std::size_t end = connection.pending.find('\n');
        if (end == std::string::npos) {
            if (connection.pending.size() > kMaxCommandBytes + 1)  // room for a "\r"
                return false;
            if (!atEnd || connection.pending.empty())
                return true;
            end = connection.pending.size();
        }
        std::string line = connection.pending.substr(0, end);
        connection.pending.erase(0, std::min(end + 1, connection.pending.size()));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxCommandBytes || !isCommandText(line))
            return false;
        std::string reply;
        try {
            reply = handler_ ? handler_(line) : commandError("No commands are served");
        } catch (const std::exception& failure) {
            reply = commandError(failure.what());
        } catch (...) {
            reply = commandError("The command failed");
        }
        if (!sendAll(connection.fd, oneLine(std::move(reply)) + "\n"))
            return false;
    }
}

bool CommandServer::handleConnectionReadable(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const auto& connection) { return connection->fd == fd; });
    if (it == connections_.end())
        return false;
    Connection& connection = **it;
    char buffer[4096];
    // A few reads per event at most: a sender that never pauses must not hold the program's
    // event loop; what is left is read on the next readable event.
    for (int reads = 0; reads < 8; ++reads) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            answerLines(connection, true);
            closeConnection(fd);
            return false;
        }
        connection.pending.append(buffer, static_cast<std::size_t>(got));
        // Answer as we go, so a flood of bytes never piles up beyond one line.
        if (!answerLines(connection, false)) {
            closeConnection(fd);
            return false;
        }
    }
    return true;
}

void CommandServer::processFor(std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& connection : connections_)
        fds.push_back({connection->fd, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (ready <= 0)
        return;
    for (std::size_t i = 1; i < fds.size(); ++i)
        if (fds[i].revents != 0)
            handleConnectionReadable(fds[i].fd);
    if (fds[0].revents != 0)
        acceptConnections();
}

}  // namespace pelmar
