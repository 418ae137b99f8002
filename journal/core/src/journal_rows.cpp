/*
 * Loads one log group's records from the record store into one flat byte buffer, each record
 * exactly rj::kRecordSize bytes, with their record numbers kept in numbers_. load must run first.
 * Every row accessor then slices that buffer at row * kRecordSize, so a row index is a position in
 * numbers_ and in records_ at once. Cells and paths are decoded from CP1251 to UTF-8 only when
 * asked for. Loading a readable journal also writes a group index file holding the same record
 * numbers.
 */
#include "pelmar/journal/journal_rows.h"

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/records/journal_marks.h"
#include "pelmar/records/record_bytes.h"

namespace pelmar::journal {

namespace rj = records::journal;

namespace {

// The record kind passed to openDB, fileOf, record and closeDB for the journal.
constexpr int kJournalKind = 3;

constexpr rj::FieldSpan kColumns[] = {rj::kFileName,   rj::kDate,   rj::kTime,        rj::kPages,
                                      rj::kResolution, rj::kResult, rj::kRemoteParty, rj::kNote};

}  // namespace

// A stored period is accepted only if it appears in kPeriods; any other value, such as an unknown
// or corrupted setting, becomes 0.
int periodFromSetting(int stored) {
    for (int period : kPeriods)
        if (stored == period)
            return period;
    return 0;
}

LoadState JournalRows::load(records::RecordStore& store, char group, int days) {
    records_.clear();
    records_.shrink_to_fit();
    numbers_.clear();
    LoadState state = LoadState::Listed;
    if (store.openDB(kJournalKind, 0) == 0) {
        // Nothing loaded: tell an empty journal from a missing or damaged one.
        std::optional<records::RecordFile> file = store.fileOf(kJournalKind);
        records::FileOutcome outcome =
            file ? file->load().result.outcome : records::FileOutcome::Missing;
        // Any other outcome, including an empty but readable journal, leaves the state Listed.
        if (outcome == records::FileOutcome::Missing)
            state = LoadState::Missing;
        else if (outcome == records::FileOutcome::Damaged)
            state = LoadState::Damaged;
    }
    // logIndex is asked even when the journal could not be opened, and the rows come from whatever
    // it returns.
    numbers_ = store.logIndex(group, days);
    records_.reserve(numbers_.size() * rj::kRecordSize);
    // A number with no record still gets a zero-filled slot, so records_ stays count() *
    // kRecordSize bytes and row offsets line up with numbers_.
    for (std::uint32_t number : numbers_)
        records_ += store.record(kJournalKind, number).value_or(std::string(rj::kRecordSize, '\0'));
    // Four little-endian bytes per number: three records give a 12-byte file, written with mode
    // 0600 (owner read and write). Only a Listed load writes it, so a missing or damaged journal
    // leaves any earlier index file as it was.
    if (state == LoadState::Listed) {
        // The index file for other programs, from the numbers already found.
        std::string words(numbers_.size() * 4, '\0');
        for (std::size_t i = 0; i < numbers_.size(); ++i)
            records::writeLittleEndian32(words.data() + 4 * i, numbers_[i]);
        replaceFileContent(rj::groupIndexPath(store.dataFolder(), group), words, 0600);
    }
    store.closeDB(kJournalKind);
    return state;
}

std::string_view JournalRows::record(std::uint32_t row) const {
    // row must be below count(): std::string_view::substr throws std::out_of_range when the start
    // passes the end.
    return std::string_view(records_).substr(std::size_t{row} * rj::kRecordSize, rj::kRecordSize);
}

rj::JournalEntry JournalRows::entry(std::uint32_t row) const {
    return rj::readJournalRecord(record(row));
}

std::string JournalRows::cell(std::uint32_t row, int column) const {
    // Columns follow kColumns, so an index outside 0..7 gives an empty cell instead of reading
    // past the table.
    if (column < 0 || column >= static_cast<int>(std::size(kColumns)))
        return {};
    const rj::FieldSpan& field = kColumns[column];
    return cp1251ToUtf8(records::fieldText(record(row), field.offset, field.width));
}

char JournalRows::kind(std::uint32_t row) const {
    return record(row)[rj::kKind.offset];
}

bool JournalRows::isNew(std::uint32_t row) const {
    // Only the incoming new mark counts here, and this is what gives a row the model's bold face.
    return kind(row) == rj::kNewIncoming;
}

std::string JournalRows::path(std::uint32_t row) const {
    return cp1251ToUtf8(records::fieldText(record(row), rj::kPath.offset, rj::kPath.width));
}

void JournalRows::replaceRecord(std::uint32_t row, std::string_view record) {
    // Rows out of range and records shorter than kRecordSize are ignored. Longer ones are cut to
    // kRecordSize, so the buffer layout never shifts.
    if (row < count() && record.size() >= rj::kRecordSize)
        records_.replace(std::size_t{row} * rj::kRecordSize, rj::kRecordSize,
                         record.substr(0, rj::kRecordSize));
}

std::optional<std::uint32_t> JournalRows::findEvent(std::string_view wanted,
                                                    std::uint32_t hint) const {
    // The hint row is tried first, then the whole list from row 0, so after the hint the first
    // matching row wins.
    if (hint < count() && rj::sameEvent(record(hint), wanted))
        return hint;
    for (std::uint32_t row = 0; row < count(); ++row)
        if (rj::sameEvent(record(row), wanted))
            return row;
    return std::nullopt;
}

}  // namespace pelmar::journal
