/*
 * Reads modem identity and parameter replies. A lowercase model name sets the family and feature
 * flags of a ModemProfile. Parameter replies such as "(0,1,2.0,8)" become integer lists, on which
 * the Class 1, voice class and best fax rate checks are built.
 */
#include "pelmar/engine/modem_profile.h"

#include <algorithm>
#include <cctype>

namespace pelmar::engine {
namespace {

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The patterns are lowercase and the match is case-sensitive, so name should go through lowerCase
// first. The first matching branch wins, which is why the specific ZyXEL tests come before the
// plain one. Fields that no branch sets keep the values p came in with.
void applyFamilyTable(std::string_view name, ModemProfile& p) {
    if (has(name, "zyxel") && has(name, "56") && has(name, "omni")) {
        p.family = 6;
        p.voiceCapable = true;
    } else if (has(name, "zyxel") && has(name, "1496")) {
        p.family = 5;
        p.voiceCapable = true;
    } else if (has(name, "zyxel")) {
        p.voiceCapable = true;
    } else if (has(name, "venus") || has(name, "mtc") || has(name, "hcf ") || has(name, "hsf ") ||
               has(name, "softk ")) {
        p.family = 7;
        p.voiceCapable = true;
        p.hashCommandSet = false;
    } else if (has(name, "conexant") && has(name, "56")) {
        p.family = 7;
        p.hashCommandSet = false;
    } else if (has(name, "robotics") || has(name, "tms320")) {
        p.family = 2;
        if (has(name, "robotics 56k voice"))
            p.variant = true;
    } else if (has(name, "micromodem") || has(name, "pctel")) {
        p.family = 3;
        p.voiceCapable = true;
    } else if (has(name, "motorola") && has(name, "sm56")) {
        p.family = 4;
        p.hashCommandSet = false;
    } else if (has(name, "dm560p") || has(name, "dm336p")) {
        p.family = 1;
    }
    if (has(name, "voice"))
        p.voiceCapable = true;
}

std::vector<int> parseParameterList(std::string_view reply) {
    std::vector<int> values;
    size_t i = 0;
    while (i < reply.size()) {
        if (!isDigit(reply[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        // A token is a run of digits and dots. It counts only when no letter touches it on either
        // side, so "V34" and "8N1" yield nothing.
        while (i < reply.size() && (isDigit(reply[i]) || reply[i] == '.'))
            ++i;
        std::string_view token = reply.substr(start, i - start);
        bool standsAlone =
            (start == 0 || !std::isalpha(static_cast<unsigned char>(reply[start - 1]))) &&
            (i == reply.size() || !std::isalpha(static_cast<unsigned char>(reply[i])));
        // "1.0" is Class 1 under its newer name; other dotted values ("2.0") are other classes.
        if (token == "1.0")
            token = "1";
        // Dotted tokens other than "1.0", and tokens longer than six characters, are skipped; this
        // also keeps stoi within int.
        if (!standsAlone || token.empty() || token.size() > 6 || has(token, "."))
            continue;
        int value = std::stoi(std::string(token));
        // A dash just before a value marks a range from the previous kept value, so "0-3" gives
        // 0,1,2,3.
        if (!values.empty() && start > 0 && reply[start - 1] == '-') {
            for (int v = values.back() + 1; v < value && v - values.back() < 256; ++v)
                values.push_back(v);
        }
        values.push_back(value);
    }
    return values;
}

bool offersClass1(std::string_view reply) {
    // Read as a list rather than by ",1", which misses "1,2" and "(1,8)" and takes ",10".
    std::vector<int> values = parseParameterList(reply);
    return std::find(values.begin(), values.end(), 1) != values.end();
}

bool offersVoiceClass(std::string_view reply) {
    std::vector<int> values = parseParameterList(reply);
    return std::find(values.begin(), values.end(), 8) != values.end();
}

int bestFaxRateOf(std::string_view reply) {
    std::vector<int> values = parseParameterList(reply);
    // Codes are tried from fastest to slowest, so a reply listing 24,48,72,96 yields 96. When none
    // of them is listed, 48 is returned.
    for (int code : {145, 121, 96, 72, 48})
        if (std::find(values.begin(), values.end(), code) != values.end())
            return code;
    return 48;
}

}  // namespace pelmar::engine
