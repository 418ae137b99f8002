/*
 * Maps the integer kind numbers 1 to 6 onto RecordKind and gives, for each kind, its fixed record
 * length in bytes, whether it is kept sorted, the byte offsets where its sort keys start, and
 * where its data and index files live. Only the phone book depends on the section number, which
 * picks among its files. The two code kinds share their key offsets and their index file.
 */
#include "pelmar/records/record_kind.h"

#include <array>
#include <string>

#include "pelmar/platform/data_paths.h"

namespace pelmar::records {

namespace {

// Byte offsets in a 301-byte phone book record where each selectable sort key starts; openDB's key
// 1 picks offset 0 and key 6 picks offset 264.
constexpr std::array<std::size_t, 6> kPhoneBookKeys = {0, 80, 160, 240, 252, 264};
constexpr std::array<std::size_t, 3> kCodesKeys = {0, 80, 92};

// "Phref.dat" for section 0, "Phref<n>.dat" for the others; the same stem for the index.
std::string phoneBookName(int section, std::string_view extension) {
    std::string name = "Phref";
    if (section != 0)
        name += std::to_string(section);
    name += extension;
    return name;
}

}  // namespace

std::optional<RecordKind> recordKindOf(int number) {
    // A number outside 1 to 6 gives no kind, so callers check the result before reaching a slot or
    // file; a number inside the range converts straight to the enumerator of that value.
    if (number < 1 || number > 6)
        return std::nullopt;
    return static_cast<RecordKind>(number);
}

std::size_t recordSize(RecordKind kind) {
    switch (kind) {
        case RecordKind::PhoneBook:
            return 301;
        case RecordKind::CodesRussian:
            return 104;
        case RecordKind::Journal:
            return 476;
        case RecordKind::CodesEnglish:
            return 104;
        case RecordKind::Tasks:
            return 574;
        case RecordKind::ServerList:
            return 162;
    }
    // Reached only for a value outside the enumeration, where 0 stands for no record length.
    return 0;
}

bool isSortedKind(RecordKind kind) {
    return kind == RecordKind::PhoneBook || kind == RecordKind::CodesRussian ||
           kind == RecordKind::CodesEnglish;
}

std::span<const std::size_t> sortKeyOffsets(RecordKind kind) {
    if (kind == RecordKind::PhoneBook)
        return kPhoneBookKeys;
    if (kind == RecordKind::CodesRussian || kind == RecordKind::CodesEnglish)
        return kCodesKeys;
    return {};
}

std::filesystem::path dataFilePath(const std::filesystem::path& dataFolder, RecordKind kind,
                                   int section) {
    switch (kind) {
        case RecordKind::PhoneBook:
            return dataFolder / phoneBookName(section, ".dat");
        case RecordKind::CodesRussian:
            return dataFolder / names::kCodesRussianFile;
        case RecordKind::Journal:
            return dataFolder / names::kJournalFile;
        case RecordKind::CodesEnglish:
            return dataFolder / names::kCodesEnglishFile;
        case RecordKind::Tasks:
            return dataFolder / names::kTaskListFile;
        case RecordKind::ServerList:
            return dataFolder / names::kServerListFile;
    }
    return {};
}

std::filesystem::path indexFilePath(const std::filesystem::path& dataFolder, RecordKind kind,
                                    int section) {
    std::filesystem::path work = dataFolder / names::kWorkFolder;
    if (kind == RecordKind::PhoneBook)
        return work / phoneBookName(section, ".ind");
    // Every kind except the phone book gets Codes.ind, so the Russian and English code lists write
    // the same index file.
    return work / "Codes.ind";
}

}  // namespace pelmar::records
