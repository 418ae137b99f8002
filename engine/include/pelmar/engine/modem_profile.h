// What identification found out about the modem, valid for the whole run, and the rules that
// read it from the device name and the modem's information replies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmar::engine {

struct ModemProfile {
    int family = 0;  // 0 = not recognised, 1..7
    bool voiceCapable = false;
    bool hashCommandSet = false;  // "#" voice commands instead of "+V"
    bool variant = false;         // a sub-type within families 1 and 2
    char faxClass = '0';          // '1' when the modem offers Class 1
    int bestFaxRate = 48;         // 145, 121, 96, 72 or 48
    int voiceLineCode = 4;        // 4, 6, 7 or 13
    bool voiceUsable = false;
    std::string deviceName;

    friend bool operator==(const ModemProfile&, const ModemProfile&) = default;
};

// The family table over the lower-cased device name; also marks a name with "voice" as voice
// capable. Rows that say "unchanged" leave the family as it is.
void applyFamilyTable(std::string_view lowerName, ModemProfile& profile);

// The numbers of a parameter list reply such as "0,1,2", "(0,1,2,8)", "1,2" or
// "0,1,2,2.0,8": every run of digits that stands as a whole element. Ranges "0-2" count their
// ends and everything between.
std::vector<int> parseParameterList(std::string_view reply);

// Class 1 is offered when the "+FCLASS=?" reply lists element 1 (",1" is the common form).
bool offersClass1(std::string_view reply);
// Voice (class 8) is offered when the reply lists element 8.
bool offersVoiceClass(std::string_view reply);
// The first of ",145", ",121", ",96", ",72", ",48" in an "+FTM=?" reply; also a list
// that starts with the code; 48 when none is there.
int bestFaxRateOf(std::string_view reply);

std::string lowerCase(std::string_view text);

}  // namespace pelmar::engine
