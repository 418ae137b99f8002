/*
 * Decides whether a mail sent in for faxing really comes from a rule's address, and makes and
 * names the secret words rules rely on. readCompanionHeaders pulls the From, Subject and
 * Authentication-Results headers out of a companion text. checkSender then requires three things:
 * the From header holds one plain address equal to the rule's, and the subject carries the rule's
 * secret as a whole word. When a trusted server id is given, that server must also have vouched
 * with dmarc=pass. makeSecretWord draws a random word, secretNameFor derives a name from an
 * address, and refusalText words each refusal.
 */
#include "pelmar/delivery/sender_check.h"

#include <sys/random.h>

#include <cctype>
#include <stdexcept>

#include "pelmar/delivery/delivery_rule.h"

namespace pelmar::delivery {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Compares only the first prefix.size() bytes, ignoring case, so "FROM: x" matches "From:".
bool startsWithNoCase(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() && lower(line.substr(0, prefix.size())) == lower(prefix);
}

// getrandom may return fewer bytes than asked, so it is called until the buffer is full. An error
// or a zero return throws rather than leaving bytes unset.
void systemRandom(unsigned char* data, std::size_t size) {
    while (size > 0) {
        ssize_t got = ::getrandom(data, size, 0);
        if (got <= 0)
            throw std::runtime_error("no random bytes");
        data += got;
        size -= static_cast<std::size_t>(got);
    }
}

}  // namespace

CompanionHeaders readCompanionHeaders(std::string_view text) {
    CompanionHeaders headers;
    // Lines end at '\n', with one trailing '\r' removed. The last line needs no newline.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;  // the headers end at the first blank line
        // Header names match in any case, and only the first of each header is kept, so a later
        // From line cannot replace it. "Subject:  hi " gives "hi".
        if (startsWithNoCase(line, "From:") && headers.from.empty())
            headers.from = trimmed(line.substr(5));
        else if (startsWithNoCase(line, "Subject:") && headers.subject.empty())
            headers.subject = trimmed(line.substr(8));
        else if (startsWithNoCase(line, "Authentication-Results:") &&
                 headers.authenticationResults.empty())
            headers.authenticationResults = trimmed(line.substr(23));
    }
    return headers;
}

std::optional<std::string> singleSenderAddress(std::string_view from) {
    // Outside quotes and comments: at most one "<...>" and no list separators.
    std::string outside;
    std::string inAngles;
    int angles = 0;
    bool quoted = false;
    int comment = 0;
    bool inside = false;
    for (std::size_t i = 0; i < from.size(); ++i) {
        char c = from[i];
        if (quoted) {
            // A backslash inside quotes skips the next character, so an escaped quote does not end
            // the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        // Parentheses nest, so "(a (b) c)" is one comment.
        if (comment > 0) {
            if (c == '(')
                ++comment;
            else if (c == ')')
                --comment;
            continue;
        }
        if (inside) {
            if (c == '>')
                inside = false;
            else if (c == '<')
                return std::nullopt;
            else
                inAngles += c;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++comment;
        else if (c == '<') {
            inside = true;
            ++angles;
        } else if (c == ',' || c == ';' || c == ':' || c == '>')
            return std::nullopt;  // a list, a group or a stray bracket
        else
            outside += c;
    }
    // An unclosed quote, comment or bracket, or two bracketed addresses, leave no single sender.
    if (quoted || comment > 0 || inside || angles > 1)
        return std::nullopt;
    std::string_view address = angles == 1 ? trimmed(inAngles) : trimmed(outside);
    if (angles == 1 && outside.find('@') != std::string::npos)
        return std::nullopt;  // an address outside the brackets as well
    if (!isPlainAddress(address))
        return std::nullopt;
    return std::string(address);
}

bool sameSecret(std::string_view a, std::string_view b) {
    // Every byte of the longer text is looked at, whatever the lengths.
    std::size_t length = std::max(a.size(), b.size());
    // A length difference alone already makes the result false. The shorter text is compared as if
    // padded with zero bytes.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < length; ++i) {
        auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

// Every whitespace-separated word is compared and the results are ORed, without stopping at a
// match. In "pelmar: fax k7mq2xv9abcd" the third word matches. An empty secret never matches.
bool subjectHoldsSecret(std::string_view subject, std::string_view secret) {
    if (secret.empty())
        return false;
    bool found = false;
    std::size_t i = 0;
    while (i < subject.size()) {
        while (i < subject.size() && std::isspace(static_cast<unsigned char>(subject[i])))
            ++i;
        std::size_t start = i;
        while (i < subject.size() && !std::isspace(static_cast<unsigned char>(subject[i])))
            ++i;
        if (i > start)
            found |= sameSecret(subject.substr(start, i - start), secret);
    }
    return found;
}

// Values outside the listed enumerators fall through to "refused".
std::string_view refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::None:
        return "accepted";
    case Refusal::NoSender:
        return "the From header does not name exactly one plain address";
    case Refusal::WrongSender:
        return "the sender is not the rule's address";
    case Refusal::NoSecret:
        return "no secret word is kept for the rule";
    case Refusal::WrongSecret:
        return "the subject does not hold the rule's secret word";
    case Refusal::NotVouched:
        return "the trusted server did not vouch for the sender";
    }
    return "refused";
}

// Returns the first refusal in a fixed order: sender shape, then the address compared without case
// or outer spaces, then that a secret exists, then the subject, then vouching.
Refusal checkSender(const CompanionHeaders& mail, std::string_view ruleAddress,
                    std::string_view secret, std::string_view trustedServerId) {
    std::optional<std::string> sender = singleSenderAddress(mail.from);
    if (!sender)
        return Refusal::NoSender;
    if (lower(*sender) != lower(trimmed(ruleAddress)))
        return Refusal::WrongSender;
    if (secret.empty())
        return Refusal::NoSecret;
    if (!subjectHoldsSecret(mail.subject, secret))
        return Refusal::WrongSecret;
    if (!trustedServerId.empty()) {
        // "<id>; ... dmarc=pass ..." from our own server only.
        std::string results = lower(mail.authenticationResults);
        // For "mx1; spf=pass dmarc=pass" and the id "MX1", the part before ';' lowercases to "mx1"
        // and dmarc=pass is found after it, so the mail passes. A header with no ';' is refused.
        std::size_t semicolon = results.find(';');
        std::string_view id =
            trimmed(std::string_view(results).substr(0, semicolon == std::string::npos
                                                             ? results.size()
                                                             : semicolon));
        if (semicolon == std::string::npos || id != lower(trimmed(trustedServerId)) ||
            results.find("dmarc=pass", semicolon) == std::string::npos)
            return Refusal::NotVouched;
    }
    return Refusal::None;
}

std::string makeSecretWord(const RandomSource& randomBytes) {
    static constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";  // 32
    unsigned char bytes[kSecretLength];
    // A supplied random source replaces the system one. Otherwise getrandom fills the bytes.
    if (randomBytes)
        randomBytes(bytes, sizeof bytes);
    else
        systemRandom(bytes, sizeof bytes);
    std::string word;
    for (unsigned char b : bytes)
        word += kAlphabet[b % kAlphabet.size()];  // 256 is a multiple of 32: no bias
    return word;
}

// Each byte of the trimmed, lowercased address becomes two lowercase hex digits after "delivery.".
// " A@b" gives "delivery.614062", so every name holds only hex digits after the prefix.
std::string secretNameFor(std::string_view address) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "delivery.";
    for (char c : lower(trimmed(address))) {
        auto byte = static_cast<unsigned char>(c);
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name;
}

}  // namespace pelmar::delivery
