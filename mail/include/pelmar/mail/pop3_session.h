// One POP3 session (RFC 1939, 2449, 2595): greeting, CAPA, STLS, USER and PASS, then STAT,
// UIDL, LIST, TOP (when offered) or RETR, DELE and QUIT. Multi-line answers are read to their
// "." line and unstuffed; an -ERR to TOP or RETR ends only that command.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "pelmar/mail/mail_socket.h"

namespace pelmar::mail {

struct MailboxStatus {
    int messages = 0;
    std::uint64_t bytes = 0;
};

class Pop3Session {
  public:
    Pop3Session(MailConnection& connection, TraceSink trace = {});

    MailError open(const Endpoint& endpoint, const std::string& user, const std::string& password);
    MailError stat(MailboxStatus& status);
    // Message number to unique id; fails (ServerRefused) when the server has no UIDL.
    MailError uidl(std::map<int, std::string>& ids);
    MailError list(std::map<int, std::uint64_t>& sizes);
    // The header block of message n (TOP n 0, or the head of RETR when TOP is not offered).
    MailError headers(int n, std::string& text);
    // The whole message n, unstuffed, lines ended by CR LF; refused beyond maxBytes.
    MailError retrieve(int n, std::string& text, std::uint64_t maxBytes);
    // The same a line at a time (unstuffed, without its line end), for a message written to a
    // file as it arrives. A false from `take` fails the command (LocalError) once the answer is
    // read to its end, so the session stays usable.
    using LineSink = std::function<bool(std::string_view line)>;
    MailError retrieve(int n, const LineSink& take, std::uint64_t maxBytes);
    MailError dele(int n);
    // QUIT: the server deletes the messages marked by DELE only when this succeeds.
    MailError quit();

    bool offersTop() const { return top_; }
    const std::string& lastStatus() const { return status_; }

  private:
    MailError command(const std::string& line, bool secret = false);
    MailError readStatus();
    MailError readMultiline(std::string& text, std::uint64_t maxBytes, bool headersOnly);
    MailError readLines(std::uint64_t maxBytes, bool headersOnly, const LineSink& take);
    MailError readNumberedLines(const std::string& commandLine,
                                const std::function<void(int, std::string_view)>& take);

    MailConnection& connection_;
    TraceSink trace_;
    std::string status_;
    bool top_ = false;
    bool stls_ = false;
    bool uidl_ = true;
};

}  // namespace pelmar::mail
