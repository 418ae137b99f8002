// The channel's commands and the phone book's payload: read from the right, "No data" empty,
// the speeds as rate codes, and every command written back into a line that reads the same.
#include "pelmar/console/channel_commands.h"

#include <gtest/gtest.h>

namespace pelmar::console {

// Lets gtest print a PhoneBookEntry field by field when a comparison fails.
void PrintTo(const PhoneBookEntry& e, std::ostream* out) {
    *out << "{" << e.name << " | " << e.position << " | " << e.organisation << " | " << e.number
         << " | " << e.rateLimit << "}";
}

namespace {

// Fields are taken from the right: number, speed, organisation and position, and everything left
// over is the name. So in "Smith\Jones\Clerk\Acme\12000\555 0101\" the name keeps its backslash.
// The length 45 in the first case keeps the NUL appended after it out of the literal.
TEST(DialPayloadTest, FieldsAreReadFromTheRight) {
    const struct {
        const char* what;
        std::string payload;
        PhoneBookEntry expected;
    } cases[] = {
        {"a full entry with its final NUL",
         std::string("Ivan Petrov\\Manager\\Acme\\9600\\+7 495 1234567\\", 45) + '\0',
         {"Ivan Petrov", "Manager", "Acme", "+7 495 1234567", 96}},
        {"a \\ inside the name shifts nothing",
         "Smith\\Jones\\Clerk\\Acme\\12000\\555 0101\\",
         {"Smith\\Jones", "Clerk", "Acme", "555 0101", 121}},
        {"No data counts as empty",
         "Bob\\No data\\No data\\Auto\\No data\\",
         {"Bob", "", "", "", 0}},
        {"14400 and trimmed blanks", "  Ann \\ \\ \\14400\\ 123 \\", {"Ann", "", "", "123", 145}},
        {"a speed beyond the seven is Auto", "A\\B\\C\\28800\\1\\", {"A", "B", "C", "1", 0}},
        {"a bare number", "5551234", {"", "", "", "5551234", 0}},
        {"without the last \\", "A\\B\\C\\2400\\77", {"A", "B", "C", "77", 24}},
        {"control characters and dial-less characters dropped",
         "Ev\x01il\\P\\O\\4800\\12;H0\x1b\\",
         {"Evil", "P", "O", "120", 48}},
        {"Windows-1251 text becomes UTF-8",
         "\xC8\xE2\xE0\xED\\\\\\Auto\\1\\",
         {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "", "", "1", 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDialPayload(c.payload), c.expected) << c.what;
    // A 500-character name is cut to 80 bytes.
    EXPECT_EQ(parseDialPayload(std::string(500, 'x') + "\\\\\\Auto\\1\\").name.size(), 80u)
        << "a text field is cut at the phone book's width";
}

// Each of the seven speeds and its code must convert both ways, for example "14400" to 145 and 145
// back to "14400".
TEST(DialPayloadTest, SpeedsAndRateCodesMapBothWays) {
    const struct {
        const char* speed;
        int rate;
    } cases[] = {{"Auto", 0},  {"14400", 145}, {"12000", 121}, {"9600", 96},
                 {"7200", 72}, {"4800", 48},   {"2400", 24}};
    for (const auto& c : cases) {
        EXPECT_EQ(rateLimitOfSpeed(c.speed), c.rate) << c.speed;
        EXPECT_EQ(speedOfRateLimit(c.rate), c.speed) << c.rate;
    }
    // Anything else, including lowercase "auto", an empty string and near misses such as "144",
    // gives code 0.
    for (const char* other : {"", "1200", "1400", "144", "auto", "9600x", "-1"})
        EXPECT_EQ(rateLimitOfSpeed(other), 0) << other;
    // An unknown code such as 146 reads back as "Auto".
    EXPECT_EQ(speedOfRateLimit(146), "Auto");
}

// Keywords match in any case. Launch paths are normalised, so "/a/b/../my doc.pmx" becomes "/a/my
// doc.pmx". A relative or empty path, a longer keyword, text after Receive and unknown keywords
// are refused, while Reopen ignores whatever follows it.
TEST(ChannelCommandTest, LinesAreParsedIntoCommands) {
    const struct {
        const char* line;
        std::optional<ChannelCommand> expected;
    } cases[] = {
        {"Launch /home/u/OutBox/letter.tif", LaunchCommand{"/home/u/OutBox/letter.tif"}},
        {"launch /a/b/../my doc.pmx", LaunchCommand{"/a/my doc.pmx"}},
        {"Reopen", ReopenCommand{}},
        {"Reopen whatever follows", ReopenCommand{}},
        {"Dial A\\B\\C\\12000\\42\\", DialCommand{{"A", "B", "C", "42", 121}}},
        {"DIAL No data\\No data\\No data\\Auto\\No data\\", DialCommand{}},
        {"Receive", ReceiveCommand{}},
        {"Show", ShowCommand{}},
        {"Launch relative/letter.tif", std::nullopt},
        {"Launch ", std::nullopt},
        {"Launcher /a.tif", std::nullopt},
        {"Receive now", std::nullopt},
        {"AddItem 123", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        ParsedChannelCommand parsed = parseChannelCommand(c.line);
        EXPECT_EQ(parsed.command, c.expected) << c.line;
        // Exactly one of error and command is set in every result.
        EXPECT_EQ(parsed.error.empty(), parsed.command.has_value()) << c.line;
    }
}

// Writing a command and parsing the line must give the same command back. This includes a
// backslash inside the name and an all-empty DialCommand.
TEST(ChannelCommandTest, WrittenCommandsReadBackTheSame) {
    const ChannelCommand commands[] = {
        LaunchCommand{"/tmp/a b/letter.tif"},
        ReopenCommand{},
        DialCommand{{"Smith\\Jones", "", "Acme", "+1 555 0101", 145}},
        DialCommand{},
        ReceiveCommand{},
        ShowCommand{},
    };
    for (const ChannelCommand& command : commands) {
        const std::string line = channelCommandLine(command);
        EXPECT_EQ(parseChannelCommand(line).command, command) << line;
    }
    // Empty text fields are written as "No data" and rate 0 as "Auto", with a trailing backslash.
    EXPECT_EQ(dialPayloadOf({"N", "", "", "1", 0}), "N\\No data\\No data\\Auto\\1\\");
}

}  // namespace
}  // namespace pelmar::console
