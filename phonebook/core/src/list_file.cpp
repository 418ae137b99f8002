/*
 * Opens phone-book and other record lists through a RecordStore, and removes or replaces loaded
 * rows. It also recognises and converts phone-book files in an older layout whose entries lack a
 * trailing speed field. The old layout is told only from the header count and the file size, and
 * openList reports it as OldLayout instead of opening the file, so convertOldLayout has to run
 * before such a list can be opened. Row edits look up each row's record number and bytes as
 * loaded, so they need a list opened first.
 */
#include "pelmar/phonebook/list_file.h"

#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::phonebook {

namespace fs = std::filesystem;
using records::FileOutcome;
using records::FileResult;

namespace {

constexpr std::size_t kHeader = records::kHeaderSize;

std::optional<std::uint32_t> headerCount(std::string_view bytes) {
    if (bytes.size() < kHeader || bytes.substr(0, 4) != records::kMagic)
        return std::nullopt;
    return records::readLittleEndian32(bytes.data() + 4);
}

// Example: a header count of 3 means the old layout only if the file is exactly the header plus
// three old-size entries; a count of 0 never does, since an empty file looks the same in both
// layouts.
bool oldLayoutBySize(std::uint64_t size, std::uint32_t count) {
    return count > 0 && size == kHeader + std::uint64_t(count) * kOldEntrySize;
}

}  // namespace

OpenedList openList(records::RecordStore& store, int kind, int section, int key) {
    std::optional<records::RecordKind> known = records::recordKindOf(kind);
    if (!known)
        return {ListState::Failed, 0, "unknown list"};
    if (kind == kPhoneBookKind)
        store.getSectionNum(section);
    fs::path file = records::dataFilePath(store.dataFolder(), *known, section);
    std::error_code error;
    if (!fs::exists(file, error)) {
        if (FileResult created = store.createDB(kind); !created.ok())
            return {ListState::Failed, 0, created.message};
    } else if (kind == kPhoneBookKind && hasOldLayout(file)) {
        return {ListState::OldLayout, 0, {}};
    }
    // More than zero rows means a loaded list; zero needs a second load to tell an empty list from
    // a damaged or unreadable file.
    std::uint32_t rows = store.openDB(kind, key);
    if (rows > 0)
        return {ListState::Ready, rows, {}};
    // Nothing loaded: an empty list, or a file that is no record file (left as it is).
    std::optional<records::RecordFile> opened = store.fileOf(kind);
    records::LoadedRecords loaded = opened->load();
    if (loaded.result.ok())
        return {ListState::Ready, 0, {}};
    if (loaded.result.outcome == FileOutcome::Damaged)
        return {ListState::Damaged, 0, loaded.result.message};
    return {ListState::Failed, 0, loaded.result.message};
}

bool hasOldLayout(const fs::path& file) {
    // The header and the file's size tell the layout; the records need not be read (a large
    // section is read once, by the load that follows).
    std::ifstream in(file, std::ios::binary);
    char header[kHeader];
    if (!in.read(header, kHeader))
        return false;
    std::error_code error;
    std::uintmax_t size = fs::file_size(file, error);
    std::optional<std::uint32_t> count = headerCount(std::string_view(header, kHeader));
    return !error && count && oldLayoutBySize(size, *count);
}

Status convertOldLayout(const fs::path& file) {
    std::string error;
    bool missing = false;
    std::optional<ExclusiveFileLock> lock =
        ExclusiveFileLock::acquireExisting(file, &error, &missing);
    if (!lock)
        return Status::failure(error);
    // The bytes are read through the locked descriptor rather than by path, so they are the
    // content held under the lock.
    std::optional<std::string> bytes = readWholeDescriptor(lock->fd(), &error);
    if (!bytes)
        return Status::failure(error);
    std::optional<std::uint32_t> count = headerCount(*bytes);
    if (!count)
        return Status::failure(file.filename().string() + " is not a record file");
    // Only whole old entries present are converted: with a header count of 10 but room for 8,
    // eight entries are kept and the new header says 8.
    std::uint64_t whole = (bytes->size() - kHeader) / kOldEntrySize;
    std::uint32_t entries = static_cast<std::uint32_t>(whole < *count ? whole : *count);
    std::string converted = records::headerBytes(entries);
    converted.reserve(kHeader + std::size_t(entries) * kEntrySize);
    static constexpr char kAuto[7] = {'A', 'u', 't', 'o', 0, 0, 0};
    // Each old entry gets seven bytes appended: "Auto" followed by three zero bytes.
    for (std::uint32_t i = 0; i < entries; ++i) {
        converted.append(*bytes, kHeader + std::size_t(i) * kOldEntrySize, kOldEntrySize);
        converted.append(kAuto, sizeof kAuto);
    }
    struct stat info {};
    // The converted file keeps the old file's permission bits, or 0600 when they cannot be read.
    mode_t mode = ::fstat(lock->fd(), &info) == 0 ? (info.st_mode & 07777) : 0600;
    return replaceFileContent(file, converted, mode);
}

FileResult deleteRows(records::RecordStore& store, int kind, std::uint32_t first,
                      std::uint32_t last) {
    std::vector<records::RecordFile::RecordRef> refs;
    // The range is inclusive; if any row in it is not loaded, the call fails before anything is
    // removed.
    for (std::uint32_t row = first; row <= last; ++row) {
        std::optional<std::uint32_t> number = store.recordNumberOfRow(kind, row);
        std::optional<std::string> bytes = store.record(kind, row);
        if (!number || !bytes)
            return FileResult{FileOutcome::OutOfRange, 0,
                              "row " + std::to_string(row) + " is not loaded"};
        refs.push_back({*number, std::move(*bytes)});
    }
    return store.removeRecords(kind, refs);
}

FileResult replaceRow(records::RecordStore& store, int kind, std::uint32_t row,
                      const std::string& record) {
    std::optional<std::uint32_t> number = store.recordNumberOfRow(kind, row);
    std::optional<std::string> seen = store.record(kind, row);
    std::optional<records::RecordFile> file = store.fileOf(kind);
    if (!number || !seen || !file)
        return FileResult{FileOutcome::OutOfRange, 0,
                          "row " + std::to_string(row) + " is not loaded"};
    std::size_t size = seen->size();
    // At its number, or where another program's change has moved it; never another record.
    return file->update([&](std::string_view records,
                            std::uint32_t count) -> std::optional<records::RecordFile::RecordEdit> {
        // The edit goes to the record at the row's number if those bytes still equal the ones
        // seen. Otherwise it goes to the first record elsewhere holding them, and with no match no
        // edit is returned.
        auto holdsSeen = [&](std::uint32_t n) { return records.substr(n * size, size) == *seen; };
        if (*number < count && holdsSeen(*number))
            return records::RecordFile::RecordEdit{*number, record};
        for (std::uint32_t n = 0; n < count; ++n)
            if (holdsSeen(n))
                return records::RecordFile::RecordEdit{n, record};
        return std::nullopt;
    });
}

}  // namespace pelmar::phonebook
