/*
 * Reads and rewrites the sections file, a text file of "<number> <name>" lines with numbers from 1
 * to kMaxSection and names in Windows-1251. parseLine and forEachLine turn the bytes into a
 * SectionNames table indexed by section number, with each name converted to UTF-8; the table's
 * methods then report which sections have a name. loadSections creates an empty file when none
 * exists. storeSectionName rewrites the file under an exclusive lock, replacing or removing one
 * section's line.
 */
#include "pelmar/phonebook/sections.h"

#include <charconv>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::phonebook {

namespace fs = std::filesystem;

namespace {

// The sections file is created and rewritten readable and writable by its owner only.
constexpr mode_t kFileMode = 0600;

// One parsed line; name points into the caller's bytes and is valid only as long as they are.
struct Line {
    int number = 0;
    std::string_view name;  // Windows-1251
};

std::optional<Line> parseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // Only the first blank splits the line, so a name may itself contain blanks: "12 Sales east"
    // gives 12 and "Sales east", and "12" alone gives an empty name.
    std::size_t blank = line.find(' ');
    std::string_view digits = line.substr(0, blank);
    int number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must be the whole text before the blank, so "12a x" and a line starting with a
    // blank are rejected.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // A number that parses but falls outside 1..kMaxSection, such as "-3" or "0", is rejected as
    // well.
    if (number < 1 || number > kMaxSection)
        return std::nullopt;
    return Line{number,
                blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1)};
}

template <typename Visit>
void forEachLine(std::string_view bytes, Visit visit) {
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        visit(bytes.substr(0, end));
        // A final line without '\n' is still visited; a trailing '\n' does not produce an extra
        // empty line.
        if (end == std::string_view::npos)
            break;
        bytes.remove_prefix(end + 1);
    }
}

}  // namespace

bool SectionNames::exists(int section) const {
    // names is indexed directly by section number, and a section counts as existing only when its
    // name is not empty.
    return section >= 1 && section <= kMaxSection && !names[section].empty();
}

std::optional<int> SectionNames::lowestFree() const {
    for (int n = 1; n <= kMaxSection; ++n)
        if (names[n].empty())
            return n;
    return std::nullopt;
}

// Gives 0 for numbers below 1 and for sections without a name. Numbers above kMaxSection are first
// lowered to kMaxSection, so they fall back to the top section when it has a name.
int SectionNames::validated(int section) const {
    if (section < 1)
        return 0;
    if (section > kMaxSection)
        section = kMaxSection;
    return exists(section) ? section : 0;
}

int SectionNames::nearestBelow(int section) const {
    // Gives the highest named section below section, or 0 when there is none.
    for (int n = section - 1; n >= 1; --n)
        if (exists(n))
            return n;
    return 0;
}

SectionNames parseSections(std::string_view bytes) {
    SectionNames sections;
    forEachLine(bytes, [&](std::string_view text) {
        // Lines that fail to parse are skipped, and a later line for the same number overrides an
        // earlier one.
        if (std::optional<Line> line = parseLine(text))
            sections.names[line->number] = cp1251ToUtf8(line->name);
    });
    return sections;
}

std::string sectionFileName(int section) {
    // Section 0 uses the main phone book file; any other section n uses "Phref<n>.dat", for
    // example 3 gives "Phref3.dat".
    return section == 0 ? std::string(names::kPhoneBookFile)
                        : "Phref" + std::to_string(section) + ".dat";
}

SectionNames loadSections(const fs::path& folder, Status* status) {
    fs::path path = folder / names::kSectionsFile;
    std::string error;
    bool missing = false;
    std::optional<std::string> bytes = readWholeFile(path, &error, &missing);
    if (!bytes) {
        // A missing file is created empty and counts as success; any other read error is reported.
        // Both cases return an empty table.
        Status outcome = missing ? replaceFileContent(path, {}, kFileMode) : Status::failure(error);
        if (status)
            *status = outcome;
        return {};
    }
    if (status)
        *status = Status::success();
    return parseSections(*bytes);
}

Status storeSectionName(const fs::path& folder, int section, std::string_view utf8) {
    if (section < 1 || section > kMaxSection)
        return Status::failure("no section " + std::to_string(section));
    std::optional<std::string> name = utf8ToCp1251(utf8);
    // A name with a CR or LF would break the one-line-per-section format, and one wider than
    // kSectionNameWidth would not fit.
    if (!name || name->size() > kSectionNameWidth ||
        name->find_first_of("\r\n") != std::string::npos)
        return Status::failure("the section name does not fit");
    fs::path path = folder / names::kSectionsFile;
    std::string error;
    // The lock stays held until this function returns, after replaceFileContent has run, so two
    // writers cannot interleave their read and rewrite.
    std::optional<ExclusiveFileLock> lock = ExclusiveFileLock::acquire(path, kFileMode, &error);
    if (!lock)
        return Status::failure(error);
    // The old content is read through the locked descriptor rather than reopened by path.
    std::optional<std::string> old = readWholeDescriptor(lock->fd(), &error);
    if (!old)
        return Status::failure(error);
    std::string content;
    forEachLine(*old, [&](std::string_view text) {
        std::optional<Line> line = parseLine(text);
        // Every line for this section is dropped. Lines that fail to parse are kept as they are,
        // apart from line-ending normalisation.
        if (line && line->number == section)
            return;
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        // Kept lines end in CRLF whatever their original ending was, and empty lines are dropped.
        if (!text.empty())
            content.append(text).append("\r\n");
    });
    // An empty name removes the section, because its old line is already dropped and no new line
    // is added.
    if (!name->empty())
        content += std::to_string(section) + " " + *name + "\r\n";
    return replaceFileContent(path, content, kFileMode);
}

}  // namespace pelmar::phonebook
