// The rows of one log: the records of a group ("1" receive log, "2" send log) within a period,
// in journal order, each with the file record number it had when loaded. The journal is loaded
// for the filling only; the rows keep the group's records and their numbers in memory (the
// index file is written for other programs and never read back), and fields are decoded only
// for the rows shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_store.h"

namespace pelmar::journal {

// The periods offered: everything, one day, one week, 30 days.
inline constexpr int kPeriods[] = {0, 1, 7, 30};
// A stored period that is not one of those means everything.
int periodFromSetting(int stored);

enum class LoadState {
    Listed,   // the journal was read (rows may be none)
    Missing,  // no journal file: no rows
    Damaged,  // the file is not a record file: no rows, and nothing may change it
};

class JournalRows {
  public:
    // Fills the rows of a group for a period in days (0: all) from the store's journal, and
    // writes the group's index file in the work folder.
    LoadState load(records::RecordStore& store, char group, int days);

    std::uint32_t count() const { return static_cast<std::uint32_t>(numbers_.size()); }
    std::uint32_t recordNumber(std::uint32_t row) const { return numbers_[row]; }
    std::string_view record(std::uint32_t row) const;
    records::journal::JournalEntry entry(std::uint32_t row) const;
    // The text of a column (0 document … 7 recipient) of a row, decoded now.
    std::string cell(std::uint32_t row, int column) const;
    char kind(std::uint32_t row) const;
    bool isNew(std::uint32_t row) const;
    // The document path of a row, as a path of this system.
    std::string path(std::uint32_t row) const;
    // After a change this program made to a row's record (marked seen), the bytes it now holds.
    void replaceRecord(std::uint32_t row, std::string_view record);
    // The row of a record by identity (same event), near `hint` first; nothing when gone.
    std::optional<std::uint32_t> findEvent(std::string_view record, std::uint32_t hint) const;

  private:
    std::string records_;
    std::vector<std::uint32_t> numbers_;
};

}  // namespace pelmar::journal
