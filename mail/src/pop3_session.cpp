/*
 * Drives a POP3 client conversation over a MailConnection. Each command goes through `command`,
 * which sends one CRLF-ended line and reads the status line into status_. Multi-line answers are
 * then read by readLines up to the lone "." line. open must come first: it connects, reads the
 * greeting, probes CAPA to set top_ and stls_, optionally upgrades with STLS and probes again,
 * then logs in with USER and PASS. The later calls reuse status_ and top_, and quit closes the
 * connection.
 */
#include "pelmar/mail/pop3_session.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <sstream>

namespace pelmar::mail {

namespace {

constexpr int kMaxCapabilityLines = 200;

// The whole text must be digits. Empty input, trailing characters, or a value beyond uint64 fail.
bool parseNumber(std::string_view text, std::uint64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "<n> <rest>" split at the first blank.
bool splitNumbered(std::string_view line, int& n, std::string_view& rest) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return false;
    std::uint64_t number = 0;
    if (!parseNumber(line.substr(0, blank), number) || number == 0 || number > 10'000'000)
        return false;
    n = static_cast<int>(number);
    rest = line.substr(blank + 1);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return true;
}

}  // namespace

Pop3Session::Pop3Session(MailConnection& connection, TraceSink trace)
    : connection_(connection), trace_(std::move(trace)) {}

// The "+OK" test uses the raw line, while status_ and the trace keep the cleaned copy. Any other
// answer becomes ServerRefused with that text.
MailError Pop3Session::readStatus() {
    std::string line;
    if (MailError read = connection_.readLine(line); !read)
        return read;
    status_ = cleanServerText(line);
    if (trace_)
        trace_("< " + status_);
    if (line.rfind("+OK", 0) == 0)
        return MailError::success();
    return mailError(MailFailure::ServerRefused, status_);
}

MailError Pop3Session::command(const std::string& line, bool secret) {
    if (trace_)
        trace_("> " + (secret ? line.substr(0, line.find(' ')) + " ****" : line));
    if (MailError sent = connection_.sendAll(line + "\r\n"); !sent)
        return sent;
    return readStatus();
}

MailError Pop3Session::readMultiline(std::string& text, std::uint64_t maxBytes, bool headersOnly) {
    text.clear();
    return readLines(maxBytes, headersOnly, [&](std::string_view line) {
        text += line;
        text += "\r\n";
        return true;
    });
}

// Removes one leading dot from each line (dot-unstuffing) and counts each kept line as its length
// plus 2. For example, with maxBytes 10, "abcdef" counts 8, then "xy" would reach 12 and sets
// tooLarge.
MailError Pop3Session::readLines(std::uint64_t maxBytes, bool headersOnly, const LineSink& take) {
    bool inHeaders = true;
    bool tooLarge = false;
    bool refused = false;
    std::uint64_t size = 0;
    std::string line;
    for (;;) {
        if (MailError read = connection_.readLine(line); !read)
            return read;
        if (line == ".")
            break;
        std::string_view content = line;
        if (!content.empty() && content[0] == '.')
            content.remove_prefix(1);
        // With headersOnly, the first empty line is still passed on, and everything after it is
        // skipped.
        if (headersOnly && !inHeaders)
            continue;
        if (content.empty())
            inHeaders = false;
        // Past the limit, or once the taker failed, read on to the end so that the session
        // stays in step.
        if (tooLarge || refused || size + content.size() + 2 > maxBytes) {
            // Whichever of the two failures happens first is the one reported.
            tooLarge = !refused;
            continue;
        }
        size += content.size() + 2;
        refused = !take(content);
    }
    if (tooLarge)
        return mailError(MailFailure::LocalError, "the message is larger than allowed");
    if (refused)
        return mailError(MailFailure::LocalError, "the message could not be kept");
    return MailError::success();
}

MailError Pop3Session::open(const Endpoint& endpoint, const std::string& user,
                            const std::string& password) {
    if (MailError connected = connection_.connect(endpoint); !connected)
        return connected;
    if (MailError greeted = readStatus(); !greeted)
        return greeted;
    // The flags are cleared first, so each probe reflects only its own CAPA answer. A refused CAPA
    // counts as no capabilities. Connection errors still fail.
    auto capabilities = [&]() -> MailError {
        top_ = stls_ = false;
        MailError capa = command("CAPA");
        if (!capa)
            return capa.failure == MailFailure::ServerRefused ? MailError::success() : capa;
        for (int i = 0; i < kMaxCapabilityLines; ++i) {
            std::string line;
            if (MailError read = connection_.readLine(line); !read)
                return read;
            if (line == ".")
                return MailError::success();
            // Only the first word is compared, case-insensitively, so "TOP" with arguments still
            // sets top_.
            std::string word = line.substr(0, line.find(' '));
            for (char& c : word)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (trace_)
                trace_("< " + cleanServerText(line));
            top_ = top_ || word == "TOP";
            stls_ = stls_ || word == "STLS";
        }
        return mailError(MailFailure::ServerRefused, "too many capabilities");
    };
    if (MailError capa = capabilities(); !capa)
        return capa;
    if (endpoint.security == Security::StartTls) {
        if (!stls_)
            return mailError(MailFailure::ServerRefused, "the server does not offer STLS");
        if (MailError stls = command("STLS"); !stls)
            return stls;
        if (MailError tls = connection_.startTls(); !tls)
            return tls;
        // After STLS the flags are taken again from the answer over TLS.
        if (MailError capa = capabilities(); !capa)
            return capa;
    }
    if (!connection_.safeForCredentials())
        return mailError(MailFailure::PlainRefused);
    // Refusals during USER or PASS are reported as LoginRefused, keeping the server's text.
    auto refused = [](MailError error) {
        if (error.failure == MailFailure::ServerRefused)
            return mailError(MailFailure::LoginRefused, error.detail);
        return error;
    };
    if (MailError sent = command("USER " + user, false); !sent)
        return refused(sent);
    return refused(command("PASS " + password, true));
}

MailError Pop3Session::stat(MailboxStatus& status) {
    if (MailError sent = command("STAT"); !sent)
        return sent;
    // Skips the three characters of "+OK". For example, "+OK 2 320" gives 2 messages and 320
    // bytes.
    std::istringstream words(status_.substr(3));
    long long messages = -1, bytes = -1;
    if (!(words >> messages >> bytes) || messages < 0 || bytes < 0 || messages > 10'000'000)
        return mailError(MailFailure::ServerRefused, "an unreadable STAT answer: " + status_);
    status.messages = static_cast<int>(messages);
    status.bytes = static_cast<std::uint64_t>(bytes);
    return MailError::success();
}

// Sends a command whose answer lists one numbered line per message ("n rest") and hands each
// such line to `take`; lines that are not numbered are passed over.
MailError Pop3Session::readNumberedLines(const std::string& commandLine,
                                         const std::function<void(int, std::string_view)>& take) {
    if (MailError sent = command(commandLine); !sent)
        return sent;
    std::string text;
    // The listing is read with a 64 MiB limit.
    if (MailError read = readMultiline(text, 64ull << 20, false); !read)
        return read;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        int n = 0;
        std::string_view rest;
        if (splitNumbered(line, n, rest))
            take(n, rest);
    }
    return MailError::success();
}

MailError Pop3Session::uidl(std::map<int, std::string>& ids) {
    ids.clear();
    return readNumberedLines("UIDL", [&](int n, std::string_view rest) {
        // Empty ids and ids longer than 70 characters are dropped, leaving that message without an
        // entry.
        if (!rest.empty() && rest.size() <= 70)
            ids[n] = cleanServerText(rest);
    });
}

MailError Pop3Session::list(std::map<int, std::uint64_t>& sizes) {
    sizes.clear();
    return readNumberedLines("LIST", [&](int n, std::string_view rest) {
        std::uint64_t size = 0;
        // Only the first word after the number is read as the size.
        if (parseNumber(rest.substr(0, rest.find(' ')), size))
            sizes[n] = size;
    });
}

// With TOP, asks for zero body lines. Without it, RETR fetches the whole message, and headersOnly
// keeps just the headers while the rest is read and dropped.
MailError Pop3Session::headers(int n, std::string& text) {
    if (top_) {
        if (MailError sent = command("TOP " + std::to_string(n) + " 0"); !sent)
            return sent;
        return readMultiline(text, 1u << 20, true);
    }
    if (MailError sent = command("RETR " + std::to_string(n)); !sent)
        return sent;
    return readMultiline(text, 1u << 20, true);
}

MailError Pop3Session::retrieve(int n, std::string& text, std::uint64_t maxBytes) {
    if (MailError sent = command("RETR " + std::to_string(n)); !sent)
        return sent;
    return readMultiline(text, maxBytes, false);
}

// Streams the lines to `take` instead of building a string. If `take` returns false, reading
// continues to the end and the call fails.
MailError Pop3Session::retrieve(int n, const LineSink& take, std::uint64_t maxBytes) {
    if (MailError sent = command("RETR " + std::to_string(n)); !sent)
        return sent;
    return readLines(maxBytes, false, take);
}

MailError Pop3Session::dele(int n) {
    return command("DELE " + std::to_string(n));
}

// The connection is closed even when QUIT fails, and QUIT's result is returned.
MailError Pop3Session::quit() {
    MailError result = command("QUIT");
    connection_.close();
    return result;
}

}  // namespace pelmar::mail
