// Opening a phone book section or a codes list the way the windows need it: a missing file is
// created, a damaged one is never emptied, an old-layout section is recognised by its size;
// and the changes the windows make, each checked against the bytes the user saw.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pelmar/platform/status.h"
#include "pelmar/records/record_store.h"

namespace pelmar::phonebook {

enum class ListState {
    Ready,      // loaded (possibly empty)
    Damaged,    // not a record file: left as it is, shown read-only
    OldLayout,  // a section of 294-byte entries: to be converted before use
    Failed,     // could not be read or created
};

struct OpenedList {
    ListState state = ListState::Ready;
    std::uint32_t rows = 0;
    std::string message;
};

// Loads a section (kind 1; the store's section is set) or a codes list (kinds 2, 4) sorted by
// `key`, creating only a file that is missing.
OpenedList openList(records::RecordStore& store, int kind, int section, int key);

// The layout a phone book file has by its size: 8 + n x 301 or 8 + n x 294 bytes.
bool hasOldLayout(const std::filesystem::path& file);

// Rewrites an old-layout file with 301-byte entries, speed "Auto": whole entries only (a
// cut-off last entry is dropped), under the file's lock, to a temporary file renamed over
// the old one.
Status convertOldLayout(const std::filesystem::path& file);

// Deletes the loaded rows first..last (inclusive) in one locked rewrite, each record matched
// by the bytes the load showed. Mismatch when another program changed them meanwhile.
records::FileResult deleteRows(records::RecordStore& store, int kind, std::uint32_t first,
                               std::uint32_t last);

// Replaces the record shown on a loaded row, found at its number or, when records have
// moved, by the bytes shown; Mismatch when it holds them nowhere.
records::FileResult replaceRow(records::RecordStore& store, int kind, std::uint32_t row,
                               const std::string& record);

}  // namespace pelmar::phonebook
