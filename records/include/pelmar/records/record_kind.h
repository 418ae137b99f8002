// The kinds of record file the suite keeps, their sizes, file names and sort keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace pelmar::records {

enum class RecordKind : int {
    PhoneBook = 1,
    CodesRussian = 2,
    Journal = 3,
    CodesEnglish = 4,
    Tasks = 5,
    ServerList = 6,
};

// Bytes of the header in front of the records: "RCDB" and the 32-bit little-endian count.
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::string_view kMagic = "RCDB";

// The kind a caller's number names; nothing for a number that is no kind.
std::optional<RecordKind> recordKindOf(int number);

std::size_t recordSize(RecordKind kind);

// Whether loads of the kind are sorted and write an index file (phone book, codes).
bool isSortedKind(RecordKind kind);

// Offsets where comparison starts for the sort keys 1.. of a sorted kind.
std::span<const std::size_t> sortKeyOffsets(RecordKind kind);

// The data file of a kind; the phone book's file depends on the section number.
std::filesystem::path dataFilePath(const std::filesystem::path& dataFolder, RecordKind kind,
                                   int section);
// The index file a sorted load writes, in the work folder.
std::filesystem::path indexFilePath(const std::filesystem::path& dataFolder, RecordKind kind,
                                    int section);

}  // namespace pelmar::records
