/*
 * Reads and writes the one-line channel commands Launch, Reopen, Dial, Receive and Show, held as a
 * ChannelCommand variant. A Dial line carries a phone-book entry as five fields, each ended by a
 * backslash, in the order name, position, organisation, speed and number. dialPayloadOf writes
 * empty fields as "No data", and parseDialPayload reads them back into empty strings, cleaning
 * each field with fieldText. Speeds travel as text such as "9600" and are stored as the rate
 * numbers in kSpeeds. Command words match in any ASCII case.
 */
#include "pelmar/console/channel_commands.h"

#include <array>
#include <vector>

#include "pelmar/engine/dial_string.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/profile_text.h"

namespace pelmar::console {
namespace {

// Written in place of an empty field, and turned back into an empty string when read.
constexpr std::string_view kNoData = "No data";
// The phone book's text fields are 80 bytes wide; nothing longer is a real entry.
constexpr std::size_t kMaxFieldCharacters = 80;

struct SpeedRate {
    std::string_view speed;
    int rate;
};
// Lookups go both ways with the first match winning, so "9600" reads as 96 and 96 is written back
// as "9600".
constexpr std::array<SpeedRate, 6> kSpeeds = {
    {{"14400", 145}, {"12000", 121}, {"9600", 96}, {"7200", 72}, {"4800", 48}, {"2400", 24}}};

// Trims only blanks and tabs, and returns a view of the same characters.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Plain text: valid UTF-8 (anything else read as Windows-1251, the phone book's own code page),
// control characters dropped, "No data" made empty, at most the field's width.
std::string fieldText(std::string_view raw) {
    std::string text = isValidUtf8(raw) ? std::string(raw) : cp1251ToUtf8(raw);
    std::string clean;
    // Drops bytes below 0x20 and the byte 0x7F. UTF-8 lead and continuation bytes are all 0x80 or
    // higher, so multibyte letters survive.
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F)
            clean += static_cast<char>(c);
    // Trimming comes after the control characters are gone, so " No data\r" still ends up empty.
    std::string_view kept = trimmed(clean);
    if (kept == kNoData)
        return {};
    return cutToCharacters(kept, kMaxFieldCharacters);
}

// Compares only a prefix, folding ASCII letters only, so "reopened" also starts with the word
// "Reopen".
bool startsWithWord(std::string_view line, std::string_view word) {
    if (line.size() < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char a = line[i], b = word[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The command word alone, or followed by a blank and an argument.
std::optional<std::string_view> argumentOf(std::string_view line, std::string_view word) {
    if (!startsWithWord(line, word))
        return std::nullopt;
    std::string_view rest = line.substr(word.size());
    // A bare word gives an empty argument, which differs from nullopt, the result when the word
    // does not match.
    if (rest.empty())
        return rest;
    if (rest.front() != ' ')
        return std::nullopt;  // "Launcher": another word
    return rest.substr(1);
}

std::string orNoData(const std::string& text) {
    return text.empty() ? std::string(kNoData) : text;
}

}  // namespace

// Unlisted or empty text gives 0. speedOfRateLimit writes 0, and any other unlisted number, as
// "Auto", which reads back as 0.
int rateLimitOfSpeed(std::string_view speed) {
    speed = trimmed(speed);
    for (const SpeedRate& entry : kSpeeds)
        if (speed == entry.speed)
            return entry.rate;
    return 0;
}

std::string speedOfRateLimit(int rateLimit) {
    for (const SpeedRate& entry : kSpeeds)
        if (rateLimit == entry.rate)
            return std::string(entry.speed);
    return "Auto";
}

// Strips trailing NULs, CRs and LFs, then one backslash. For example, "Ann\Clerk\Acme\9600\123\"
// gives number "123", rate 96, organisation "Acme", position "Clerk" and name "Ann".
PhoneBookEntry parseDialPayload(std::string_view payload) {
    while (!payload.empty() &&
           (payload.back() == '\0' || payload.back() == '\n' || payload.back() == '\r'))
        payload.remove_suffix(1);
    if (!payload.empty() && payload.back() == '\\')
        payload.remove_suffix(1);  // the last field's end
    // From the right: dial text, speed, organisation, position; the name is all that is left.
    std::array<std::string_view, 4> right{};
    // Each pass takes the text after the last backslash. When no backslash is left, the remainder
    // fills the current field, and the later fields and the name stay empty. So "123" alone yields
    // only a number, and surplus backslashes stay inside the name.
    for (std::string_view& field : right) {
        std::size_t end = payload.rfind('\\');
        if (end == std::string_view::npos) {
            field = payload;
            payload = {};
            break;
        }
        field = payload.substr(end + 1);
        payload = payload.substr(0, end);
    }
    PhoneBookEntry entry;
    entry.number = engine::dialCharacters(fieldText(right[0]), engine::NumberSource::user);
    entry.rateLimit = rateLimitOfSpeed(fieldText(right[1]));
    entry.organisation = fieldText(right[2]);
    entry.position = fieldText(right[3]);
    entry.name = fieldText(payload);
    return entry;
}

// Every field, the last one included, is followed by a backslash, which parseDialPayload strips
// again.
std::string dialPayloadOf(const PhoneBookEntry& entry) {
    return orNoData(entry.name) + "\\" + orNoData(entry.position) + "\\" +
           orNoData(entry.organisation) + "\\" + speedOfRateLimit(entry.rateLimit) + "\\" +
           orNoData(entry.number) + "\\";
}

// Launch, Dial, Receive and Show go through argumentOf, so "Launcher" is not taken for Launch.
// Reopen is checked only with startsWithWord, so any line beginning with those letters becomes
// ReopenCommand. Receive and Show accept nothing but blanks after the word, while Dial accepts any
// argument, even none.
ParsedChannelCommand parseChannelCommand(std::string_view line) {
    ParsedChannelCommand parsed;
    if (auto path = argumentOf(line, "Launch")) {
        // Relative paths are refused. The path is normalised lexically only, so symbolic links are
        // not resolved.
        std::filesystem::path file(std::string(trimmed(*path)));
        if (file.empty())
            parsed.error = "Launch needs the path of a document";
        else if (!file.is_absolute())
            parsed.error = "Launch needs an absolute path";
        else
            parsed.command = LaunchCommand{file.lexically_normal()};
    } else if (startsWithWord(line, "Reopen")) {
        parsed.command = ReopenCommand{};
    } else if (auto payload = argumentOf(line, "Dial")) {
        parsed.command = DialCommand{parseDialPayload(*payload)};
    } else if (auto rest = argumentOf(line, "Receive"); rest && trimmed(*rest).empty()) {
        parsed.command = ReceiveCommand{};
    } else if (auto rest = argumentOf(line, "Show"); rest && trimmed(*rest).empty()) {
        parsed.command = ShowCommand{};
    } else {
        parsed.error = "Unknown command";
    }
    return parsed;
}

// Writes lines that parseChannelCommand reads back. The Launch path is written as stored, without
// quotes.
std::string channelCommandLine(const ChannelCommand& command) {
    struct Writer {
        std::string operator()(const LaunchCommand& c) const { return "Launch " + c.path.string(); }
        std::string operator()(const ReopenCommand&) const { return "Reopen"; }
        std::string operator()(const DialCommand& c) const {
            return "Dial " + dialPayloadOf(c.entry);
        }
        std::string operator()(const ReceiveCommand&) const { return "Receive"; }
        std::string operator()(const ShowCommand&) const { return "Show"; }
    };
    return std::visit(Writer{}, command);
}

}  // namespace pelmar::console
