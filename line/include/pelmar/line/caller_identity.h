// The caller's identity as the modem reports it in "NMBR = ..." and "NAME = ..." lines. It is
// remote data: the number keeps only digits and "+", the name only printable characters, and
// the combined text always fits the 80-byte field it is kept in, terminator included.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pelmar::line {

// Size of the caller identity field, terminating zero included.
inline constexpr size_t kCallerIdentityCapacity = 80;
// Longest number and name kept from a caller identification line.
inline constexpr size_t kCallerNumberLimit = 32;
inline constexpr size_t kCallerNameLimit = 64;

std::string cleanCallerNumber(std::string_view raw);
std::string cleanCallerName(std::string_view raw);

// number, or number + " (" + name + ")", cut to kCallerIdentityCapacity - 1 characters.
std::string composeCallerIdentity(std::string_view number, std::string_view name);

// The value of a "<key> = value" line in modem output: the text between the "=" after the key
// and the next CR LF, trimmed. Nothing while the line is not complete.
std::optional<std::string> findModemLineValue(std::string_view text, std::string_view key);

struct CallerIdentity {
    std::string number;
    std::string name;
    std::string text() const { return composeCallerIdentity(number, name); }
};

// Reads the caller identity out of modem output; nothing until the "NMBR" line is complete.
std::optional<CallerIdentity> findCallerIdentity(std::string_view text);

// Copies text into a caller's fixed buffer: at most buffer.size() - 1 characters and always a
// terminating zero; returns the characters copied.
size_t copyTerminated(std::string_view text, std::span<char> buffer);

}  // namespace pelmar::line
