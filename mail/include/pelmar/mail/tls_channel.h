// TLS over a connected non-blocking socket (OpenSSL): version 1.2 or later, the peer's
// certificate checked against the system's authorities (or a given file of them) and against
// the server's name, which is also sent as SNI.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::mail {

// What a server's certificate says of itself, for people checking an account.
struct PeerCertificate {
    std::string subject;  // RFC 2253 form, e.g. "CN=mail.example.org,O=Example"
    std::string issuer;
    std::string expires;  // "2027-12-13 06:19 UTC"
};

class TlsChannel {
  public:
    enum class Io { Done, WantRead, WantWrite, Closed, Failed };

    // Nothing is set up until start(); `caFile` empty means the system's authorities.
    TlsChannel();
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Prepares the session for `host` on socket `fd`; false (with *error) when OpenSSL or the
    // authorities file cannot be set up.
    bool start(int fd, const std::string& host, const std::string& caFile, std::string* error);
    // One step of the handshake.
    Io handshake();
    // Why the last handshake step failed: the certificate check's reason when it was the
    // certificate, else OpenSSL's error text.
    std::string failureReason() const;
    bool certificateRefused() const;
    // The certificate the server presented (also when it was refused); nothing before the
    // server sent one.
    std::optional<PeerCertificate> peerCertificate() const;

    Io read(char* buffer, std::size_t capacity, std::size_t& got);
    Io write(std::string_view bytes, std::size_t& written);
    void shutdown();

  private:
    Io classify(int result);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pelmar::mail
