// Moving contacts to and from address books: vCard (3.0 and 4.0 written and read; 2.1 read,
// with CHARSET and QUOTED-PRINTABLE) and CSV in UTF-8 with a header line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pelmar/phonebook/phone_entry.h"

namespace pelmar::phonebook {

struct ImportedContacts {
    std::vector<PhoneEntry> entries;
    // What was passed over and why ("Smith: no fax number"), one line each.
    std::vector<std::string> skipped;
};

// Splits a fax number as dialled ("+7 495 123-45-67") into country code, city code and number
// by the longest country + city code prefix among `codes`; a number without "+" stays whole.
void splitFaxNumber(std::string_view dialled, const std::vector<CodeEntry>& codes,
                    PhoneEntry& entry);

// Reads the cards or rows into entries. Contacts without a name or a fax number, duplicates
// (same name and number as an entry of `existing` or read before) and contacts whose fields do
// not fit are skipped and listed, never cut.
ImportedContacts importVCards(std::string_view text, const std::vector<CodeEntry>& codes,
                              const std::vector<PhoneEntry>& existing);
ImportedContacts importCsv(std::string_view text, const std::vector<CodeEntry>& codes,
                           const std::vector<PhoneEntry>& existing);

// vCard 3.0 or 4.0: FN, N, TITLE, ORG, TEL;TYPE=fax,work, CATEGORIES (the section name) and
// X-PELMAR-MAXSPEED.
std::string exportVCards(const std::vector<PhoneEntry>& entries, std::string_view section,
                         int version = 3);
// CSV with the header "Name,Position,Company,St. code,City code,Phone/Fax,Speed".
std::string exportCsv(const std::vector<PhoneEntry>& entries);

}  // namespace pelmar::phonebook
