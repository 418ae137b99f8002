/*
 * Converts phone book entries and dialling code entries between fixed-width byte records and UTF-8
 * text fields. Each field's place in a record comes from the kEntryFields or kCodeFields table as
 * an offset and a width; fieldAsUtf8 reads a field and putField writes one. Encoding starts from a
 * record of zero bytes, so bytes no field writes stay zero. It returns no record as soon as one
 * field fails to fit.
 */
#include "pelmar/phonebook/phone_entry.h"

#include "pelmar/phonebook/entry_text.h"

namespace pelmar::phonebook {

PhoneEntry decodeEntry(std::string_view record) {
    PhoneEntry entry;
    for (std::size_t f = 0; f < kEntryFields.size(); ++f)
        entry.fields[f] = fieldAsUtf8(record, kEntryFields[f].offset, kEntryFields[f].width);
    return entry;
}

std::optional<std::string> encodeEntry(const PhoneEntry& entry) {
    std::string record(kEntrySize, '\0');
    for (std::size_t f = 0; f < kEntryFields.size(); ++f)
        if (!putField(record, kEntryFields[f].offset, kEntryFields[f].width, entry.fields[f]))
            return std::nullopt;
    return record;
}

CodeEntry decodeCodeEntry(std::string_view record) {
    return CodeEntry{
        fieldAsUtf8(record, kCodeFields[City].offset, kCodeFields[City].width),
        fieldAsUtf8(record, kCodeFields[CodeCity].offset, kCodeFields[CodeCity].width),
        fieldAsUtf8(record, kCodeFields[CodeCountry].offset, kCodeFields[CodeCountry].width)};
}

std::optional<std::string> encodeCodeEntry(const CodeEntry& entry) {
    std::string record(kCodeEntrySize, '\0');
    // The loop pairs texts[f] with kCodeFields[f], so this order has to follow the table's order
    // of fields: city, city code, country code, as decodeCodeEntry reads them.
    const std::string* texts[] = {&entry.city, &entry.cityCode, &entry.countryCode};
    for (std::size_t f = 0; f < kCodeFields.size(); ++f)
        if (!putField(record, kCodeFields[f].offset, kCodeFields[f].width, *texts[f]))
            return std::nullopt;
    return record;
}

}  // namespace pelmar::phonebook
