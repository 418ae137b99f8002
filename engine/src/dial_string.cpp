/*
 * Turns a typed or stored number into the text a modem dials. Characters are filtered by where the
 * number came from, and the blank-separated groups are read as country, area and local number.
 * Then either a calling-card rule is filled in, or the configured international or national prefix
 * is put in front. dialPrefixesOf supplies those prefixes for a country code, from a table of the
 * countries that differ from "00" and "0".
 */
#include "pelmar/engine/dial_string.h"

#include <algorithm>
#include <array>
#include <vector>

namespace pelmar::engine {
namespace {

// Digits, '#', '*', ',', blank and '+' are kept from any source; '@', 'A' to 'D', 'W', 'P', 'T'
// and '!' only from a source that is not untrusted.
bool keptCharacter(char c, NumberSource source) {
    if ((c >= '0' && c <= '9') || c == '#' || c == '*' || c == ',' || c == ' ' || c == '+')
        return true;
    if (source == NumberSource::untrusted)
        return false;
    return c == '@' || (c >= 'A' && c <= 'D') || c == 'W' || c == 'P' || c == 'T' || c == '!';
}

// Splits at each blank. A group that was only '+' comes out empty and is dropped, so "+ 7 495"
// gives "7" and "495".
std::vector<std::string> groupsOf(const std::string& text) {
    std::vector<std::string> groups;
    size_t start = 0;
    while (start < text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string::npos)
            blank = text.size();
        // "+" only marks the country code, which the group's position already tells.
        std::string group = text.substr(start, blank - start);
        std::erase(group, '+');
        if (!group.empty())
            groups.push_back(group);
        start = blank + 1;
    }
    return groups;
}

struct PrefixRow {
    std::string_view code;
    std::string_view international;
    std::string_view national;
};

// The published prefixes of the countries that differ from "00" / "0".
constexpr std::array kPrefixRows = {
    PrefixRow{"1", "011", "1"},     PrefixRow{"7", "8W10", "8W"},   PrefixRow{"375", "8W10", "8W"},
    PrefixRow{"370", "8W10", "8W"}, PrefixRow{"373", "8W10", "8W"}, PrefixRow{"380", "8W10", "8W"},
    PrefixRow{"61", "0011", "0"},   PrefixRow{"55", "0021", "0"},   PrefixRow{"48", "0W0", "0"},
    PrefixRow{"212", "00W", ""},    PrefixRow{"213", "00W", ""},    PrefixRow{"81", "010", "0"},
    PrefixRow{"82", "001", "0"},    PrefixRow{"86", "00", "0"},     PrefixRow{"852", "001", ""},
    PrefixRow{"65", "001", ""},     PrefixRow{"34", "00", ""},      PrefixRow{"39", "00", ""},
    PrefixRow{"45", "00", ""},      PrefixRow{"47", "00", ""},      PrefixRow{"352", "00", ""},
    PrefixRow{"30", "00", ""},      PrefixRow{"351", "00", ""},     PrefixRow{"372", "00", ""},
    PrefixRow{"371", "00", ""},     PrefixRow{"54", "00", "0"},     PrefixRow{"52", "00", "01"},
    PrefixRow{"972", "00", "0"},    PrefixRow{"90", "00", "0"},     PrefixRow{"27", "00", "0"},
};

}  // namespace

DialPrefixes dialPrefixesOf(std::string_view countryCode) {
    // North American numbering plan members are written "1-" and their area code.
    if (countryCode.size() == 5 && countryCode.substr(0, 2) == "1-")
        return {"011", "1"};
    // A lexical comparison limited to three-character codes: "992" to "998" get the same prefixes
    // as "7".
    bool sevenZone = countryCode.size() == 3 && countryCode >= "992" && countryCode <= "998";
    if (sevenZone)
        return {"8W10", "8W"};
    // The first matching row wins; a code in no row gets "00" and "0".
    for (const PrefixRow& row : kPrefixRows)
        if (row.code == countryCode)
            return {std::string(row.international), std::string(row.national)};
    return {"00", "0"};
}

std::string dialCharacters(std::string_view number, NumberSource source) {
    std::string kept;
    for (char c : number) {
        if (!keptCharacter(c, source))
            continue;
        // Leading blanks and runs of blanks are dropped here and trailing ones below, so "  12  34
        // " becomes "12 34".
        if (c == ' ' && (kept.empty() || kept.back() == ' '))
            continue;
        kept += c;
    }
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

std::string BuildDialString(std::string_view number, const DialSettings& settings,
                            NumberSource source) {
    std::string text = dialCharacters(number, source);
    std::vector<std::string> groups = groupsOf(text);
    if (groups.empty())
        return {};
    std::string country, area, local;
    // One group is a local number, two are area and local, and three or more are country, area and
    // a local number rejoined with blanks: "7 495 123 45 67" gives "7", "495" and "123 45 67".
    if (groups.size() == 1) {
        local = groups[0];
    } else if (groups.size() == 2) {
        area = groups[0];
        local = groups[1];
    } else {
        country = groups[0];
        area = groups[1];
        for (size_t i = 2; i < groups.size(); ++i)
            local += (i > 2 ? " " : "") + groups[i];
    }
    if (settings.useCallingCard) {
        // The rule is chosen by the widest part present, so a number with a country group always
        // uses the international rule.
        std::string rule = !country.empty() ? settings.ruleInternational
                           : !area.empty()  ? settings.ruleLongDistance
                                            : settings.ruleLocal;
        // Each letter is replaced in the rule as it stands, before any number is put in, so a
        // letter inside a number is never taken for a rule letter.
        std::string dial;
        // Each flag lets its letter be replaced only at its first occurrence; a later copy is
        // dialled as the literal letter, and the first '?' adds nothing.
        bool card = false, e = false, f = false, g = false, dollar = false, question = false;
        for (char c : rule) {
            if (c == 'E' && !e) {
                dial += country;
                e = true;
            } else if (c == 'F' && !f) {
                dial += area;
                f = true;
            } else if (c == 'G' && !g) {
                dial += local;
                g = true;
            } else if (c == '$' && !dollar) {
                dial += ",,,,";
                dollar = true;
            } else if (c == '?' && !question) {
                question = true;
            } else if (c == 'H' && !card) {
                // The card number goes through the untrusted filter, so only its digits, '#', '*',
                // ',', blanks and '+' are dialled.
                dial += dialCharacters(settings.cardNumber, NumberSource::untrusted);
                card = true;
            } else {
                dial += c;
            }
        }
        return dial;
    }
    // With the international prefix "8W10", the groups "7 495 123" give "8W107 495 123"; two
    // groups give national prefix, area, a blank and local.
    if (!country.empty())
        return settings.internationalPrefix + country + (area.empty() ? "" : " " + area) +
               (local.empty() ? "" : " " + local);
    if (!area.empty())
        return settings.nationalPrefix + area + " " + local;
    return local;
}

}  // namespace pelmar::engine
