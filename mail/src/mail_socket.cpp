/*
 * Implements a non-blocking TCP connection for mail protocols, with optional TLS, deadline-bounded
 * waits and cancellation. connect resolves the host and refuses plain text unless every resolved
 * address is loopback and the endpoint allows it. It tries each address in turn and, for implicit
 * TLS, runs the handshake at once; startTls can also run later on an open connection. Every read
 * goes through receiveMore into the LineReader, from which readLine takes lines and readSome takes
 * raw bytes. Every wait goes through waitFor, which also polls the cancel eventfd, with a deadline
 * of the reply timeout capped by a session deadline that allowBytes can extend.
 */
#include "pelmar/mail/mail_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace pelmar::mail {

namespace {

using SteadyClock = std::chrono::steady_clock;

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

// Matching ignores case. Any other text gives nullopt, so callers choose their own default.
std::optional<Security> securityFromText(std::string_view text) {
    std::string lower = lowerCase(text);
    if (lower == "tls")
        return Security::Tls;
    if (lower == "starttls")
        return Security::StartTls;
    if (lower == "plain")
        return Security::Plain;
    return std::nullopt;
}

MailConnection::MailConnection(Timeouts timeouts, int cancelFd)
    : timeouts_(timeouts), cancelFd_(cancelFd) {}

MailConnection::~MailConnection() {
    close();
}

// Leaves the object ready for another connect. The TLS session is shut down before its descriptor
// is closed, and buffered input is discarded so no bytes from one connection reach the next.
void MailConnection::close() {
    if (tls_)
        tls_->shutdown();
    tls_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    peerClosed_ = false;
    plainLoopback_ = false;
    lines_ = LineReader();
}

// Waits until the socket shows any of events, the cancel fd is readable, or the deadline passes.
// The poll timeout is the remaining time, truncated to milliseconds, plus 1 and capped at 60 s.
// For example, 250.4 ms left polls 251 ms. Early wakeups just loop and are checked against the
// clock. Cancel is checked first, so it wins even when data is ready. Any revents counts as ready,
// so POLLERR or POLLHUP surface on the following read or write.
MailError MailConnection::waitFor(short events, SteadyClock::time_point deadline) {
    for (;;) {
        auto now = SteadyClock::now();
        if (now >= deadline)
            return mailError(MailFailure::ServerSilent);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        pollfd fds[2] = {{fd_, events, 0}, {cancelFd_, POLLIN, 0}};
        int count = cancelFd_ >= 0 ? 2 : 1;
        int ready =
            ::poll(fds, count, static_cast<int>(std::min<long long>(left.count() + 1, 60'000)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return mailError(MailFailure::ConnectionError, std::strerror(errno));
        }
        if (count == 2 && (fds[1].revents & POLLIN))
            return mailError(MailFailure::Cancelled);
        if (ready > 0 && fds[0].revents)
            return MailError::success();
    }
}

// Never later than sessionEnd_, so a slow stream of replies cannot keep a session alive past its
// total budget.
SteadyClock::time_point MailConnection::replyDeadline() const {
    return std::min(SteadyClock::now() + timeouts_.reply, sessionEnd_);
}

// Rounds up to whole megabytes. For example, 1 byte adds one perMegabyte step, 1,048,577 bytes add
// two, and 0 adds none.
void MailConnection::allowBytes(std::uint64_t bytes) {
    std::uint64_t megabytes = (bytes + (1u << 20) - 1) >> 20;
    sessionEnd_ += timeouts_.perMegabyte * static_cast<long long>(megabytes);
}

// The socket is non-blocking, so connect normally returns EINPROGRESS. The code then waits for
// writability and reads the real outcome from SO_ERROR.
MailError MailConnection::connectAddress(const addrinfo& address) {
    fd_ = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   address.ai_protocol);
    if (fd_ < 0)
        return mailError(MailFailure::ConnectionError, std::strerror(errno));
    if (::connect(fd_, address.ai_addr, address.ai_addrlen) == 0)
        return MailError::success();
    if (errno != EINPROGRESS) {
        MailError error = mailError(MailFailure::ConnectionError, std::strerror(errno));
        close();
        return error;
    }
    auto deadline = std::min(SteadyClock::now() + timeouts_.connect, sessionEnd_);
    if (MailError waited = waitFor(POLLOUT, deadline); !waited) {
        close();
        // A timeout is reported as a ConnectionError with its own text. Cancelled passes through
        // unchanged, so connect stops trying further addresses.
        if (waited.failure == MailFailure::ServerSilent)
            return mailError(MailFailure::ConnectionError, "no answer to the connection");
        return waited;
    }
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        close();
        return mailError(MailFailure::ConnectionError, std::strerror(error));
    }
    return MailError::success();
}

// Each call starts a fresh session budget and forgets any earlier connection.
MailError MailConnection::connect(const Endpoint& endpoint) {
    close();
    sessionEnd_ = SteadyClock::now() + timeouts_.session;
    host_ = endpoint.host;
    caFile_ = endpoint.caFile;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(endpoint.port);
    int resolved = ::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found);
    if (resolved != 0 || !found)
        return mailError(MailFailure::UnresolvedName,
                         cleanServerText(endpoint.host) + ": " + gai_strerror(resolved));
    std::vector<addrinfo> addresses;
    // True only when every resolved address is loopback, so a name with even one other address
    // refuses plain text.
    bool allLoopback = true;
    for (addrinfo* a = found; a; a = a->ai_next) {
        addresses.push_back(*a);
        allLoopback = allLoopback && isLoopback(a->ai_addr);
    }
    MailError result = mailError(MailFailure::ConnectionError);
    if (endpoint.security == Security::Plain && !(allLoopback && endpoint.allowPlainLoopback)) {
        result = mailError(MailFailure::PlainRefused);
    } else {
        for (const addrinfo& address : addresses) {
            result = connectAddress(address);
            // Stops at the first address that connects, or on cancel. Otherwise the error of the
            // last address tried is returned.
            if (result || result.failure == MailFailure::Cancelled)
                break;
        }
    }
    ::freeaddrinfo(found);
    // Set only for plain connections that succeeded.
    plainLoopback_ = result && endpoint.security == Security::Plain;
    if (result && endpoint.security == Security::Tls)
        result = startTls();
    return result;
}

// Runs the handshake over the already connected descriptor. connect uses it for implicit TLS, and
// it can also be called later to upgrade an open connection.
MailError MailConnection::startTls() {
    if (fd_ < 0)
        return mailError(MailFailure::ConnectionError, "not connected");
    if (!lines_.empty()) {
        // Bytes sent before the handshake cannot be trusted to belong to the encrypted session.
        close();
        return mailError(MailFailure::ConnectionError, "the server sent data before TLS");
    }
    // Cleared so a failed handshake leaves no certificate from an earlier one.
    certificate_.reset();
    auto tls = std::make_unique<TlsChannel>();
    std::string error;
    if (!tls->start(fd_, host_, caFile_, &error)) {
        close();
        return mailError(MailFailure::CertificateRefused, error);
    }
    // One deadline covers the whole handshake, not each round trip.
    auto deadline = replyDeadline();
    for (;;) {
        TlsChannel::Io io = tls->handshake();
        // The peer certificate is taken as soon as the handshake stops asking for I/O, failure
        // included, so it remains available after a refusal.
        if (io != TlsChannel::Io::WantRead && io != TlsChannel::Io::WantWrite)
            certificate_ = tls->peerCertificate();
        if (io == TlsChannel::Io::Done)
            break;
        if (io == TlsChannel::Io::Failed || io == TlsChannel::Io::Closed) {
            bool certificate = tls->certificateRefused();
            std::string reason = tls->failureReason();
            close();
            return mailError(
                certificate ? MailFailure::CertificateRefused : MailFailure::ConnectionError,
                reason);
        }
        if (MailError waited = waitFor(io == TlsChannel::Io::WantRead ? POLLIN : POLLOUT, deadline);
            !waited) {
            close();
            return waited;
        }
    }
    // tls_ is set only after a finished handshake; until then, sendAll and receiveMore use plain
    // send and recv.
    tls_ = std::move(tls);
    return MailError::success();
}

// Loops until every byte is written, waiting on whichever direction TLS asks for. Each pass gets a
// fresh reply deadline, so a slow but moving transfer is bounded only by the session deadline.
MailError MailConnection::sendAll(std::string_view bytes) {
    if (fd_ < 0)
        return mailError(MailFailure::ConnectionError, "not connected");
    while (!bytes.empty()) {
        auto deadline = replyDeadline();
        std::size_t sent = 0;
        if (tls_) {
            TlsChannel::Io io = tls_->write(bytes, sent);
            if (io == TlsChannel::Io::WantRead || io == TlsChannel::Io::WantWrite) {
                if (MailError waited =
                        waitFor(io == TlsChannel::Io::WantRead ? POLLIN : POLLOUT, deadline);
                    !waited)
                    return waited;
                continue;
            }
            if (io != TlsChannel::Io::Done)
                return mailError(MailFailure::ConnectionError, tls_->failureReason());
        } else {
            // MSG_NOSIGNAL makes writing to a closed peer fail with EPIPE instead of raising
            // SIGPIPE.
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return mailError(MailFailure::ConnectionError, std::strerror(errno));
                if (MailError waited = waitFor(POLLOUT, deadline); !waited)
                    return waited;
                continue;
            }
            sent = static_cast<std::size_t>(n);
        }
        bytes.remove_prefix(sent);
    }
    return MailError::success();
}

// Appends one read (at most 16 KiB) to the line buffer. The deadline is fixed once per call, so
// all waits inside share it. A close by the server sets peerClosed_, which readSome uses to report
// end of stream as success.
MailError MailConnection::receiveMore() {
    char buffer[16384];
    auto deadline = replyDeadline();
    for (;;) {
        if (fd_ < 0)
            return mailError(MailFailure::ConnectionError, "not connected");
        std::size_t got = 0;
        if (tls_) {
            TlsChannel::Io io = tls_->read(buffer, sizeof buffer, got);
            if (io == TlsChannel::Io::WantRead || io == TlsChannel::Io::WantWrite) {
                if (MailError waited =
                        waitFor(io == TlsChannel::Io::WantRead ? POLLIN : POLLOUT, deadline);
                    !waited)
                    return waited;
                continue;
            }
            if (io == TlsChannel::Io::Closed) {
                peerClosed_ = true;
                return mailError(MailFailure::ConnectionError, "the server closed the connection");
            }
            if (io != TlsChannel::Io::Done)
                return mailError(MailFailure::ConnectionError, tls_->failureReason());
        } else {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return mailError(MailFailure::ConnectionError, std::strerror(errno));
                if (MailError waited = waitFor(POLLIN, deadline); !waited)
                    return waited;
                continue;
            }
            if (n == 0) {
                peerClosed_ = true;
                return mailError(MailFailure::ConnectionError, "the server closed the connection");
            }
            got = static_cast<std::size_t>(n);
        }
        lines_.append(std::string_view(buffer, got));
        return MailError::success();
    }
}

MailError MailConnection::readLine(std::string& line) {
    for (;;) {
        if (std::optional<std::string> taken = lines_.takeLine()) {
            line = std::move(*taken);
            return MailError::success();
        }
        if (lines_.overflowed())
            return mailError(MailFailure::ConnectionError, "a reply line is too long");
        if (MailError received = receiveMore(); !received)
            return received;
    }
}

// Reads only when nothing is buffered, so bytes that readLine already buffered come back first. If
// more is buffered than fits, the rest is put back. For example, 20 buffered bytes and an 8-byte
// buffer return 8 and keep 12.
MailError MailConnection::readSome(std::span<char> buffer, std::size_t& got) {
    got = 0;
    if (lines_.empty()) {
        MailError received = receiveMore();
        if (!received) {
            // End of stream is success with got left at 0.
            if (peerClosed_)
                return MailError::success();
            return received;
        }
    }
    std::string rest = lines_.takeRest();
    got = std::min(rest.size(), buffer.size());
    std::memcpy(buffer.data(), rest.data(), got);
    lines_.append(std::string_view(rest).substr(got));
    return MailError::success();
}

}  // namespace pelmar::mail
