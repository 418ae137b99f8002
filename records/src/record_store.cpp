/*
 * Keeps an in-memory slot of loaded records for each record kind and sends every change to that
 * kind's data file, with one mutex guarding the slots, data folder, section, clock and last
 * message. openDB loads a kind into its slot, reorders sorted kinds by a chosen key and writes
 * their row-to-record index; record, retRec and recordNumberOfRow then read rows from that slot.
 * The write calls work on the file through RecordFile and leave the slots untouched, so loaded
 * rows change only when the kind is opened again. openLogNew fills the journal slot, which
 * logIndex, buildLogIndex and getGR read, and every failure leaves its text for lastMessage.
 */
#include "pelmar/records/record_store.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/sorted_view.h"
#include "pelmar/records/stored_moment.h"

namespace pelmar::records {

namespace fs = std::filesystem;

namespace {

// Last byte of a 476-byte journal record, holding its kind character; openLogNew compares it with
// '3', and logIndex and getGR compare it with the character they are given.
constexpr std::size_t kJournalKindOffset = 475;
// Owner read and write only, for the index files and the journal list.
constexpr mode_t kIndexFileMode = 0600;

// Packs each number as four little-endian bytes, so {1, 258} becomes 01 00 00 00 02 01 00 00.
std::string wordsOf(const std::vector<std::uint32_t>& numbers) {
    std::string words(numbers.size() * 4, '\0');
    for (std::size_t i = 0; i < numbers.size(); ++i)
        writeLittleEndian32(words.data() + 4 * i, numbers[i]);
    return words;
}

// Row n maps to record n, for kinds whose rows stay in file order.
std::vector<std::uint32_t> identity(std::uint32_t count) {
    std::vector<std::uint32_t> numbers(count);
    for (std::uint32_t i = 0; i < count; ++i)
        numbers[i] = i;
    return numbers;
}

}  // namespace

RecordStore::RecordStore(fs::path dataFolder, const Clock* clock)
    : dataFolder_(std::move(dataFolder)), clock_(clock) {}

void RecordStore::setDataFolder(fs::path folder) {
    std::lock_guard guard(mutex_);
    dataFolder_ = std::move(folder);
}

fs::path RecordStore::dataFolder() const {
    std::lock_guard guard(mutex_);
    return dataFolder_;
}

void RecordStore::setClock(const Clock* clock) {
    std::lock_guard guard(mutex_);
    clock_ = clock;
}

RecordStore::Slot* RecordStore::slotOf(RecordKind kind) {
    // Reuses the const lookup's switch; casting away const is sound here because this overload is
    // reached only through a non-const object.
    return const_cast<Slot*>(static_cast<const RecordStore*>(this)->slotOf(kind));
}

const RecordStore::Slot* RecordStore::slotOf(RecordKind kind) const {
    switch (kind) {
        case RecordKind::PhoneBook:
            return &phoneBook_;
        case RecordKind::CodesRussian:
        // Both code kinds share one slot, so opening one of them replaces whatever the other had
        // loaded.
        case RecordKind::CodesEnglish:
            return &codes_;
        case RecordKind::Journal:
            return &journal_;
        case RecordKind::Tasks:
            return &tasks_;
        case RecordKind::ServerList:
            return &serverList_;
    }
    // Reached only for a value outside the enumeration; callers pass kinds from recordKindOf and
    // dereference the result without checking.
    return nullptr;
}

// Caller must already hold mutex_. Gives nothing for an unknown kind or an empty data folder; for
// the phone book the path also follows the current section.
std::optional<RecordFile> RecordStore::fileOfLocked(int kind) const {
    std::optional<RecordKind> known = recordKindOf(kind);
    if (!known || dataFolder_.empty())
        return std::nullopt;
    return RecordFile(dataFilePath(dataFolder_, *known, section_), recordSize(*known));
}

std::optional<RecordFile> RecordStore::fileOf(int kind) const {
    std::lock_guard guard(mutex_);
    return fileOfLocked(kind);
}

FileResult RecordStore::refuse(const std::string& message) {
    lastMessage_ = message;
    return FileResult{FileOutcome::Refused, 0, message};
}

// Errors from creating the folder are ignored. A failed write only sets lastMessage_ and is not
// reported to the caller, so a load can succeed while its index file stays stale.
void RecordStore::writeIndexFile(const fs::path& path, std::string_view content) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    if (Status written = replaceFileContent(path, content, kIndexFileMode); !written)
        lastMessage_ = written.message();
}

// Returns the number of records loaded, and 0 both on failure and for an empty file; lastMessage
// tells the two apart.
std::uint32_t RecordStore::openDB(int kind, int key) {
    std::lock_guard guard(mutex_);
    std::optional<RecordKind> known = recordKindOf(kind);
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file) {
        lastMessage_ = "no data folder or unknown record kind";
        return 0;
    }
    Slot& slot = *slotOf(*known);
    // The slot is cleared before loading, so a failed open leaves the kind with no rows rather
    // than its old ones.
    slot = Slot{};
    LoadedRecords loaded = file->load();
    if (!loaded.result.ok()) {
        lastMessage_ = loaded.result.message;
        return 0;
    }
    slot.recordSize = recordSize(*known);
    slot.count = loaded.result.count;
    if (!isSortedKind(*known)) {
        slot.records = std::move(loaded.records);
        slot.recordNumbers = identity(slot.count);
        return slot.count;
    }
    std::span<const std::size_t> keys = sortKeyOffsets(*known);
    // Keys 1 up to the number of offsets pick that offset; anything else, such as 0, or 7 for the
    // phone book, falls back to the first key. Phone book key 4 sorts on offset 240.
    std::size_t keyIndex = key >= 1 && static_cast<std::size_t>(key) <= keys.size() ? key - 1 : 0;
    // recordNumbers[row] becomes the file position of the row-th record in key order.
    slot.recordNumbers = sortedOrder(loaded.records, slot.recordSize, keys[keyIndex]);
    slot.records.reserve(loaded.records.size());
    // Copies records in sorted order so that row r holds record recordNumbers[r]; for order {2, 0,
    // 1} with 104-byte records, bytes 208 to 311 come first.
    for (std::uint32_t number : slot.recordNumbers)
        slot.records.append(loaded.records, number * slot.recordSize, slot.recordSize);
    // The index lists the file record numbers in row order, four little-endian bytes each.
    writeIndexFile(indexFilePath(dataFolder_, *known, section_), wordsOf(slot.recordNumbers));
    return slot.count;
}

const RecordStore::Slot* RecordStore::slotHoldingRow(int kind, std::uint32_t row) const {
    std::optional<RecordKind> known = recordKindOf(kind);
    if (!known)
        return nullptr;
    const Slot* slot = slotOf(*known);
    // A closed or empty slot has count 0, so every row is refused.
    return row < slot->count ? slot : nullptr;
}

std::optional<std::string> RecordStore::record(int kind, std::uint32_t row) const {
    std::lock_guard guard(mutex_);
    const Slot* slot = slotHoldingRow(kind, row);
    if (!slot)
        return std::nullopt;
    // Rows follow the slot's order, which for sorted kinds is key order, not file order.
    return slot->records.substr(row * slot->recordSize, slot->recordSize);
}

bool RecordStore::retRec(int kind, std::uint32_t row, std::span<std::byte> buffer) const {
    std::optional<std::string> found = record(kind, row);
    // The buffer must hold the whole record; bytes past the record in a larger buffer are left as
    // they were.
    if (!found || buffer.size() < found->size())
        return false;
    std::memcpy(buffer.data(), found->data(), found->size());
    return true;
}

std::optional<std::uint32_t> RecordStore::recordNumberOfRow(int kind, std::uint32_t row) const {
    std::lock_guard guard(mutex_);
    const Slot* slot = slotHoldingRow(kind, row);
    if (!slot)
        return std::nullopt;
    // Gives the row's position in the file, which is the number the write calls take.
    return slot->recordNumbers[row];
}

std::uint32_t RecordStore::loadedCount(int kind) const {
    std::lock_guard guard(mutex_);
    std::optional<RecordKind> known = recordKindOf(kind);
    return known ? slotOf(*known)->count : 0;
}

FileResult RecordStore::addRec(int kind, std::string_view record) {
    std::lock_guard guard(mutex_);
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file)
        return refuse("no data folder or unknown record kind");
    FileResult result;
    // Tasks go into the file by moment: the predicate marks each existing task whose moment is
    // later than the new one's. Every other kind is appended at the end.
    if (recordKindOf(kind) == RecordKind::Tasks) {
        StoredMoment added = taskMoment(record);
        result = file->insertOrdered(
            record, [&](std::string_view existing) { return taskMoment(existing) > added; });
    } else {
        result = file->append(record);
    }
    if (!result.ok())
        lastMessage_ = result.message;
    return result;
}

namespace {

// Puts `added` among `records` (whole records of `size`): tasks by their moment, each after
// those of the same moment; other kinds at the end.
std::string mergedRecords(std::string_view records, std::vector<std::string_view> added,
                          std::size_t size, bool tasks) {
    std::string out;
    // Only the tasks branch relies on records already being in moment order; other kinds are
    // simply concatenated.
    out.reserve(records.size() + added.size() * size);
    if (!tasks) {
        out.append(records);
        // Each added record is cut to the kind's length, so any longer tail is dropped.
        for (std::string_view r : added)
            out.append(r.substr(0, size));
        return out;
    }
    // The stable sort keeps added tasks of equal moment in the order they were given.
    std::stable_sort(added.begin(), added.end(), [](std::string_view a, std::string_view b) {
        return taskMoment(a) < taskMoment(b);
    });
    std::size_t next = 0;
    for (std::size_t at = 0; at < records.size(); at += size) {
        std::string_view existing = records.substr(at, size);
        StoredMoment moment = taskMoment(existing);
        // The strict less-than puts an added task after existing ones of the same moment: existing
        // moments 5, 7 plus an added 7 give 5, existing 7, added 7.
        while (next < added.size() && taskMoment(added[next]) < moment)
            out.append(added[next++].substr(0, size));
        out.append(existing);
    }
    // Added tasks later than every existing one go at the end.
    for (; next < added.size(); ++next)
        out.append(added[next].substr(0, size));
    return out;
}

}  // namespace

FileResult RecordStore::addRecords(int kind, const std::vector<std::string>& records) {
    std::lock_guard guard(mutex_);
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file)
        return refuse("no data folder or unknown record kind");
    // The kind is known here, since fileOfLocked has already succeeded.
    std::size_t size = recordSize(*recordKindOf(kind));
    // Every record is checked before the file is touched, so one short record refuses the whole
    // batch.
    for (const std::string& r : records)
        if (r.size() < size)
            return refuse("a record shorter than its kind's");
    std::vector<std::string_view> added(records.begin(), records.end());
    bool tasks = recordKindOf(kind) == RecordKind::Tasks;
    // The callback receives the file's current content; its record count is not needed here.
    FileResult result = file->rewrite([&](std::string_view existing, std::uint32_t) {
        return std::optional<std::string>(mergedRecords(existing, added, size, tasks));
    });
    if (!result.ok())
        lastMessage_ = result.message;
    return result;
}

FileResult RecordStore::replaceRecord(int kind, std::uint32_t number, std::string_view old,
                                      std::string_view record) {
    std::lock_guard guard(mutex_);
    // The number only says where old is looked for first; the record replaced is the one whose
    // bytes equal old.
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file)
        return refuse("no data folder or unknown record kind");
    std::size_t size = recordSize(*recordKindOf(kind));
    if (record.size() < size || old.size() < size)
        return refuse("a record shorter than its kind's");
    old = old.substr(0, size);
    bool tasks = recordKindOf(kind) == RecordKind::Tasks;
    FileResult result = file->rewrite(
        [&](std::string_view existing, std::uint32_t count) -> std::optional<std::string> {
            auto at = [&](std::uint32_t n) { return static_cast<std::size_t>(n) * size; };
            std::optional<std::uint32_t> found;
            // When the record at number no longer matches old, for example because earlier records
            // were removed, the scan from record 0 finds its first equal copy elsewhere.
            if (number < count && existing.substr(at(number), size) == old)
                found = number;
            for (std::uint32_t n = 0; !found && n < count; ++n)
                if (existing.substr(at(n), size) == old)
                    found = n;
            // When no record equals old, the callback returns no content.
            if (!found)
                return std::nullopt;
            // Other kinds keep the replaced record in its place.
            if (!tasks) {
                std::string out(existing);
                out.replace(at(*found), size, record.substr(0, size));
                return out;
            }
            // A task is taken out and merged back, so a changed moment moves it to its new place,
            // after the tasks that share that moment.
            std::string rest(existing.substr(0, at(*found)));
            rest.append(existing.substr(at(*found) + size));
            return mergedRecords(rest, {record}, size, true);
        });
    if (!result.ok())
        lastMessage_ = result.message;
    return result;
}

FileResult RecordStore::modRec(int kind, int mode, std::uint32_t number, std::string_view record,
                               std::optional<std::string_view> expected) {
    std::lock_guard guard(mutex_);
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file)
        return refuse("no data folder or unknown record kind");
    FileResult result;
    // Only deleting, and overwriting kinds other than tasks, are done here; every other mode, and
    // an overwrite of a task, is refused. Task changes go through replaceRecord, which keeps the
    // moment order.
    if (mode == kModeDelete)
        result = file->remove(number, expected);
    else if (mode == kModeOverwrite && recordKindOf(kind) != RecordKind::Tasks)
        result = file->overwrite(number, record, expected);
    else
        return refuse("mode " + std::to_string(mode) + " changes nothing");
    if (!result.ok())
        lastMessage_ = result.message;
    return result;
}

FileResult RecordStore::removeRecords(int kind, const std::vector<RecordFile::RecordRef>& records) {
    std::lock_guard guard(mutex_);
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file)
        return refuse("no data folder or unknown record kind");
    // The records to remove are handed to RecordFile as they are, with no local checks.
    FileResult result = file->removeMany(records);
    if (!result.ok())
        lastMessage_ = result.message;
    return result;
}

FileResult RecordStore::createDB(int kind) {
    std::lock_guard guard(mutex_);
    std::optional<RecordFile> file = fileOfLocked(kind);
    if (!file)
        return refuse("no data folder or unknown record kind");
    // Works on the file only; the kind's slot keeps whatever it had loaded.
    FileResult result = file->create();
    if (!result.ok())
        lastMessage_ = result.message;
    return result;
}

// Unknown kinds are ignored. Closing either code kind empties the slot the two share.
void RecordStore::closeDB(int kind) {
    std::lock_guard guard(mutex_);
    if (std::optional<RecordKind> known = recordKindOf(kind))
        *slotOf(*known) = Slot{};
}

// Only stores the section. Phone book paths use it from the next call on, and rows already loaded
// are not reloaded.
void RecordStore::getSectionNum(int section) {
    std::lock_guard guard(mutex_);
    section_ = section;
}

int RecordStore::sectionNumber() const {
    std::lock_guard guard(mutex_);
    return section_;
}

// Counts over whatever the journal slot holds: every journal record after openDB, and only kind
// '3' records after openLogNew.
std::uint32_t RecordStore::getGR(char kindByte) const {
    std::lock_guard guard(mutex_);
    std::uint32_t matching = 0;
    for (std::uint32_t row = 0; row < journal_.count; ++row)
        if (journal_.records[row * journal_.recordSize + kJournalKindOffset] == kindByte)
            ++matching;
    return matching;
}

// Returns how many kind '3' journal records were kept, and 0 on failure, when lastMessage says
// why.
std::uint32_t RecordStore::openLogNew() {
    std::lock_guard guard(mutex_);
    std::optional<RecordFile> file = fileOfLocked(static_cast<int>(RecordKind::Journal));
    // The slot is cleared before any check, so every failure leaves the journal with no rows.
    journal_ = Slot{};
    if (!file) {
        lastMessage_ = "no data folder";
        return 0;
    }
    LoadedRecords loaded = file->load();
    if (!loaded.result.ok()) {
        lastMessage_ = loaded.result.message;
        return 0;
    }
    journal_.recordSize = recordSize(RecordKind::Journal);
    std::string list;
    // Rows keep file order, and recordNumbers holds each kept row's file position.
    for (std::uint32_t number = 0; number < loaded.result.count; ++number) {
        std::string_view record = std::string_view(loaded.records)
                                      .substr(number * journal_.recordSize, journal_.recordSize);
        if (record[kJournalKindOffset] != '3')
            continue;
        journal_.records.append(record);
        journal_.recordNumbers.push_back(number);
        // The list is decimal text with CRLF endings, for example "0\r\n5\r\n" when records 0 and
        // 5 are kept.
        list += std::to_string(number) + "\r\n";
    }
    journal_.count = static_cast<std::uint32_t>(journal_.recordNumbers.size());
    // Written afresh: a list left from an earlier run would name other records.
    writeIndexFile(dataFolder_ / names::kWorkFolder / kNewItemListFile, list);
    return journal_.count;
}

// Returns file record numbers in row order, with no file written.
std::vector<std::uint32_t> RecordStore::logIndex(char group, int days) const {
    std::lock_guard guard(mutex_);
    std::vector<std::uint32_t> listed;
    if (journal_.count == 0)
        return listed;
    // Without a clock set, the process clock is used.
    const Clock& clock = clock_ ? *clock_ : processClock();
    LocalDateTime now = clock.localNow();
    // With days 7 and today's day number D, the limit is D minus 7: a record dated D minus 7 is
    // dropped, and one dated D minus 6 is kept.
    long long limit = dayNumber(CalendarDate{now.year, now.month, now.day}) - days;
    for (std::uint32_t row = 0; row < journal_.count; ++row) {
        std::string_view record = std::string_view(journal_.records)
                                      .substr(row * journal_.recordSize, journal_.recordSize);
        char kind = record[kJournalKindOffset];
        // Group '1' also takes kind '3', because the group character plus 2 is matched as well.
        if (kind != group && kind != group + 2)
            continue;
        if (days > 0) {
            std::optional<long long> day = journalDay(record);
            // Records with no readable day, and every record when days is 0 or less, pass the date
            // filter.
            if (day && *day <= limit)
                continue;
        }
        listed.push_back(journal_.recordNumbers[row]);
    }
    return listed;
}

std::uint32_t RecordStore::buildLogIndex(char group, int days, const fs::path& indexFile) {
    // logIndex takes mutex_ itself, so it runs before the lock is taken here.
    std::vector<std::uint32_t> listed = logIndex(group, days);
    std::lock_guard guard(mutex_);
    if (journal_.count == 0)
        return 0;
    // A journal holding rows but no matching ones still writes an empty file. The folder is not
    // created first, unlike writeIndexFile.
    if (Status written = replaceFileContent(indexFile, wordsOf(listed), kIndexFileMode); !written) {
        lastMessage_ = written.message();
        return 0;
    }
    return static_cast<std::uint32_t>(listed.size());
}

std::string RecordStore::lastMessage() const {
    std::lock_guard guard(mutex_);
    return lastMessage_;
}

}  // namespace pelmar::records
