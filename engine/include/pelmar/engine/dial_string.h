// The digits the modem dials for a number typed or handed over: the characters a dial string
// may hold, the groups of a number (country, area, local), the national and international
// prefixes of the own country, and the calling-card rules.
#pragma once

#include <string>
#include <string_view>

namespace pelmar::engine {

// Where a number comes from. Numbers from mail, imports or caller identity may only dial
// plain digits: hook flash, waits and the extra tone keys could move the call elsewhere.
enum class NumberSource { user, untrusted };

struct DialSettings {
    std::string nationalPrefix;             // "NDD"
    std::string internationalPrefix;        // "IDD"
    bool useCallingCard = false;            // "FlagUseCard"
    std::string ruleInternational = "EFG";  // "CIR"
    std::string ruleLongDistance = "FG";    // "CLDR"
    std::string ruleLocal = "G";            // "CLR"
    std::string cardNumber;                 // from the secrets store; never traced
};

struct DialPrefixes {
    std::string international;
    std::string national;
};

// The prefixes dialled from a country (its calling code: "1", "7", "1-809" ...); most
// European codes dial "00" and "0".
DialPrefixes dialPrefixesOf(std::string_view countryCode);

// The characters a number may keep, with runs of blanks made one blank and the ends trimmed.
std::string dialCharacters(std::string_view number, NumberSource source);

// The dial string for the number, or empty when nothing dialable remains.
std::string BuildDialString(std::string_view number, const DialSettings& settings,
                            NumberSource source = NumberSource::user);

}  // namespace pelmar::engine
