// How a mail operation ended, with the system's words for it in both languages.
#pragma once

#include <string>

namespace pelmar::mail {

enum class MailFailure {
    None,
    UnresolvedName,      // the server's name did not resolve
    ConnectionError,     // no connection, or the connection broke
    CertificateRefused,  // the server's certificate is not trusted (detail: the reason)
    LoginRefused,        // the server refused the user name or password
    ServerSilent,        // no reply within the time limit
    PlainRefused,        // unencrypted transport to a computer other than this one
    ServerRefused,       // the server refused a command (detail: its reply)
    Cancelled,
    LocalError,  // a file could not be read or written (detail: which and why)
};

struct MailError {
    MailFailure failure = MailFailure::None;
    std::string detail;

    bool ok() const { return failure == MailFailure::None; }
    explicit operator bool() const { return ok(); }
    static MailError success() { return {}; }
};

inline MailError mailError(MailFailure failure, std::string detail = {}) {
    return MailError{failure, std::move(detail)};
}

// "Connection error", "Certificate not trusted: " + reason, ... (Russian when `russian`).
std::string mailErrorText(const MailError& error, bool russian);

// Server text made safe for a trace or a result: control characters dropped, bounded length.
std::string cleanServerText(std::string_view text, std::size_t limit = 300);

}  // namespace pelmar::mail
