// The record store of one process: where the record files lie, the sets loaded from them
// (one slot per list), their sorted views and index files, and the writes, which go straight
// to the files and never touch a loaded set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/platform/clock.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::records {

// ModRec modes.
inline constexpr int kModeOverwrite = 1;
inline constexpr int kModeDelete = 2;

// Name of the new-item list in the work folder.
inline constexpr std::string_view kNewItemListFile = "~newjrn.ind";

class RecordStore {
  public:
    // An empty data folder makes every operation refuse. The clock (for "today") defaults to
    // the process clock.
    explicit RecordStore(std::filesystem::path dataFolder = {}, const Clock* clock = nullptr);

    void setDataFolder(std::filesystem::path folder);
    std::filesystem::path dataFolder() const;
    void setClock(const Clock* clock);

    // Loads a kind's file into its slot; sorted kinds are sorted on key 1.. (another key
    // number sorts on key 1) and write their index file. Returns the count loaded, 0 when
    // nothing was loaded.
    std::uint32_t openDB(int kind, int key);
    // The record on a row of the kind's loaded set; nothing for a row beyond the set.
    std::optional<std::string> record(int kind, std::uint32_t row) const;
    // Copies that record into a buffer at least one record long; false when nothing copied.
    bool retRec(int kind, std::uint32_t row, std::span<std::byte> buffer) const;
    // The file record number shown on a row of the loaded set: the map the index file holds,
    // or the new-item list after openLogNew.
    std::optional<std::uint32_t> recordNumberOfRow(int kind, std::uint32_t row) const;
    std::uint32_t loadedCount(int kind) const;

    // Appends (tasks: inserts in date and time order). The count is the file's new count.
    FileResult addRec(int kind, std::string_view record);
    // Inserts several records in one locked rewrite: tasks each at its place in date and time
    // order, after the tasks of the same moment and in the order given; other kinds at the end.
    FileResult addRecords(int kind, const std::vector<std::string>& records);
    // Replaces the record that holds `old` (looked for at `number` first, then anywhere) by
    // `record` in one locked rewrite; a task moves to its place by its new moment. Mismatch
    // when no record holds `old` any more.
    FileResult replaceRecord(int kind, std::uint32_t number, std::string_view old,
                             std::string_view record);
    // Mode 1 overwrites record `number` (not for tasks), mode 2 deletes it; any other mode
    // changes nothing. With `expected`, nothing is changed unless record `number` still holds
    // those bytes, which callers take from their load.
    FileResult modRec(int kind, int mode, std::uint32_t number, std::string_view record,
                      std::optional<std::string_view> expected = std::nullopt);
    // Deletes several records in one locked rewrite, each matched by its number and bytes as
    // the caller loaded them (or by its bytes alone when records have moved). When one of them
    // is found nowhere, nothing is deleted and the outcome is Mismatch.
    FileResult removeRecords(int kind, const std::vector<RecordFile::RecordRef>& records);
    // Creates the kind's file, empty; keeps a file that holds records or is damaged.
    FileResult createDB(int kind);
    void closeDB(int kind);
    void getSectionNum(int section);
    int sectionNumber() const;

    // Loaded journal records whose kind byte is `kindByte`.
    std::uint32_t getGR(char kindByte) const;
    // Loads the new incoming journal records (kind "3") and writes their file record numbers
    // to the new-item list, afresh every time. Returns how many.
    std::uint32_t openLogNew();
    // Writes the file record numbers of the loaded journal records of a group ('1' incoming:
    // kinds 1 and 3; '2' outgoing: kinds 2 and 4) to an index file, as 32-bit words; with
    // days > 0 only those dated after today minus `days` (real days; a date that cannot be
    // read is listed). Returns the count written, 0 when nothing is loaded or on failure.
    std::uint32_t buildLogIndex(char group, int days, const std::filesystem::path& indexFile);
    // The same file record numbers, in file order, kept by the caller instead of read back.
    std::vector<std::uint32_t> logIndex(char group, int days) const;

    // The file of a kind in this store's data folder, for writers that need more than the
    // operations above (the journal's marks).
    std::optional<RecordFile> fileOf(int kind) const;

    // What went wrong in the last operation that failed, for traces.
    std::string lastMessage() const;

  private:
    struct Slot {
        std::size_t recordSize = 0;
        std::uint32_t count = 0;
        std::string records;                       // in row order
        std::vector<std::uint32_t> recordNumbers;  // file record number of each row
    };

    Slot* slotOf(RecordKind kind);
    const Slot* slotOf(RecordKind kind) const;
    // The slot of a kind when it holds the row; nothing otherwise.
    const Slot* slotHoldingRow(int kind, std::uint32_t row) const;
    std::optional<RecordFile> fileOfLocked(int kind) const;
    FileResult refuse(const std::string& message);
    void writeIndexFile(const std::filesystem::path& path, std::string_view content);

    mutable std::mutex mutex_;
    std::filesystem::path dataFolder_;
    const Clock* clock_ = nullptr;
    int section_ = 0;
    Slot phoneBook_, codes_, journal_, tasks_, serverList_;
    std::string lastMessage_;
};

}  // namespace pelmar::records
