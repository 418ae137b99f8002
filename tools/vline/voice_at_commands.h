// Splitting an AT command line into its commands, as a modem's command-state interpreter reads
// it: "ATS30=0#CLS=8#BDR=0", "AT&R2&I0", "ATS6=1X3DT", "AT#VTS=[700,700 ,3]".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vline {

struct AtCommand {
    enum class Kind { basic, sRegister, extended, dial };
    enum class Form { action, set, query, test };  // X, X=v, X?, X=?
    Kind kind = Kind::basic;
    Form form = Form::action;
    // Upper case: "E", "&D", "\\Q", "+VSM", "#CLS"; "S" for registers, "D" for a dial.
    std::string name;
    int number = -1;    // a basic command's number or an S register's index (-1: none given)
    std::string value;  // an extended command's value, or a dial string, or an S register's value
    bool operator==(const AtCommand&) const = default;
};

// The commands of one line (without its CR; "AT" or "at" first, a repeated "A/" is not a line).
// Nothing when the line is malformed: the modem answers ERROR and does none of it. Blanks are
// dropped outside quotes (modems ignore them), letters upper-cased outside quotes and dial strings.
std::optional<std::vector<AtCommand>> parseAtLine(std::string_view line);

// The numbers of a value list "700,700,30" or "[700,700,30]"; nothing when one is not a number.
std::optional<std::vector<int>> numberList(std::string_view value);

}  // namespace vline
