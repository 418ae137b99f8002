// One record file on disk: the only code that reads or writes record files. Every access holds
// a mutex inside the process and an exclusive flock on the file, so programs and threads that
// append, overwrite and delete at the same moment lose nothing. Appends write the record at
// 8 + count x size and then the header; deletes and inserts write a temporary file in the same
// folder and rename it over, so a crash leaves the old or the new file, never a short one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::records {

enum class FileOutcome {
    Done,
    Missing,     // the file does not exist
    Damaged,     // no "RCDB" header
    OutOfRange,  // the record number is at or beyond the count
    Mismatch,    // the record no longer holds what the caller saw
    BadRecord,   // the record given is shorter than the kind's record size
    Refused,     // no data folder, an unknown kind or an unknown mode
    IoError,
};

struct FileResult {
    FileOutcome outcome = FileOutcome::Done;
    std::uint32_t count = 0;  // records in the file after the operation
    std::string message;

    bool ok() const { return outcome == FileOutcome::Done; }
};

struct LoadedRecords {
    FileResult result;
    std::string records;  // count x record size bytes
};

// The count the header gives, bounded by the records the file really holds.
std::uint32_t effectiveCount(std::uint32_t headerCount, std::uint64_t fileSize,
                             std::size_t recordSize);

// Decides, for an ordered insert, whether the new record goes before an existing one.
using InsertsBefore = std::function<bool(std::string_view existing)>;

class RecordFile {
  public:
    RecordFile(std::filesystem::path path, std::size_t recordSize);

    const std::filesystem::path& path() const { return path_; }

    LoadedRecords load() const;
    // Creates the file with a header of count 0. An existing file is rewritten only when it
    // is empty or holds no records; one that holds records or no record header is kept.
    FileResult create() const;
    FileResult append(std::string_view record) const;
    // Overwrites record n; with `expected`, only while record n still holds those bytes.
    FileResult overwrite(std::uint32_t number, std::string_view record,
                         std::optional<std::string_view> expected = std::nullopt) const;
    FileResult remove(std::uint32_t number,
                      std::optional<std::string_view> expected = std::nullopt) const;
    // Removes several records in one locked rewrite. Each is looked for at its number and,
    // when records have moved since the caller read them, by its bytes; when one is found
    // nowhere, nothing is removed (Mismatch).
    struct RecordRef {
        std::uint32_t number = 0;
        std::string bytes;
    };
    FileResult removeMany(const std::vector<RecordRef>& records) const;
    // Inserts before the first record that `before` accepts, else appends.
    FileResult insertOrdered(std::string_view record, const InsertsBefore& before) const;
    // Reads every record and lets `change` pick one record to overwrite in place, all under
    // the lock. `change` returns nothing to leave the file as it is (the result is Mismatch).
    struct RecordEdit {
        std::uint32_t number = 0;
        std::string record;
    };
    using RecordChange =
        std::function<std::optional<RecordEdit>(std::string_view records, std::uint32_t count)>;
    FileResult update(const RecordChange& change) const;
    // Reads every record and lets `change` give the file's whole new content (a whole number
    // of records), all under the lock, written in one rewrite. `change` returns nothing to
    // leave the file as it is (the result is Mismatch). A file whose header names more records
    // than it holds is Damaged and kept as it is.
    using RecordsChange =
        std::function<std::optional<std::string>(std::string_view records, std::uint32_t count)>;
    FileResult rewrite(const RecordsChange& change) const;

  private:
    std::filesystem::path path_;
    std::size_t recordSize_;
};

// Points at which a writer can be stopped by a test: the content of a rewrite is ready and
// the lock held, or an append's record is written and its header not yet.
enum class WriteStage { BeforeReplace, AfterReplace, AppendRecordWritten };
void setWriteHookForTesting(std::function<void(WriteStage)> hook);

}  // namespace pelmar::records
