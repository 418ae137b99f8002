// TLS over a connected non-blocking socket (OpenSSL): version 1.2 or later, the peer's
// certificate checked against the system's authorities (or a given file of them) and against
// the server's name, which is also sent as SNI.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pelmar::mail {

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

    Io read(char* buffer, std::size_t capacity, std::size_t& got);
    Io write(std::string_view bytes, std::size_t& written);
    void shutdown();

  private:
    Io classify(int result);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pelmar::mail
