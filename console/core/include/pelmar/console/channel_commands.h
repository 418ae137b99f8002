// The commands other programs send to the console over its command channel (application
// "pelmar", topic "PELMAR"), as data: parsed from a line, and written back into one.
//   "Launch " + path      make the file the current document and load it
//   "Reopen" ...          load the current document again (anything after the word is ignored)
//   "Dial " + payload     take over a phone book entry (below)
//   "Receive"             receive a fax now (a second start's "/fget")
//   "Show"                show the window (a second start without a command)
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pelmar::console {

inline constexpr std::string_view kChannelApplication = "pelmar";
inline constexpr std::string_view kChannelTopic = "PELMAR";

// A phone book entry handed over for dialling. Fields that said "No data" are empty; texts are
// cleaned of control characters and trimmed.
struct PhoneBookEntry {
    std::string name;
    std::string position;
    std::string organisation;
    std::string number;  // the characters a number may dial (blanks between its groups)
    int rateLimit = 0;   // per-recipient speed limit as a rate code; 0 = none ("Auto")

    bool operator==(const PhoneBookEntry&) const = default;
};

// The phone book's payload: name, position, organisation, speed and dial text, each ended by
// "\" (a final NUL is allowed). Read from the right, so a "\" inside the name cannot shift the
// number or the speed; missing fields on the left are empty.
PhoneBookEntry parseDialPayload(std::string_view payload);
// The payload form of an entry (empty fields as "No data"), for sending it.
std::string dialPayloadOf(const PhoneBookEntry& entry);

// A speed text of the phone book as a rate code: "14400" → 145, "12000" → 121, "9600" → 96,
// "7200" → 72, "4800" → 48, "2400" → 24; "Auto" and anything else → 0 (no limit).
int rateLimitOfSpeed(std::string_view speed);
// The speed text of a rate code, "Auto" for 0 or an unknown code.
std::string speedOfRateLimit(int rateLimit);

struct LaunchCommand {
    std::filesystem::path path;  // absolute
    bool operator==(const LaunchCommand&) const = default;
};
struct ReopenCommand {
    bool operator==(const ReopenCommand&) const = default;
};
struct DialCommand {
    PhoneBookEntry entry;
    bool operator==(const DialCommand&) const = default;
};
struct ReceiveCommand {
    bool operator==(const ReceiveCommand&) const = default;
};
struct ShowCommand {
    bool operator==(const ShowCommand&) const = default;
};

using ChannelCommand =
    std::variant<LaunchCommand, ReopenCommand, DialCommand, ReceiveCommand, ShowCommand>;

struct ParsedChannelCommand {
    std::optional<ChannelCommand> command;
    std::string error;  // when there is no command: why, for the "ERROR " reply
};

// The command word is matched without regard to case. "Launch" needs an absolute path (the
// sender's working folder means nothing here); an unknown word is an error.
ParsedChannelCommand parseChannelCommand(std::string_view line);

// The line that parseChannelCommand reads back as the same command.
std::string channelCommandLine(const ChannelCommand& command);

}  // namespace pelmar::console
