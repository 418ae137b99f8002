// The session journal's record (476 bytes in "Sesjrn.dat"): where each field lies, and the
// record turned into text and back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar::records::journal {

struct FieldSpan {
    std::size_t offset;
    std::size_t width;
};

inline constexpr std::size_t kRecordSize = 476;
inline constexpr FieldSpan kPath{0, 255};
inline constexpr FieldSpan kFileName{255, 30};
inline constexpr FieldSpan kDate{285, 15};
inline constexpr FieldSpan kTime{300, 15};
inline constexpr FieldSpan kPages{315, 10};
inline constexpr FieldSpan kResolution{325, 20};
inline constexpr FieldSpan kResult{345, 30};
inline constexpr FieldSpan kRemoteParty{375, 30};
inline constexpr FieldSpan kNote{405, 70};
inline constexpr FieldSpan kKind{475, 1};

// Kind digits.
inline constexpr char kNewIncoming = '3';
inline constexpr char kSeenIncoming = '1';
inline constexpr char kNewOutgoing = '4';
inline constexpr char kSeenOutgoing = '2';

// Groups for the index files: group g holds the digits g and g + 2.
inline constexpr char kIncomingGroup = '1';
inline constexpr char kOutgoingGroup = '2';
inline constexpr std::string_view kIncomingIndexFile = "jrn1.ind";
inline constexpr std::string_view kOutgoingIndexFile = "jrn2.ind";

inline constexpr std::string_view kForwardedNote = "Done";
inline constexpr std::string_view kMailParty = "Mail";

// A journal record's fields as UTF-8 text.
struct JournalEntry {
    std::string path;
    std::string fileName;
    std::string date;
    std::string time;
    std::string pages;
    std::string resolution;
    std::string result;
    std::string remoteParty;
    std::string note;
    char kind = '\0';
};

JournalEntry readJournalRecord(std::string_view record);

// What a record points at, told by the last three characters of its file name.
enum class ItemType { Fax, Voice, Mail };
ItemType itemTypeOf(std::string_view fileName);

// The moment of a record, its date read in the form it was written in; nothing when the date
// or the time cannot be read.
std::optional<LocalDateTime> journalMoment(std::string_view record);

// The index file of a group ('1' incoming, '2' outgoing) in the work folder.
std::filesystem::path groupIndexPath(const std::filesystem::path& dataFolder, char group);

// Whether the delivery server has already forwarded the record.
bool isForwarded(std::string_view record);

}  // namespace pelmar::records::journal
