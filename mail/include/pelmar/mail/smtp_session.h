// One SMTP session (RFC 5321): greeting, EHLO (HELO when EHLO is refused), STARTTLS, AUTH
// PLAIN or LOGIN, then messages, each MAIL FROM, RCPT TO per recipient and DATA with its
// lines dot-stuffed, RSET between messages, QUIT. Every command gets one whole reply, which
// must carry the code its step expects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pelmar/mail/mail_socket.h"

namespace pelmar::mail {

struct SmtpReply {
    int code = 0;
    std::string text;  // every line of the reply, joined by " / ", cleaned of control characters
};

struct SmtpLogin {
    std::string user;  // empty: no AUTH
    std::string password;
    std::string heloName;  // the name this computer greets with
};

struct OutgoingMail {
    std::string sender;                   // bare address
    std::vector<std::string> recipients;  // bare addresses
    std::string data;                     // the message with CR LF line ends, not yet stuffed
};

class SmtpSession {
  public:
    SmtpSession(MailConnection& connection, TraceSink trace = {});

    MailError open(const Endpoint& endpoint, const SmtpLogin& login);
    // Accepted after "."; otherwise the refusing reply in the error's detail.
    MailError send(const OutgoingMail& mail);
    // The same with the message made while it is sent: `source` hands the message (CR LF line
    // ends, not yet stuffed) to the sink in pieces of any size, and fails when it cannot make it
    // whole (then the connection is closed before the final ".", so nothing is delivered).
    // `sizeHint` (about the message's size) lengthens the session's time limit.
    using MessageSink = std::function<bool(std::string_view piece)>;
    using MessageSource = std::function<MailError(const MessageSink& put)>;
    MailError send(const std::string& sender, const std::vector<std::string>& recipients,
                   std::uint64_t sizeHint, const MessageSource& source);
    // QUIT (its reply is read but a failure no longer matters).
    void quit();

    const SmtpReply& lastReply() const { return reply_; }

  private:
    MailError command(const std::string& line, int expected, bool secret = false);
    MailError readReply();
    MailError authenticate(const SmtpLogin& login);

    MailConnection& connection_;
    TraceSink trace_;
    SmtpReply reply_;
    std::vector<std::string> capabilities_;
    bool sentMessage_ = false;
};

// Dot-stuffs a message fed in pieces, however they are cut (a CR LF split between two pieces
// stays one line end).
class DotStuffer {
  public:
    void put(std::string_view data, std::string& out);
    // The last line's end and the closing "." line.
    void finish(std::string& out);

  private:
    bool lineStart_ = true;
    bool afterCr_ = false;
};

// The DATA body: lines that begin with "." get another "." (RFC 5321 4.5.2), bare LF and CR
// become CR LF, and the body ends with CR LF "." CR LF.
std::string stuffDataLines(std::string_view data);

// A header-safe bare address ("a@b" from "Name <a@b>"); nothing when it holds CR, LF, "<" or ">"
// inside or no "@".
std::optional<std::string> bareAddress(std::string_view text);

}  // namespace pelmar::mail
