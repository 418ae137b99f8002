/*
 * Cleans and combines the caller identification a modem reports. findModemLineValue finds the
 * value of a "key = value" line that ends in CR LF. findCallerIdentity uses it for NMBR and then
 * NAME, and passes each value through its cleaner. composeCallerIdentity joins number and name
 * within the 79-character limit, and copyTerminated puts such text into a caller's fixed buffer.
 */
#include "pelmar/line/caller_identity.h"

#include <algorithm>
#include <cstring>

namespace pelmar::line {
namespace {

// Only blanks and tabs are trimmed; CR and LF never reach here because values are cut before the
// line end.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Each character beyond the 32nd one kept is dropped, not the whole number; "+1 (555) 0100" gives
// "+15550100".
std::string cleanCallerNumber(std::string_view raw) {
    std::string number;
    for (char c : raw)
        if ((c >= '0' && c <= '9') || c == '+')
            if (number.size() < kCallerNumberLimit)
                number += c;
    return number;
}

std::string cleanCallerName(std::string_view raw) {
    std::string name;
    for (char c : raw) {
        auto byte = static_cast<unsigned char>(c);
        // Control bytes and DEL are skipped, while bytes of 0x80 and above are kept. Trimming
        // comes after the cut, so a kept name can be shorter than the limit.
        if (byte < 0x20 || byte == 0x7F)
            continue;
        if (name.size() < kCallerNameLimit)
            name += c;
    }
    return std::string(trim(name));
}

std::string composeCallerIdentity(std::string_view number, std::string_view name) {
    std::string text(number);
    if (!name.empty())
        text += " (" + std::string(name) + ")";
    // The longest number and name give 32 + 2 + 64 + 1 = 99 characters, so the cut can fall inside
    // the name and drop its closing parenthesis.
    if (text.size() > kCallerIdentityCapacity - 1)
        text.resize(kCallerIdentityCapacity - 1);
    return text;
}

std::optional<std::string> findModemLineValue(std::string_view text, std::string_view key) {
    size_t at = text.find(key);
    while (at != std::string_view::npos) {
        // Both searches start after the key, so an "=" before this occurrence's line end belongs
        // to it.
        size_t equals = text.find('=', at + key.size());
        size_t lineEnd = text.find("\r\n", at + key.size());
        if (equals != std::string_view::npos && lineEnd != std::string_view::npos &&
            equals < lineEnd)
            return std::string(trim(text.substr(equals + 1, lineEnd - equals - 1)));
        // With no CR LF after this occurrence there is none after later ones either, so partial
        // output yields nothing rather than a cut value.
        if (lineEnd == std::string_view::npos)
            return std::nullopt;  // line not complete yet
        at = text.find(key, at + key.size());
    }
    return std::nullopt;
}

std::optional<CallerIdentity> findCallerIdentity(std::string_view text) {
    std::optional<std::string> number = findModemLineValue(text, "NMBR");
    // A complete NAME line alone gives nothing; NMBR must be there.
    if (!number)
        return std::nullopt;
    CallerIdentity identity;
    identity.number = cleanCallerNumber(*number);
    if (std::optional<std::string> name = findModemLineValue(text, "NAME"))
        identity.name = cleanCallerName(*name);
    return identity;
}

size_t copyTerminated(std::string_view text, std::span<char> buffer) {
    // An empty buffer has no room even for the terminator, so nothing is written.
    if (buffer.empty())
        return 0;
    size_t count = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), count);
    buffer[count] = '\0';
    return count;
}

}  // namespace pelmar::line
