/*
 * Drives an SMTP client conversation over a MailConnection: greeting, EHLO or HELO, optional
 * STARTTLS and AUTH, then one or more mail transactions, then QUIT. Each command goes through
 * command, which sends a line and uses readReply to gather a possibly multi-line reply into
 * reply_; the reply's code decides success. EHLO replies also fill capabilities_, which
 * authenticate reads to pick a login method. Message data passes through a DotStuffer, so line
 * ends become CR LF, leading dots are doubled and the data ends with a lone "."; open must succeed
 * before send.
 */
#include "pelmar/mail/smtp_session.h"

#include <algorithm>
#include <cctype>

#include "pelmar/platform/base64.h"

namespace pelmar::mail {

namespace {

// Caps the lines of one reply, so a reply made of endless continuation lines ends in an error.
constexpr int kMaxReplyLines = 100;

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

void DotStuffer::put(std::string_view data, std::string& out) {
    for (char c : data) {
        if (c == '\n' && afterCr_) {
            afterCr_ = false;  // the LF of a CR LF already written
            continue;
        }
        // Each CR, LF or CR LF becomes one CR LF. afterCr_ carries across calls, so a pair split
        // between two pieces is still counted once.
        afterCr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            lineStart_ = true;
            continue;
        }
        // A dot at the start of a line is doubled, so ".x" goes out as "..x" and cannot be taken
        // for the end of the data.
        if (lineStart_ && c == '.')
            out += '.';
        out += c;
        lineStart_ = false;
    }
}

void DotStuffer::finish(std::string& out) {
    // Ends an unterminated last line before the closing ".", then resets the state so the stuffer
    // can be reused.
    if (!lineStart_)
        out += "\r\n";
    out += ".\r\n";
    lineStart_ = true;
    afterCr_ = false;
}

std::string stuffDataLines(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 50 + 8);
    DotStuffer stuffer;
    stuffer.put(data, out);
    stuffer.finish(out);
    return out;
}

std::optional<std::string> bareAddress(std::string_view text) {
    // Takes the text between the last '<' and the first '>' after it, dropping anything before; a
    // '<' without a closing '>' is refused.
    std::size_t open = text.rfind('<');
    if (open != std::string_view::npos) {
        std::size_t close = text.find('>', open);
        if (close == std::string_view::npos)
            return std::nullopt;
        text = text.substr(open + 1, close - open - 1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // The address must be 1 to 254 characters, contain '@', and hold no blank, control character,
    // DEL, angle bracket, quote or comma.
    if (text.empty() || text.size() > 254 || text.find('@') == std::string_view::npos)
        return std::nullopt;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '<' || c == '>' || c == '"' || c == ',')
            return std::nullopt;
    }
    return std::string(text);
}

SmtpSession::SmtpSession(MailConnection& connection, TraceSink trace)
    : connection_(connection), trace_(std::move(trace)) {}

MailError SmtpSession::readReply() {
    reply_ = SmtpReply{};
    for (int lines = 0; lines < kMaxReplyLines; ++lines) {
        std::string line;
        if (MailError read = connection_.readLine(line); !read)
            return read;
        if (trace_)
            trace_("< " + cleanServerText(line));
        if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
            !std::isdigit(static_cast<unsigned char>(line[1])) ||
            !std::isdigit(static_cast<unsigned char>(line[2])))
            return mailError(MailFailure::ServerRefused,
                             "not an SMTP reply: " + cleanServerText(line, 80));
        int code = std::stoi(line.substr(0, 3));
        // All lines of one reply must carry the same code, and their texts are joined with " / ".
        if (reply_.code != 0 && code != reply_.code)
            return mailError(MailFailure::ServerRefused, "a reply changed its code");
        reply_.code = code;
        if (!reply_.text.empty())
            reply_.text += " / ";
        reply_.text += cleanServerText(line);
        if (line.size() == 3 || line[3] != '-')
            return MailError::success();
        // Continuation lines of a 250 reply are kept upper-cased without their four-character
        // prefix, so "250-auth plain" adds "AUTH PLAIN".
        if (code == 250)
            capabilities_.push_back(upper(line.substr(4)));
    }
    return mailError(MailFailure::ServerRefused, "a reply of too many lines");
}

MailError SmtpSession::command(const std::string& line, int expected, bool secret) {
    if (trace_) {
        std::string shown = line;
        // In the trace, an AUTH line keeps its first two words, as in "AUTH PLAIN ****". Any other
        // secret line shows only "****".
        if (secret) {
            std::size_t blank = line.find(' ');
            shown = blank == std::string::npos || line.rfind("AUTH", 0) != 0
                        ? "****"
                        : line.substr(0, line.find(' ', blank + 1)) + " ****";
        }
        trace_("> " + shown);
    }
    if (MailError sent = connection_.sendAll(line + "\r\n"); !sent)
        return sent;
    if (MailError read = readReply(); !read)
        return read;
    if (reply_.code != expected)
        return mailError(MailFailure::ServerRefused, reply_.text);
    return MailError::success();
}

MailError SmtpSession::open(const Endpoint& endpoint, const SmtpLogin& login) {
    capabilities_.clear();
    if (MailError connected = connection_.connect(endpoint); !connected)
        return connected;
    if (MailError greeted = readReply(); !greeted)
        return greeted;
    if (reply_.code != 220)
        return mailError(MailFailure::ServerRefused, reply_.text);
    std::string name = login.heloName.empty() ? "localhost" : login.heloName;
    auto greet = [&]() -> MailError {
        capabilities_.clear();
        MailError ehlo = command("EHLO " + name, 250);
        // HELO is tried only when the server refused EHLO; a connection failure is returned as it
        // is.
        if (ehlo || ehlo.failure != MailFailure::ServerRefused)
            return ehlo;
        return command("HELO " + name, 250);
    };
    if (MailError greeted = greet(); !greeted)
        return greeted;
    if (endpoint.security == Security::StartTls) {
        if (MailError started = command("STARTTLS", 220); !started)
            return started;
        if (MailError tls = connection_.startTls(); !tls)
            return tls;
        // The greeting is repeated over TLS with capabilities_ cleared, so the login methods come
        // from the encrypted session.
        if (MailError greeted = greet(); !greeted)
            return greeted;
    }
    if (!login.user.empty())
        return authenticate(login);
    return MailError::success();
}

MailError SmtpSession::authenticate(const SmtpLogin& login) {
    // Credentials are never sent unless the connection reports itself fit for them.
    if (!connection_.safeForCredentials())
        return mailError(MailFailure::PlainRefused);
    bool plain = false, loginMethod = false;
    for (const std::string& capability : capabilities_) {
        if (capability.rfind("AUTH", 0) != 0)
            continue;
        plain = plain || capability.find("PLAIN") != std::string::npos;
        loginMethod = loginMethod || capability.find("LOGIN") != std::string::npos;
    }
    auto refused = [&](MailError error) {
        if (error.failure == MailFailure::ServerRefused)
            return mailError(MailFailure::LoginRefused, error.detail);
        return error;
    };
    // PLAIN is used when offered, or when LOGIN is not offered either. LOGIN is used only when it
    // alone is offered.
    if (plain || !loginMethod) {
        std::string token;
        // The PLAIN token is an empty authorisation name, the user and the password, with a NUL
        // byte before each of the last two.
        token += '\0';
        token += login.user;
        token += '\0';
        token += login.password;
        return refused(command("AUTH PLAIN " + encodeBase64(token), 235, true));
    }
    if (MailError asked = command("AUTH LOGIN", 334); !asked)
        return refused(asked);
    if (MailError user = command(encodeBase64(login.user), 334, true); !user)
        return refused(user);
    return refused(command(encodeBase64(login.password), 235, true));
}

MailError SmtpSession::send(const OutgoingMail& mail) {
    return send(mail.sender, mail.recipients, mail.data.size(), [&](const MessageSink& put) {
        (void)put(mail.data);  // a failed send is reported by the session
        return MailError::success();
    });
}

MailError SmtpSession::send(const std::string& sender, const std::vector<std::string>& recipients,
                            std::uint64_t sizeHint, const MessageSource& source) {
    // A second transaction on the same session is preceded by RSET. sentMessage_ is set before
    // MAIL FROM, so even a failed attempt makes the next one reset first.
    if (sentMessage_) {
        if (MailError reset = command("RSET", 250); !reset)
            return reset;
    }
    sentMessage_ = true;
    if (MailError from = command("MAIL FROM:<" + sender + ">", 250); !from)
        return from;
    for (const std::string& recipient : recipients) {
        if (MailError to = command("RCPT TO:<" + recipient + ">", 250); !to)
            return to;
    }
    if (MailError data = command("DATA", 354); !data)
        return data;
    connection_.allowBytes(sizeHint);
    // The message goes out stuffed, in pieces of about kSendChunk bytes.
    constexpr std::size_t kSendChunk = 64 * 1024;
    DotStuffer stuffer;
    std::string pending;
    std::uint64_t total = 0;
    MailError failure = MailError::success();
    auto flush = [&]() {
        total += pending.size();
        failure = connection_.sendAll(pending);
        pending.clear();
        return failure.ok();
    };
    // Splits each piece into slices of kSendChunk and stuffs them into pending, sending whenever
    // pending reaches kSendChunk. It returns false once a send fails, so the source can stop.
    MessageSink put = [&](std::string_view piece) {
        while (!piece.empty()) {
            std::string_view part = piece.substr(0, kSendChunk);
            piece.remove_prefix(part.size());
            stuffer.put(part, pending);
            if (pending.size() >= kSendChunk && !flush())
                return false;
        }
        return true;
    };
    MailError produced = source(put);
    // A send failure takes precedence over the source's own result.
    if (!failure)
        return failure;
    if (!produced) {
        // The message could not be made whole: the connection is left without the final ".",
        // so the server never takes a part of it.
        connection_.close();
        return produced;
    }
    stuffer.finish(pending);
    if (!flush())
        return failure;
    if (trace_)
        trace_("> (" + std::to_string(total) + " bytes of message)");
    if (MailError read = readReply(); !read)
        return read;
    if (reply_.code != 250)
        return mailError(MailFailure::ServerRefused, reply_.text);
    return MailError::success();
}

void SmtpSession::quit() {
    // The QUIT reply is ignored, and the connection is closed either way.
    if (connection_.open())
        (void)command("QUIT", 221);
    connection_.close();
}

}  // namespace pelmar::mail
