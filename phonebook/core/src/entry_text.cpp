/*
 * Converts phone-book text between UTF-8 and Windows-1251 record fields of fixed byte width. It
 * checks whether text fits a field, cuts text to fit, and reads or writes one field of a record.
 */
#include "pelmar/phonebook/entry_text.h"

#include "pelmar/platform/codepage.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::phonebook {

namespace {

// The length of the UTF-8 character starting with this byte (1 for a stray byte).
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

FieldFit fieldFit(std::string_view utf8, std::size_t width) {
    std::optional<std::string> bytes = utf8ToCp1251(utf8);
    if (!bytes)
        return FieldFit::NotInCodePage;
    return bytes->size() <= width ? FieldFit::Fits : FieldFit::TooLong;
}

bool isDigitsOnly(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Each kept character takes one Windows-1251 byte, so the width counts characters. Control
// characters and characters outside the code page are dropped, and copying stops at the first
// character that would exceed the width; "Аб\tв" with width 2 gives "Аб".
std::string fittedText(std::string_view utf8, std::size_t width) {
    std::string out;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = utf8Length(static_cast<unsigned char>(utf8[i]));
        std::string_view one = utf8.substr(i, n);
        i += n;
        if (one.size() == 1 && (static_cast<unsigned char>(one[0]) < 0x20 || one[0] == 0x7F))
            continue;
        if (!utf8ToCp1251(one))
            continue;
        if (bytes + 1 > width)
            break;
        out += one;
        ++bytes;
    }
    return out;
}

std::string fieldAsUtf8(std::string_view record, std::size_t offset, std::size_t width) {
    return cp1251ToUtf8(records::fieldText(record, offset, width));
}

bool putField(std::string& record, std::size_t offset, std::size_t width, std::string_view utf8) {
    std::optional<std::string> bytes = utf8ToCp1251(utf8);
    // A failed conversion, text longer than the width or a record too short for the field returns
    // false and leaves the record unchanged.
    if (!bytes || bytes->size() > width || record.size() < offset + width)
        return false;
    records::setField(record, offset, width, *bytes);
    return true;
}

}  // namespace pelmar::phonebook
