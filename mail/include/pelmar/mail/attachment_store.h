// Keeps faxes that arrive by mail in the InBox folder, and nothing else: a .pmx document or a
// TIFF (".tiff" kept as ".tif") that the imaging library reads. Its name is made safe (one
// plain file name, no leading "." or "-"); the file and its text companion (the readers' rule:
// the last three characters replaced by "txt") are both reserved before anything is written,
// so no earlier file is ever replaced, and each is written whole (temporary file, fsync,
// rename) or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/status.h"

namespace pelmar::mail {

// The file name a fax attachment is kept under, when it is a fax document we keep.
std::optional<std::string> faxFileName(std::string_view attachmentName, std::string_view bytes);

// The name part of that: the safe name with ".pmx" or ".tif", when the name is one of a fax
// document; its content still to be checked.
std::optional<std::string> faxNameFor(std::string_view attachmentName);
// Whether a file on disk (named as faxNameFor names it) is a fax document the imaging library
// reads, checked a page at a time without holding the file in memory.
bool isFaxDocumentFile(const std::filesystem::path& file, std::string_view keptName);

// A file being written under a temporary name in a folder: a mail as it arrives (in "TFD"), an
// attachment being decoded into InBox before it is known to be a fax and before its final name
// is reserved. Removed unless placed.
inline constexpr std::string_view kIncomingPrefix = ".~mail-";

class IncomingFile {
  public:
    IncomingFile() = default;
    ~IncomingFile();
    IncomingFile(IncomingFile&& other) noexcept;
    IncomingFile& operator=(IncomingFile&&) = delete;

    Status create(const std::filesystem::path& folder);
    Status append(std::string_view bytes);
    // The file closed, with every byte on the disk first when `sync`.
    Status finish(bool sync = true);
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Renamed into place: no longer removed.
    void placed();
    // Removes what a run that was killed left in `folder`: temporary files no run holds.
    static void removeLeftOvers(const std::filesystem::path& folder);

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The companion of a stored file: its last three characters replaced by "txt".
std::filesystem::path companionPath(const std::filesystem::path& file);

// The sender as the companion's "From: " line keeps it: the bare address when the header names
// one mailbox plainly; the whole header (control characters blanked) when it names several, its
// name looks like an address, or it is not understood, so that nobody reading the companion takes
// a disguised or one of several senders for the sender.
std::string companionSender(std::string_view fromHeader);

struct StoredFax {
    std::filesystem::path file;
    std::filesystem::path companion;
};

class AttachmentStore {
  public:
    explicit AttachmentStore(std::filesystem::path inbox) : inbox_(std::move(inbox)) {}

    // Reserves a free name for the file and its companion (both created empty, exclusively).
    std::optional<StoredFax> reserve(std::string_view fileName, std::string* error) const;
    // Writes both files over their reservations.
    Status write(const StoredFax& names, std::string_view bytes,
                 std::string_view companionText) const;
    // The same with the fax already written whole in a temporary file (renamed over its
    // reservation).
    Status place(const StoredFax& names, IncomingFile& file, std::string_view companionText) const;
    // Removes the reservations (after a failed write).
    void release(const StoredFax& names) const;

  private:
    std::filesystem::path inbox_;
};

// Writes a file whole: temporary file in the same folder, every write checked, fsync, rename,
// fsync of the folder.
Status writeFileWhole(const std::filesystem::path& path, std::string_view bytes);

// Lets a test make writes fail: called with the path about to be written; returning false fails
// that write. Empty restores normal writing.
void setWriteFaultForTesting(std::function<bool(const std::filesystem::path&)> fault);

}  // namespace pelmar::mail
