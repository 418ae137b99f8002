// The content of a profile (INI) file, read and edited with the rules of the Windows profile
// functions that every program of the suite relies on:
//  - section and key names match without regard to ASCII case;
//  - the first matching section, and in it the first matching key, wins;
//  - blanks around names and values are trimmed, and one pair of matching single or double
//    quotes around a value is dropped;
//  - a value ends at its first zero byte;
//  - edits keep every other line (comments, blank lines, order) as it stands, and create the
//    section or key when it is missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar {

class ProfileText {
public:
    ProfileText() = default;
    explicit ProfileText(std::string_view content);

    // The raw value of a key, after trimming and quote removal; nothing when absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The names of the sections in file order, as spelled in the file.
    std::vector<std::string> sections() const;
    bool hasSection(std::string_view section) const;

    // Sets a key, or removes it when value is nothing. The value must not hold a line break
    // or a zero byte (the caller checks: see isStorableValue).
    void set(std::string_view section, std::string_view key, std::optional<std::string_view> value);
    // Adds an empty section at the end when no section of that name exists.
    void addSection(std::string_view section);

    std::string content() const;

    static bool isStorableValue(std::string_view value);

private:
    struct Line {
        std::string text;  // without its line break
    };
    // Index of the first line of the first section named so, or npos.
    size_t findSection(std::string_view section) const;
    // The line index just past the section that starts at sectionLine.
    size_t sectionEnd(size_t sectionLine) const;
    size_t findKey(size_t sectionLine, std::string_view key) const;

    std::vector<Line> lines_;
    std::string newline_ = "\n";
    bool endsWithNewline_ = true;
};

// Integer reading of the profile functions: leading blanks skipped, an optional sign, then
// decimal digits; text that does not begin with a number reads as 0. Saturates at the int
// range.
int profileInteger(std::string_view text);

// Cuts text to at most maxCharacters UTF-8 characters (never inside a character).
std::string cutToCharacters(std::string_view text, size_t maxCharacters);

// ASCII case-insensitive equality of names.
bool sameName(std::string_view a, std::string_view b);

}  // namespace pelmar
