// The period's new items from the journal, and the safe deletion of a voice message.
#include "pelmar/engine/voice_messages.h"

#include <system_error>

#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::engine {
namespace {

namespace journal = records::journal;
// The journal's record kind as the int that RecordStore calls take.
constexpr int kJournal = static_cast<int>(records::RecordKind::Journal);

}  // namespace

// A record shorter than the journal size, one whose kind byte is not kNewIncoming, or one whose
// moment does not parse is not new. The period start itself counts as inside the period.
bool isNewItem(std::string_view record, const LocalDateTime& periodStart) {
    if (record.size() < journal::kRecordSize) return false;
    if (record[journal::kKind.offset] != journal::kNewIncoming) return false;
    const auto moment = journal::journalMoment(record);
    return moment && *moment >= periodStart;
}

MessageOps::MessageOps(records::RecordStore& store, std::filesystem::path inBox,
                       LocalDateTime periodStart)
    : store_(store), inBox_(std::move(inBox)), periodStart_(periodStart) {}

// Both lists are cleared first, so a failed load leaves them empty. A missing journal is a success
// with nothing new.
bool MessageOps::load() {
    messages_.clear();
    faxes_.clear();
    const auto file = store_.fileOf(kJournal);
    if (!file) return false;
    const records::LoadedRecords loaded = file->load();
    if (loaded.result.outcome == records::FileOutcome::Missing) return true;  // nothing yet
    if (!loaded.result.ok()) return false;
    // Records are fixed-size slices in file order. Each item keeps its index and a copy of its
    // bytes, so removeRecords can report Mismatch if the record has changed since.
    for (std::uint32_t number = 0; number < loaded.result.count; ++number) {
        std::string record = loaded.records.substr(number * journal::kRecordSize,
                                                   journal::kRecordSize);
        if (!isNewItem(record, periodStart_)) continue;
        const journal::JournalEntry entry = journal::readJournalRecord(record);
        switch (journal::itemTypeOf(entry.fileName)) {
            case journal::ItemType::Voice:
                messages_.push_back({number, std::move(record), entry.path});
                break;
            case journal::ItemType::Fax:
                faxes_.push_back({number, std::move(record), entry.path});
                break;
            // Mail items are neither voice messages nor faxes and are skipped.
            case journal::ItemType::Mail: break;
        }
    }
    return true;
}

// Both paths are resolved through links and dots first; if either fails to resolve, the file is
// treated as outside.
bool MessageOps::insideInBox(const std::filesystem::path& file) const {
    std::error_code error;
    const auto box = std::filesystem::weakly_canonical(inBox_, error);
    if (error) return false;
    const auto real = std::filesystem::weakly_canonical(file, error);
    if (error) return false;
    // Inside means below it: its parent chain reaches InBox, with no ".." left after the
    // links and dots were resolved.
    const auto relative = real.lexically_relative(box);
    // An empty result means no relative path exists, and "." means the file is InBox itself;
    // neither counts as inside.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

bool MessageOps::removeRecord(const NewItem& item) {
    return store_.removeRecords(kJournal, {{item.recordNumber, item.record}}).ok();
}

// n is 1-based, matching deleteMessage.
std::optional<std::filesystem::path> MessageOps::messageFile(int n) {
    if (n < 1 || n > voiceCount()) return std::nullopt;
    const NewItem& item = messages_[static_cast<size_t>(n - 1)];
    std::error_code error;
    if (std::filesystem::is_regular_file(item.file, error)) return item.file;
    // Only the journal record is removed here. messages_ is not reloaded, unlike in deleteMessage.
    removeRecord(item);  // its file is gone: the record points at nothing
    return std::nullopt;
}

DeleteOutcome MessageOps::deleteMessage(int n) {
    if (n < 1 || n > voiceCount()) return DeleteOutcome::noSuchMessage;
    // The journal record goes first. If that fails, the file is left alone and a Mismatch is
    // reported as recordChanged.
    const NewItem item = messages_[static_cast<size_t>(n - 1)];
    const records::FileResult removed =
        store_.removeRecords(kJournal, {{item.recordNumber, item.record}});
    if (!removed.ok())
        return removed.outcome == records::FileOutcome::Mismatch ? DeleteOutcome::recordChanged
                                                                 : DeleteOutcome::journalFailed;
    // The record names the file; only one inside InBox is ours to delete (a journal path can
    // point anywhere, mail attachments included).
    if (insideInBox(item.file)) {
        std::error_code error;
        // A failure to remove the file is ignored, and the outcome is still deleted.
        std::filesystem::remove(item.file, error);
    }
    // Reloads so the 1-based numbers refer to the journal as it now stands; load's result is not
    // checked.
    load();
    return DeleteOutcome::deleted;
}

}  // namespace pelmar::engine
