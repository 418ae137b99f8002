/*
 * Parses INI-style profile text into a list of lines, answers section and key lookups against it,
 * edits it in place and writes it back with the newline style it was read with. Lookups start with
 * findSection, which finds the first header whose name matches ignoring ASCII case. sectionEnd and
 * findKey then search only the lines up to the next header. Comments, blanks and other lines are
 * kept as they are, so content() reproduces them. The free helpers parse and saturate integers and
 * cut UTF-8 text to a number of characters.
 */
#include "pelmar/platform/profile_text.h"

#include <climits>

namespace pelmar {

namespace {

constexpr size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Folds only A–Z, so the bytes of non-ASCII letters compare exactly and never match another case.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> sectionNameOf(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    // Without a closing bracket the rest of the line is the name, so "[Main" names Main; text
    // after ']' is dropped, so "[a]b" names a.
    std::string_view name = line.substr(1, close == npos ? npos : close - 1);
    return trim(name);
}

bool isComment(std::string_view line) {
    line = trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> keyOf(std::string_view line) {
    if (isComment(line)) return std::nullopt;
    size_t equals = line.find('=');
    if (equals == npos) return std::nullopt;
    return trim(line.substr(0, equals));
}

std::string_view valueOf(std::string_view line) {
    // Only called on lines keyOf accepted, so find('=') never gives npos here. The value is cut at
    // the first NUL, trimmed, and one pair of matching quotes is stripped: `  "a b" ` gives `a b`,
    // while `"a'` stays as it is.
    std::string_view value = line.substr(line.find('=') + 1);
    size_t zero = value.find('\0');
    if (zero != npos) value = value.substr(0, zero);
    value = trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

ProfileText::ProfileText(std::string_view content) {
    if (content.empty()) return;
    endsWithNewline_ = content.back() == '\n';
    size_t firstBreak = content.find('\n');
    // The newline style comes from the first line break only; a text without any break keeps
    // newline_ as initialised.
    if (firstBreak != npos && firstBreak > 0 && content[firstBreak - 1] == '\r') newline_ = "\r\n";
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.push_back({std::string(line)});
        // A trailing '\n' ends the loop with start equal to the size, so "a\nb\n" yields two
        // lines, not a third empty one; endsWithNewline_ restores the final break.
        start = end + 1;
    }
}

size_t ProfileText::findSection(std::string_view section) const {
    std::string_view wanted = trim(section);
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = sectionNameOf(lines_[i].text);
        if (name && sameName(*name, wanted)) return i;
    }
    return npos;
}

size_t ProfileText::sectionEnd(size_t sectionLine) const {
    size_t i = sectionLine + 1;
    while (i < lines_.size() && !sectionNameOf(lines_[i].text)) ++i;
    return i;
}

size_t ProfileText::findKey(size_t sectionLine, std::string_view key) const {
    std::string_view wanted = trim(key);
    size_t end = sectionEnd(sectionLine);
    for (size_t i = sectionLine + 1; i < end; ++i) {
        auto name = keyOf(lines_[i].text);
        if (name && sameName(*name, wanted)) return i;
    }
    return npos;
}

std::optional<std::string> ProfileText::value(std::string_view section,
                                              std::string_view key) const {
    size_t sectionLine = findSection(section);
    if (sectionLine == npos) return std::nullopt;
    size_t keyLine = findKey(sectionLine, key);
    if (keyLine == npos) return std::nullopt;
    return std::string(valueOf(lines_[keyLine].text));
}

std::vector<std::string> ProfileText::sections() const {
    std::vector<std::string> names;
    for (const Line& line : lines_)
        if (auto name = sectionNameOf(line.text)) names.emplace_back(*name);
    return names;
}

bool ProfileText::hasSection(std::string_view section) const {
    return findSection(section) != npos;
}

void ProfileText::addSection(std::string_view section) {
    if (findSection(section) != npos) return;
    lines_.push_back({"[" + std::string(trim(section)) + "]"});
    endsWithNewline_ = true;
}

void ProfileText::set(std::string_view section, std::string_view key,
                      std::optional<std::string_view> value) {
    size_t sectionLine = findSection(section);
    if (sectionLine == npos) {
        // Removing a key from a missing section does nothing and never creates the section.
        if (!value) return;
        addSection(section);
        sectionLine = lines_.size() - 1;
    }
    size_t keyLine = findKey(sectionLine, key);
    if (!value) {
        if (keyLine != npos) lines_.erase(lines_.begin() + static_cast<long>(keyLine));
        return;
    }
    if (keyLine != npos) {
        // Keep the key as it is spelled in the file.
        std::string_view oldKey = trim(std::string_view(lines_[keyLine].text).substr(
            0, lines_[keyLine].text.find('=')));
        // The line is rebuilt as key=value, dropping any spaces around '=' and any quotes the old
        // value had.
        lines_[keyLine].text = std::string(oldKey) + "=" + std::string(*value);
        return;
    }
    // A new key goes after the section's last non-blank line.
    size_t insertAt = sectionEnd(sectionLine);
    while (insertAt > sectionLine + 1 && trim(lines_[insertAt - 1].text).empty()) --insertAt;
    // Trailing blank lines stay below the new key. Take the header at 0, "a=1" at 1, a blank at 2
    // and the next header at 3: sectionEnd gives 3, the loop stops at 2, and the key lands before
    // the blank.
    lines_.insert(lines_.begin() + static_cast<long>(insertAt),
                  {std::string(trim(key)) + "=" + std::string(*value)});
    if (insertAt == lines_.size() - 1) endsWithNewline_ = true;
}

std::string ProfileText::content() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        if (i + 1 < lines_.size() || endsWithNewline_) out += newline_;
    }
    return out;
}

bool ProfileText::isStorableValue(std::string_view value) {
    // CR or LF would split the value into separate lines on the next parse, and valueOf cuts a
    // value at NUL. The explicit length keeps the NUL in the set.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == npos;
}

// Parses like atoi but saturates: leading blanks, newlines and one sign are skipped, then digits
// are read up to the first non-digit. "  -42abc" gives -42 and "abc" gives 0. "99999999999" is
// held at INT_MAX + 1 while reading, so with a minus it gives INT_MIN and without one INT_MAX.
int profileInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (isBlank(text[i]) || text[i] == '\n')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// Counts characters by UTF-8 lead bytes, meaning any byte not of the form 10xxxxxx. It cuts just
// before the lead byte past the limit, so a multibyte character is never split: "héllo" with 2
// gives "hé", three bytes. A limit of 0 gives an empty string.
std::string cutToCharacters(std::string_view text, size_t maxCharacters) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter) {
            if (characters == maxCharacters) return std::string(text.substr(0, i));
            ++characters;
        }
    }
    return std::string(text);
}

}  // namespace pelmar
