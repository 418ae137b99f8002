/*
 * Splits an AT command line into AtCommand records the way a modem reads it. The text is first
 * raised to upper case and stripped of blanks outside quotes, then read from left to right after
 * the AT prefix. Extended '+' or '#' commands carry a form and a value, S registers a number with
 * a query or a set, D takes the rest of the line, and other letters take an optional number. Any
 * malformed piece refuses the whole line. numberList reads the comma lists that extended values
 * hold.
 */
#include "voice_at_commands.h"

#include <cctype>

namespace vline {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Upper case outside quotes, blanks dropped outside quotes.
std::string normalised(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (char c : text) {
        // The quote mark itself is copied, since toupper leaves it as it is.
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t'))
            continue;
        out += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// Returns -1 when no digit is found. Values are capped at 100000, so a long run of digits cannot
// overflow while callers can still refuse anything above 255, such as "S300".
int readNumber(const std::string& s, size_t& i) {
    int n = -1;
    while (i < s.size() && isDigit(s[i])) {
        n = (n < 0 ? 0 : n) * 10 + (s[i] - '0');
        if (n > 100000)
            n = 100000;
        ++i;
    }
    return n;
}

}  // namespace

std::optional<std::vector<AtCommand>> parseAtLine(std::string_view raw) {
    // The dial string keeps its own case and blanks matter not: it is taken from the raw text.
    std::string line = normalised(raw);
    if (line.size() < 2 || line.compare(0, 2, "AT") != 0)
        return std::nullopt;
    std::vector<AtCommand> commands;
    size_t i = 2;
    while (i < line.size()) {
        char c = line[i];
        AtCommand cmd;
        // A ';' only separates commands and produces none itself.
        if (c == ';') {
            ++i;
            continue;
        }
        if (c == '+' || c == '#') {
            // Extended: a name of letters, then "=?", "=value", "?" or nothing; the value runs
            // to ';' or to the next '+' or '#' outside brackets and quotes.
            cmd.kind = AtCommand::Kind::extended;
            size_t start = i++;
            while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])))
                ++i;
            // No letter after the '+' or '#' means no name: "AT+=1" fails here.
            if (i == start + 1)
                return std::nullopt;
            cmd.name = line.substr(start, i - start);
            if (i < line.size() && line[i] == '?') {
                cmd.form = AtCommand::Form::query;
                ++i;
            } else if (i < line.size() && line[i] == '=') {
                ++i;
                if (i < line.size() && line[i] == '?') {
                    cmd.form = AtCommand::Form::test;
                    ++i;
                } else {
                    cmd.form = AtCommand::Form::set;
                    // Bracket depth and quotes are tracked, so the commas in "[700,700,3]" or a
                    // '+' inside quotes does not end the value.
                    int depth = 0;
                    bool quoted = false;
                    size_t from = i;
                    for (; i < line.size(); ++i) {
                        char v = line[i];
                        if (v == '"')
                            quoted = !quoted;
                        if (quoted)
                            continue;
                        if (v == '[' || v == '(')
                            ++depth;
                        else if (v == ']' || v == ')')
                            --depth;
                        else if (depth == 0 && (v == ';' || v == '+' || v == '#'))
                            break;
                    }
                    // An unbalanced bracket or an open quote at the end of the line refuses the
                    // whole line.
                    if (quoted || depth != 0)
                        return std::nullopt;
                    cmd.value = line.substr(from, i - from);
                }
            }
            commands.push_back(std::move(cmd));
            continue;
        }
        if (c == 'D') {
            // The dial string is the rest of the line.
            cmd.kind = AtCommand::Kind::dial;
            cmd.name = "D";
            cmd.value = line.substr(i + 1);
            commands.push_back(std::move(cmd));
            break;
        }
        if (c == 'S') {
            cmd.kind = AtCommand::Kind::sRegister;
            cmd.name = "S";
            ++i;
            cmd.number = readNumber(line, i);
            if (cmd.number < 0 || cmd.number > 255)
                return std::nullopt;
            if (i < line.size() && line[i] == '?') {
                cmd.form = AtCommand::Form::query;
                ++i;
            } else if (i < line.size() && line[i] == '=') {
                cmd.form = AtCommand::Form::set;
                ++i;
                int value = readNumber(line, i);
                // "S7=" with no digits sets the value "0"; a value above 255 is refused.
                cmd.value = std::to_string(value < 0 ? 0 : value);
                if (value > 255)
                    return std::nullopt;
            } else {
                // An S register with neither '?' nor '=' after it is refused.
                return std::nullopt;
            }
            commands.push_back(std::move(cmd));
            continue;
        }
        if (c == '&' || c == '\\' || c == '%') {
            if (i + 1 >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i + 1])))
                return std::nullopt;
            cmd.name = line.substr(i, 2);
            i += 2;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            cmd.name = std::string(1, c);
            ++i;
        } else {
            return std::nullopt;
        }
        // A basic command keeps its digits as its number, so "X3" gives 3 and a bare "E" gives -1.
        cmd.number = readNumber(line, i);
        commands.push_back(std::move(cmd));
    }
    return commands;
}

std::optional<std::vector<int>> numberList(std::string_view value) {
    std::string text(value);
    if (!text.empty() && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    std::vector<int> numbers;
    size_t i = 0;
    // Each item must be digits followed by ',' or the end of the text. "130,8000" gives {130,
    // 8000}, while a trailing comma makes the next read find no digit and fail.
    while (i <= text.size()) {
        size_t start = i;
        int n = readNumber(text, i);
        if (n < 0 || i == start)
            return std::nullopt;
        numbers.push_back(n);
        if (i == text.size())
            break;
        if (text[i] != ',')
            return std::nullopt;
        ++i;
    }
    return numbers;
}

}  // namespace vline
