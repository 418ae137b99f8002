// The command channel: other programs of the same user and installation drive a running program
// by sending it commands, one UTF-8 line each, over a Unix-domain socket in the installation's
// private runtime folder. Each command gets one reply line: "OK" or "ERROR " + text.
//
// The server is single-threaded and never blocks: a program hands its descriptors to its own
// event loop (a QSocketNotifier per descriptor, or poll()) and calls the matching step when one
// is readable. The server holds an advisory lock beside its socket for as long as it lives, so a
// socket file left by a crashed program is known to be stale and is replaced.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar {

// Longest command line (without its line end); a longer one closes the connection.
inline constexpr std::size_t kMaxCommandBytes = 4096;

// The socket of a program's channel in the installation's private runtime folder, e.g.
// application "pelmar", topic "PELMAR". Names are letters, digits and "_" and are matched
// without regard to case. Nothing, with the reason in *error, when a name is not of that form or
// the runtime folder cannot be made.
std::optional<std::filesystem::path> commandSocketPath(const std::filesystem::path& installFolder,
                                                       std::string_view application,
                                                       std::string_view topic, std::string* error);

// The two reply forms. Line breaks in the text become blanks.
std::string commandOk();
std::string commandError(std::string_view text);
// True when a reply says the command was done.
bool isOkReply(std::string_view reply);

// Turns one command (the line without its end) into its reply line. Runs on the thread that
// calls the server's steps.
using CommandHandler = std::function<std::string(std::string_view command)>;

class CommandServer {
  public:
    enum class ListenFailure { None, Busy, Error };

    // Takes the channel and listens on socketPath. Nothing when another live server holds the
    // channel (*failure = Busy) or the socket cannot be made (*failure = Error); *error says why.
    static std::unique_ptr<CommandServer> listen(const std::filesystem::path& socketPath,
                                                 CommandHandler handler, std::string* error,
                                                 ListenFailure* failure = nullptr);

    ~CommandServer();
    CommandServer(const CommandServer&) = delete;
    CommandServer& operator=(const CommandServer&) = delete;

    const std::filesystem::path& socketPath() const { return socketPath_; }

    // The listening descriptor: when it is readable, call acceptConnections().
    int listenerFd() const { return listenFd_; }
    // Accepts waiting connections; returns the descriptors of the ones kept (connections from
    // another user are closed at once). Watch each for reading.
    std::vector<int> acceptConnections();
    // Reads what a connection sent and answers its complete lines. False when the connection
    // has ended or was closed for a bad line (too long, not UTF-8, a control character): the
    // descriptor is closed then, so stop watching it before the next event.
    bool handleConnectionReadable(int fd);
    // The descriptors of the open connections.
    std::vector<int> connectionFds() const;

    // For loops without a toolkit: waits up to `wait` for activity and handles it.
    void processFor(std::chrono::milliseconds wait);

    // The user whose processes may connect; the server's own by default. Tests change it to
    // see a stranger refused.
    void setAllowedUser(uid_t uid) { allowedUid_ = uid; }

  private:
    struct Connection;
    CommandServer(std::filesystem::path socketPath, int lockFd, int listenFd,
                  CommandHandler handler);
    void closeConnection(int fd);
    bool answerLines(Connection& connection, bool atEnd);

    std::filesystem::path socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    uid_t allowedUid_;
    CommandHandler handler_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace pelmar
