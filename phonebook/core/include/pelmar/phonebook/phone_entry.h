// A phone book entry (record kind 1, 301 bytes of Windows-1251 fields) and a dialling-codes
// entry (kinds 2 and 4, 104 bytes), in the UTF-8 the windows show.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::phonebook {

inline constexpr int kPhoneBookKind = 1;
inline constexpr int kCodesRussiaKind = 2;
inline constexpr int kCodesInternationalKind = 4;
inline constexpr std::size_t kEntrySize = 301;
inline constexpr std::size_t kOldEntrySize = 294;
inline constexpr std::size_t kCodeEntrySize = 104;

struct FieldSpan {
    std::size_t offset;
    std::size_t width;
};

// The six shown fields in grid (and sort key) order, then the speed.
enum EntryField { Name, Position, Organisation, CountryCode, CityCode, Number, Speed };
inline constexpr std::array<FieldSpan, 7> kEntryFields = {
    {{0, 80}, {80, 80}, {160, 80}, {240, 12}, {252, 12}, {264, 30}, {294, 7}}};

// City (name), city code, country code: file order; the grid shows the country code first.
enum CodeField { City, CodeCity, CodeCountry };
inline constexpr std::array<FieldSpan, 3> kCodeFields = {{{0, 80}, {80, 12}, {92, 12}}};

// The speeds an entry may name, in the order of the entry window's list.
inline constexpr std::array<std::string_view, 7> kSpeeds = {"Auto", "14400", "12000", "9600",
                                                            "7200", "4800",  "2400"};

struct PhoneEntry {
    std::array<std::string, 7> fields;  // by EntryField
    std::string& operator[](EntryField f) { return fields[f]; }
    const std::string& operator[](EntryField f) const { return fields[f]; }
    bool operator==(const PhoneEntry&) const = default;
};

struct CodeEntry {
    std::string city, cityCode, countryCode;
    bool operator==(const CodeEntry&) const = default;
};

PhoneEntry decodeEntry(std::string_view record);
// The 301 bytes; nothing when a field does not fit or holds a character Windows-1251 lacks.
std::optional<std::string> encodeEntry(const PhoneEntry& entry);

CodeEntry decodeCodeEntry(std::string_view record);
std::optional<std::string> encodeCodeEntry(const CodeEntry& entry);

}  // namespace pelmar::phonebook
