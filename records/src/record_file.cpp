/*
 * Keeps files of fixed-size records behind a header of magic bytes and a little-endian count.
 * Every operation first takes a process mutex and then an exclusive flock on the file, reads the
 * header, and takes as count the smaller of the header's count and the number of whole records the
 * file size holds. Append and update write in place. Create, rewrite, remove and removeMany
 * replace the whole content, and so does insertOrdered when the record goes before an existing
 * one. Callers of update and rewrite pass a change function that sees the records read under the
 * lock and returns what to write, or nothing when they no longer hold what was read. A test hook
 * is called at named stages of writing.
 */
#include "pelmar/records/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/status.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::records {

namespace fs = std::filesystem;

namespace {

// Files this code creates can be read and written by their owner only.
constexpr mode_t kNewFileMode = 0600;

// Threads of one process share one lock: flock alone does not order two threads that reuse a
// descriptor, and the mail worker appends from its own thread.
std::mutex& processMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(WriteStage)>& writeHook() {
    // The hook is empty unless setWriteHookForTesting sets it, and reachStage then does nothing.
    static std::function<void(WriteStage)> hook;
    return hook;
}

void reachStage(WriteStage stage) {
    if (writeHook())
        writeHook()(stage);
}

FileResult failure(FileOutcome outcome, std::string message) {
    return FileResult{outcome, 0, std::move(message)};
}

FileResult ioFailure(const std::string& what) {
    // errno is read here, right after the failing call, before anything else can change it.
    return failure(FileOutcome::IoError, errnoMessage(what, errno));
}

// An open descriptor of the file the path names, holding an exclusive flock.
class LockedFile {
  public:
    FileResult open(const fs::path& path, bool create) {
        std::string error;
        bool missing = false;
        // With create set, a missing file is made with kNewFileMode. Without it, a missing file is
        // reported as Missing rather than IoError.
        lock_ = create ? ExclusiveFileLock::acquire(path, kNewFileMode, &error)
                       : ExclusiveFileLock::acquireExisting(path, &error, &missing);
        if (lock_)
            return {};
        return failure(missing ? FileOutcome::Missing : FileOutcome::IoError, error);
    }

    // Gives -1 while no lock is held.
    int fd() const { return lock_ ? lock_->fd() : -1; }

  private:
    std::optional<ExclusiveFileLock> lock_;
};

bool readAllAt(int fd, char* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        // pread reads at an absolute offset and leaves the descriptor's position alone.
        ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // An end of file before size bytes counts as failure, like any read error.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// What the header of an open file says, checked against the file's size.
struct FileState {
    // The number of records taken as present: the header's count, lowered to the whole records the
    // file size holds.
    std::uint32_t count = 0;
    std::uint32_t headerCount = 0;  // as written, which a cut file exceeds
    mode_t mode = kNewFileMode;
};

FileResult readState(const LockedFile& file, const fs::path& path, std::size_t recordSize,
                     FileState& state) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0)
        return ioFailure("Cannot read " + path.string());
    // The permission bits are kept so that a file replaced later keeps its mode.
    state.mode = info.st_mode & 07777;
    char header[kHeaderSize];
    // A file shorter than the header is reported as Damaged, not as a read error.
    if (static_cast<std::uint64_t>(info.st_size) < kHeaderSize ||
        !readAllAt(file.fd(), header, kHeaderSize, 0))
        return failure(FileOutcome::Damaged, path.string() + " has no record file header");
    if (std::memcmp(header, kMagic.data(), kMagic.size()) != 0)
        return failure(FileOutcome::Damaged, path.string() + " is not a record file");
    state.headerCount = readLittleEndian32(header + 4);
    state.count =
        effectiveCount(state.headerCount, static_cast<std::uint64_t>(info.st_size), recordSize);
    return {};
}

FileResult readRecords(const LockedFile& file, const fs::path& path, std::size_t recordSize,
                       std::uint32_t count, std::string& records) {
    // Only counted records are read. Bytes left behind by an interrupted append are ignored.
    records.resize(static_cast<std::size_t>(count) * recordSize);
    if (!readAllAt(file.fd(), records.data(), records.size(), kHeaderSize))
        return ioFailure("Cannot read " + path.string());
    return {};
}

// A file opened and locked, with its header read and, when asked, its records.
struct OpenedFile {
    LockedFile file;
    FileState state;
    std::string records;
};

FileResult openLocked(const fs::path& path, std::size_t recordSize, bool readAll,
                      OpenedFile& opened) {
    // This path never creates a file. Only create does that.
    if (FileResult result = opened.file.open(path, false); !result.ok())
        return result;
    if (FileResult result = readState(opened.file, path, recordSize, opened.state); !result.ok())
        return result;
    if (!readAll)
        return {};
    return readRecords(opened.file, path, recordSize, opened.state.count, opened.records);
}

FileResult replaceWith(const fs::path& path, const std::string& content, mode_t mode,
                       std::uint32_t count) {
    reachStage(WriteStage::BeforeReplace);
    // The whole content is written with the given mode and the header's new count.
    Status replaced = replaceFileContent(path, content, mode);
    if (!replaced)
        return failure(FileOutcome::IoError, replaced.message());
    reachStage(WriteStage::AfterReplace);
    return FileResult{FileOutcome::Done, count, {}};
}

off_t recordOffset(std::uint32_t number, std::size_t recordSize) {
    // The product is taken in 64 bits before the cast. Number 2 of size 100 starts at byte 8 + 200
    // = 208.
    return static_cast<off_t>(kHeaderSize + static_cast<std::uint64_t>(number) * recordSize);
}

FileResult checkRecord(std::string_view record, std::size_t recordSize) {
    // Longer records are accepted, and callers use only the first recordSize bytes.
    if (record.size() < recordSize)
        return failure(FileOutcome::BadRecord, "record of " + std::to_string(record.size()) +
                                                   " bytes, " + std::to_string(recordSize) +
                                                   " needed");
    return {};
}

FileResult outOfRange(std::uint32_t number, std::uint32_t count) {
    return failure(FileOutcome::OutOfRange, "record " + std::to_string(number) + " is beyond the " +
                                                std::to_string(count) + " records of the file");
}

// Appends at 8 + count x size, then raises the count: a writer stopped between the two
// leaves bytes behind the counted records, which the next append overwrites.
FileResult appendLocked(const LockedFile& file, const fs::path& path, std::string_view record,
                        std::uint32_t count) {
    // At the largest count, count + 1 would wrap to 0, so the append is refused.
    if (count == std::numeric_limits<std::uint32_t>::max())
        return failure(FileOutcome::IoError, path.string() + " holds the most records it can");
    std::size_t size = record.size();
    // Writing at the end of the counted records overwrites any bytes left behind by an interrupted
    // append.
    if (Status written = writeAllAt(file.fd(), record, recordOffset(count, size)); !written)
        return failure(FileOutcome::IoError, written.message());
    reachStage(WriteStage::AppendRecordWritten);
    char countBytes[4];
    // The count is raised only after the record is written, so a stop in between never counts a
    // partial record.
    writeLittleEndian32(countBytes, count + 1);
    if (Status written = writeAllAt(file.fd(), std::string_view(countBytes, 4), 4); !written)
        return failure(FileOutcome::IoError, written.message());
    // An appended record is a promise to the caller (a mail is deleted from its server once
    // it is journalled): it must survive a power cut.
    if (::fsync(file.fd()) != 0)
        return failure(FileOutcome::IoError, errnoMessage(path.string(), errno));
    return FileResult{FileOutcome::Done, count + 1, {}};
}

}  // namespace

std::uint32_t effectiveCount(std::uint32_t headerCount, std::uint64_t fileSize,
                             std::size_t recordSize) {
    // A record size of zero gives 0 rather than dividing by zero.
    if (fileSize < kHeaderSize || recordSize == 0)
        return 0;
    // A file of 8 + 250 bytes with size 100 holds 2 whole records. A header saying 3 gives a count
    // of 2.
    std::uint64_t held = (fileSize - kHeaderSize) / recordSize;
    return headerCount < held ? headerCount : static_cast<std::uint32_t>(held);
}

void setWriteHookForTesting(std::function<void(WriteStage)> hook) {
    writeHook() = std::move(hook);
}

RecordFile::RecordFile(fs::path path, std::size_t recordSize)
    : path_(std::move(path)), recordSize_(recordSize) {}

LoadedRecords RecordFile::load() const {
    // The mutex is taken before the flock here and in every other operation, so threads queue on
    // the mutex and processes on the flock.
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    LoadedRecords loaded;
    loaded.result = openLocked(path_, recordSize_, true, opened);
    if (loaded.result.ok()) {
        // The count taken as present is given back with the records.
        loaded.result.count = opened.state.count;
        loaded.records = std::move(opened.records);
    }
    return loaded;
}

FileResult RecordFile::create() const {
    std::lock_guard guard(processMutex());
    LockedFile file;
    // This open may create the file. An existing file is opened and locked as it is.
    if (FileResult opened = file.open(path_, true); !opened.ok())
        return opened;
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0)
        return ioFailure("Cannot read " + path_.string());
    // Callers create a file when a load finds nothing; a file that holds records or is no
    // record file at all (damaged, foreign) is kept for the user rather than emptied.
    if (info.st_size > 0) {
        // Non-empty content must carry a valid header before it is replaced.
        FileState state;
        if (FileResult read = readState(file, path_, recordSize_, state); !read.ok())
            return failure(read.outcome, read.message + "; it is left as it is");
        if (state.count > 0)
            return failure(FileOutcome::Refused,
                           path_.string() + " holds records; it is left as it is");
    }
    // A new or empty file, or one with no records, gets a bare header with a count of 0. Its mode
    // is kept, so a newly made file stays 0600.
    return replaceWith(path_, headerBytes(0), info.st_mode & 07777, 0);
}

FileResult RecordFile::append(std::string_view record) const {
    // The record size is checked before any lock is taken.
    if (FileResult checked = checkRecord(record, recordSize_); !checked.ok())
        return checked;
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    if (FileResult read = openLocked(path_, recordSize_, false, opened); !read.ok())
        return read;
    // Only the first recordSize bytes are appended, and appendLocked syncs them to disk.
    return appendLocked(opened.file, path_, record.substr(0, recordSize_), opened.state.count);
}

FileResult RecordFile::overwrite(std::uint32_t number, std::string_view record,
                                 std::optional<std::string_view> expected) const {
    if (FileResult checked = checkRecord(record, recordSize_); !checked.ok())
        return checked;
    record = record.substr(0, recordSize_);
    return update([&](std::string_view records, std::uint32_t count) -> std::optional<RecordEdit> {
        // Returning an edit at this number makes update report OutOfRange rather than Mismatch.
        if (number >= count)
            return RecordEdit{number, {}};  // reported as out of range
        std::string_view current = records.substr(number * recordSize_, recordSize_);
        // When expected is given and the stored bytes differ from its first recordSize bytes,
        // nothing is written and Mismatch is reported.
        if (expected && current != expected->substr(0, recordSize_))
            return std::nullopt;
        return RecordEdit{number, std::string(record)};
    });
}

FileResult RecordFile::update(const RecordChange& change) const {
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    if (FileResult read = openLocked(path_, recordSize_, true, opened); !read.ok())
        return read;
    const LockedFile& file = opened.file;
    const FileState& state = opened.state;
    std::string& records = opened.records;
    // The change sees every counted record, read under the same lock that is held for the write.
    std::optional<RecordEdit> edit = change(records, state.count);
    if (!edit)
        return failure(FileOutcome::Mismatch,
                       "the record no longer holds what was read; nothing was changed");
    // The number the change returns is checked against the count before anything is written.
    if (edit->number >= state.count)
        return outOfRange(edit->number, state.count);
    if (FileResult checked = checkRecord(edit->record, recordSize_); !checked.ok())
        return checked;
    std::string_view bytes = std::string_view(edit->record).substr(0, recordSize_);
    // Only this record's bytes are written, at its offset. The header and the other records stay
    // untouched.
    if (Status written = writeAllAt(file.fd(), bytes, recordOffset(edit->number, recordSize_));
        !written)
        return failure(FileOutcome::IoError, written.message());
    return FileResult{FileOutcome::Done, state.count, {}};
}

FileResult RecordFile::rewrite(const RecordsChange& change) const {
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    if (FileResult read = openLocked(path_, recordSize_, true, opened); !read.ok())
        return read;
    // A file whose header names more records than it holds is refused here, although load, update
    // and remove work on the records it does hold.
    if (opened.state.headerCount != opened.state.count)
        return failure(FileOutcome::Damaged, path_.string() + " names more records than it holds");
    std::optional<std::string> records = change(opened.records, opened.state.count);
    if (!records)
        return failure(FileOutcome::Mismatch,
                       "the records no longer hold what was read; nothing was changed");
    // The result must be a whole number of records, and their count must fit in 32 bits. An empty
    // result is allowed and gives a count of 0.
    if (records->size() % recordSize_ != 0 ||
        records->size() / recordSize_ > std::numeric_limits<std::uint32_t>::max())
        return failure(FileOutcome::BadRecord, "not a whole number of records");
    auto count = static_cast<std::uint32_t>(records->size() / recordSize_);
    // The file is replaced by a new header and the changed records, keeping its mode.
    return replaceWith(path_, headerBytes(count) + *records, opened.state.mode, count);
}

FileResult RecordFile::remove(std::uint32_t number,
                              std::optional<std::string_view> expected) const {
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    if (FileResult read = openLocked(path_, recordSize_, true, opened); !read.ok())
        return read;
    const FileState& state = opened.state;
    std::string& records = opened.records;
    if (number >= state.count)
        return outOfRange(number, state.count);
    std::size_t at = static_cast<std::size_t>(number) * recordSize_;
    // When expected differs from the stored record, nothing is deleted.
    if (expected &&
        std::string_view(records).substr(at, recordSize_) != expected->substr(0, recordSize_))
        return failure(FileOutcome::Mismatch,
                       "the record no longer holds what was read; nothing was deleted");
    // Later records move down by one place, so their numbers drop by one.
    records.erase(at, recordSize_);
    return replaceWith(path_, headerBytes(state.count - 1) + records, state.mode, state.count - 1);
}

FileResult RecordFile::removeMany(const std::vector<RecordRef>& wanted) const {
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    if (FileResult read = openLocked(path_, recordSize_, true, opened); !read.ok())
        return read;
    const std::uint32_t count = opened.state.count;
    const std::string& records = opened.records;
    auto bytesAt = [&](std::uint32_t n) {
        return std::string_view(records).substr(static_cast<std::size_t>(n) * recordSize_,
                                                recordSize_);
    };
    // Marks each record already taken, so two references with the same bytes remove two different
    // records.
    std::vector<bool> chosen(count, false);
    for (const RecordRef& ref : wanted) {
        std::string_view bytes = std::string_view(ref.bytes).substr(0, recordSize_);
        std::optional<std::uint32_t> found;
        // The referenced number is tried first, then the first unmarked record with equal bytes
        // anywhere in the file.
        if (ref.number < count && !chosen[ref.number] && bytesAt(ref.number) == bytes)
            found = ref.number;
        for (std::uint32_t n = 0; !found && n < count; ++n)
            if (!chosen[n] && bytesAt(n) == bytes)
                found = n;
        // If any reference has no match, nothing at all is removed.
        if (!found)
            return failure(FileOutcome::Mismatch,
                           "a record no longer holds what was read; nothing was deleted");
        chosen[*found] = true;
    }
    std::string kept;
    kept.reserve(records.size());
    std::uint32_t left = 0;
    for (std::uint32_t n = 0; n < count; ++n) {
        if (chosen[n])
            continue;
        kept.append(bytesAt(n));
        ++left;
    }
    // With nothing to remove, for example an empty list, the file is not written.
    if (left == count)
        return FileResult{FileOutcome::Done, count, {}};
    return replaceWith(path_, headerBytes(left) + kept, opened.state.mode, left);
}

FileResult RecordFile::insertOrdered(std::string_view record, const InsertsBefore& before) const {
    if (FileResult checked = checkRecord(record, recordSize_); !checked.ok())
        return checked;
    record = record.substr(0, recordSize_);
    std::lock_guard guard(processMutex());
    OpenedFile opened;
    if (FileResult read = openLocked(path_, recordSize_, true, opened); !read.ok())
        return read;
    const LockedFile& file = opened.file;
    const FileState& state = opened.state;
    std::string& records = opened.records;
    // The new record goes ahead of the first stored record for which before returns true.
    for (std::uint32_t i = 0; i < state.count; ++i) {
        std::size_t at = static_cast<std::size_t>(i) * recordSize_;
        if (!before(std::string_view(records).substr(at, recordSize_)))
            continue;
        if (state.count == std::numeric_limits<std::uint32_t>::max())
            return failure(FileOutcome::IoError, path_.string() + " holds the most records it can");
        // The record is inserted at that place, and every later record moves up by one.
        records.insert(at, record);
        return replaceWith(path_, headerBytes(state.count + 1) + records, state.mode,
                           state.count + 1);
    }
    // When no stored record comes after the new one, it is appended at the end like append,
    // including the sync.
    return appendLocked(file, path_, record, state.count);
}

}  // namespace pelmar::records
