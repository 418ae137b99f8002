// One connection to a mail server: the name resolved to every address (IPv4 and IPv6) and each
// tried in turn, TLS from the start or after the protocol's STARTTLS, every wait a poll() with
// a deadline that a cancel descriptor can cut short, and replies framed into lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

struct addrinfo;
#include <string>
#include <string_view>

#include "pelmar/mail/line_reader.h"
#include "pelmar/mail/mail_error.h"
#include "pelmar/mail/tls_channel.h"

namespace pelmar::mail {

enum class Security { Tls, StartTls, Plain };

// "tls", "starttls" or "plain" (any case); nothing for anything else.
std::optional<Security> securityFromText(std::string_view text);

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    Security security = Security::Tls;
    std::string caFile;               // empty: the system's authorities
    bool allowPlainLoopback = false;  // plain is refused unless this and every address is local
};

struct Timeouts {
    std::chrono::milliseconds connect{15'000};
    std::chrono::milliseconds reply{60'000};
    std::chrono::milliseconds session{600'000};
    // Added to the session's limit for every megabyte a session moves.
    std::chrono::milliseconds perMegabyte{60'000};
};

// Receives each command and reply line (secrets already masked by the sessions).
using TraceSink = std::function<void(std::string_view line)>;

class MailConnection {
  public:
    explicit MailConnection(Timeouts timeouts = {}, int cancelFd = -1);
    ~MailConnection();
    MailConnection(const MailConnection&) = delete;
    MailConnection& operator=(const MailConnection&) = delete;

    // Resolves, connects and, for Security::Tls, completes the TLS handshake.
    MailError connect(const Endpoint& endpoint);
    // Starts TLS on the open connection (after the server accepted STARTTLS or STLS).
    MailError startTls();
    bool encrypted() const { return tls_ != nullptr; }
    // The certificate of the last TLS handshake, trusted or refused (kept after close()).
    const std::optional<PeerCertificate>& peerCertificate() const { return certificate_; }
    // Encrypted, or a plain connection allowed because it never leaves this computer.
    bool safeForCredentials() const { return tls_ != nullptr || plainLoopback_; }
    bool open() const { return fd_ >= 0; }

    // Sends every byte, or fails.
    MailError sendAll(std::string_view bytes);
    // The next line without its line end.
    MailError readLine(std::string& line);
    // Whatever bytes arrive next (buffered line data first); got = 0 when the peer closed.
    MailError readSome(std::span<char> buffer, std::size_t& got);
    // Grants the session more time for a large transfer (per started megabyte).
    void allowBytes(std::uint64_t bytes);
    void close();

  private:
    MailError waitFor(short events, std::chrono::steady_clock::time_point deadline);
    std::chrono::steady_clock::time_point replyDeadline() const;
    MailError receiveMore();
    MailError connectAddress(const ::addrinfo& address);

    Timeouts timeouts_;
    int cancelFd_;
    int fd_ = -1;
    std::string host_;
    std::string caFile_;
    std::unique_ptr<TlsChannel> tls_;
    std::optional<PeerCertificate> certificate_;
    LineReader lines_;
    bool peerClosed_ = false;
    bool plainLoopback_ = false;
    std::chrono::steady_clock::time_point sessionEnd_;
};

}  // namespace pelmar::mail
