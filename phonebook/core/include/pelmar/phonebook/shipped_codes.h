// The dialling codes shipped with the suite: two tab-separated UTF-8 tables ("name, country
// code, city code" per line) from which "CodesE.dat" and "CodesR.dat" are made.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/platform/status.h"

namespace pelmar::phonebook {

inline constexpr std::string_view kInternationalCodesTable = "codes-international.tsv";
inline constexpr std::string_view kRussiaCodesTable = "codes-russia.tsv";

// The rows of a table that fit a codes entry with digit-only codes; lines starting with "#"
// and lines that do not fit are passed over.
std::vector<CodeEntry> parseCodesTable(std::string_view text);

// Writes the codes list of `kind` (2: Russia, 4: international) from the shipped table in
// `shippedFolder`. Without `replace`, only a missing list file is written: the user's list
// is never overwritten. A missing table leaves the list as it is (empty lists are valid).
Status installShippedCodes(const std::filesystem::path& installFolder,
                           const std::filesystem::path& shippedFolder, int kind, bool replace);

// The codes of both lists of an installation, for splitting imported numbers: the
// international list as it is, the Russian one under country code 7.
std::vector<CodeEntry> installedCodes(const std::filesystem::path& installFolder);

}  // namespace pelmar::phonebook
