/*
 * Builds dial text and the backslash-separated dial payload from a phone entry, and parses AddItem
 * commands into a number and a name. Empty fields count as absent by becoming kNoData. Every text
 * taken from a command is cut at whole UTF-8 characters and fitted to the field widths.
 */
#include "pelmar/phonebook/hand_over.h"

#include "pelmar/phonebook/entry_text.h"

namespace pelmar::phonebook {

namespace {

std::string orNoData(const std::string& text) {
    return text.empty() ? std::string(kNoData) : text;
}

// One field of the payload: no separator and no line breaks inside.
std::string payloadField(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            continue;
        out += c == '\\' ? '/' : c;
    }
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Cuts at a character boundary so a multi-byte character is never split.
std::string_view cutUtf8(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes)
        return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    return text.substr(0, bytes);
}

}  // namespace

// Example: country "7", city "495" and number "1234567" give "+7 495 1234567"; without the country
// this gives "495 1234567", and with neither code only the number.
std::string dialText(const PhoneEntry& entry) {
    std::string country = orNoData(entry[CountryCode]);
    std::string city = orNoData(entry[CityCode]);
    std::string number = orNoData(entry[Number]);
    if (country != kNoData) {
        std::string text = "+" + country;
        if (city != kNoData)
            text += " " + city;
        return text + " " + number;
    }
    return city != kNoData ? city + " " + number : number;
}

std::string dialPayload(const PhoneEntry& entry) {
    std::string payload;
    // There are five fields, each followed by a backslash: name, position and organisation
    // (kNoData when empty), the speed as stored, then the dial text.
    for (EntryField f : {Name, Position, Organisation})
        payload += payloadField(orNoData(entry[f])) + "\\";
    payload += payloadField(entry[Speed]) + "\\";
    payload += payloadField(dialText(entry)) + "\\";
    return payload;
}

std::optional<AddItem> parseAddItem(std::string_view command, bool english) {
    constexpr std::string_view kVerb = "AddItem";
    if (command.substr(0, kVerb.size()) != kVerb)
        return std::nullopt;
    // The verb and one separator take eight bytes. For example, "AddItem 123 (Smith)" yields
    // number "123" and, in the English form, name "Smith"; without "(" or when not English, all
    // the text is the number.
    command = cutUtf8(command, kMaxAddItemBytes);
    std::string text =
        fittedText(command.size() > 8 ? command.substr(8) : std::string_view(), kMaxAddItemBytes);
    AddItem item;
    std::string_view view = text;
    std::size_t open = view.find('(');
    if (english && open != std::string_view::npos) {
        std::string_view rest = view.substr(open + 1);
        item.number = fittedText(trimmed(view.substr(0, open)), kEntryFields[Number].width);
        item.name = fittedText(rest.substr(0, rest.find(')')), kEntryFields[Name].width);
    } else {
        item.number = fittedText(view, kEntryFields[Number].width);
    }
    return item;
}

}  // namespace pelmar::phonebook
