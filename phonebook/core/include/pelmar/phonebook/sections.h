// The phone book's sections: "Main" (0, "Phref.dat") and up to 99 named ones, whose names
// "Sections.lst" keeps as Windows-1251 lines "<number> <name>" ending in CR LF.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/status.h"

namespace pelmar::phonebook {

inline constexpr int kMaxSection = 99;
inline constexpr std::size_t kSectionNameWidth = 80;

struct SectionNames {
    std::array<std::string, kMaxSection + 1> names;  // UTF-8; [0] unused, empty = no section

    bool exists(int section) const;
    // The lowest number 1..99 without a name; nothing when all are taken.
    std::optional<int> lowestFree() const;
    // Below 1 becomes 0, above 99 becomes 99, a number without a name becomes 0.
    int validated(int section) const;
    // The nearest lower-numbered section with a name, else 0.
    int nearestBelow(int section) const;
};

// Parses the file's bytes: empty lines and numbers outside 1..99 are ignored; of several
// lines with one number the last counts.
SectionNames parseSections(std::string_view bytes);

// Reads the file; a missing file is created empty. A file that cannot be read gives the
// names it could (none) and the reason.
SectionNames loadSections(const std::filesystem::path& folder, Status* status = nullptr);

// Sets (or, with an empty name, removes) the line of one section: under a lock, the file is
// read afresh, every line of that number dropped, the new line added, and the whole written
// to a temporary file renamed over the old. Lines of other sections written meanwhile by
// another program are kept.
Status storeSectionName(const std::filesystem::path& folder, int section, std::string_view utf8);

// "Phref.dat" for 0, "Phref<n>.dat" otherwise.
std::string sectionFileName(int section);

}  // namespace pelmar::phonebook
