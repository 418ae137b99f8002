// What the phone book hands to the console: the dial text and the "Dial" payload of an entry,
// and what it takes from the console: the "AddItem" command.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/phonebook/phone_entry.h"

namespace pelmar::phonebook {

inline constexpr std::string_view kNoData = "No data";
inline constexpr std::size_t kMaxAddItemBytes = 256;

// "+<country> <city> <number>", "+<country> <number>", "<city> <number>" or "<number>",
// empty fields standing as "No data".
std::string dialText(const PhoneEntry& entry);

// Name, position, organisation, speed and dial text, each followed by "\". A "\" inside a
// field becomes "/" and control characters are dropped, so the fields cannot shift and the
// payload stays one line. The channel's line end takes the place of a final NUL.
std::string dialPayload(const PhoneEntry& entry);

struct AddItem {
    std::string number;
    std::string name;
    bool operator==(const AddItem&) const = default;
};

// Parses "AddItem <text>": in English "<number> (<name>)" gives both, else the whole text is
// the number. Nothing for any other command. The command is cut to kMaxAddItemBytes, control
// characters are dropped, and number and name are fitted to their fields.
std::optional<AddItem> parseAddItem(std::string_view command, bool english);

}  // namespace pelmar::phonebook
