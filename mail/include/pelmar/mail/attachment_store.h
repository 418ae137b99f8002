// Keeps faxes that arrive by mail in the InBox folder, and nothing else: a .pmx document or a
// TIFF (".tiff" kept as ".tif") that the imaging library reads. Its name is made safe (one
// plain file name, no leading "." or "-"); the file and its text companion (the readers' rule:
// the last three characters replaced by "txt") are both reserved before anything is written,
// so no earlier file is ever replaced, and each is written whole (temporary file, fsync,
// rename) or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/status.h"

namespace pelmar::mail {

// The file name a fax attachment is kept under, when it is a fax document we keep.
std::optional<std::string> faxFileName(std::string_view attachmentName, std::string_view bytes);

// The companion of a stored file: its last three characters replaced by "txt".
std::filesystem::path companionPath(const std::filesystem::path& file);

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
