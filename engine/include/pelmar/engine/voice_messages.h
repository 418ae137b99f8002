// The new items of the answering period as the remote-control menu sees them: journal records
// of kind "3" at or after the period's start (one moment), voice messages ("wav") numbered from
// 1 in journal order and faxes ("pmx", "tif"); playing and deleting a message by its number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/platform/clock.h"
#include "pelmar/records/record_store.h"

namespace pelmar::engine {

struct NewItem {
    std::uint32_t recordNumber = 0;  // the journal file's record number when loaded
    std::string record;              // its bytes then, matched again before any change
    std::filesystem::path file;
};

enum class DeleteOutcome {
    deleted,         // record and file gone
    noSuchMessage,   // n outside 1..count: nothing deleted
    recordChanged,   // the record is no longer in the journal as it was: nothing deleted
    journalFailed,   // locked or damaged journal
};

class MessageOps {
  public:
    // `inBox` is the only folder a message's file is ever deleted from.
    MessageOps(records::RecordStore& store, std::filesystem::path inBox, LocalDateTime periodStart);

    // Reads the journal afresh; false when it cannot be read (the call goes on, saying "no").
    bool load();

    int voiceCount() const { return static_cast<int>(messages_.size()); }
    int faxCount() const { return static_cast<int>(faxes_.size()); }
    const std::vector<NewItem>& messages() const { return messages_; }
    const std::vector<NewItem>& faxes() const { return faxes_; }

    // The file of message n (1..count) to play. A record whose file is gone is deleted from
    // the journal and nothing is returned.
    std::optional<std::filesystem::path> messageFile(int n);

    // Deletes message n: its record, matched again by its bytes under the journal's lock, and
    // then its file, but only a file inside InBox.
    DeleteOutcome deleteMessage(int n);

  private:
    bool insideInBox(const std::filesystem::path& file) const;
    bool removeRecord(const NewItem& item);

    records::RecordStore& store_;
    std::filesystem::path inBox_;
    LocalDateTime periodStart_;
    std::vector<NewItem> messages_;
    std::vector<NewItem> faxes_;
};

// Whether a journal record is a new item of a period that started at `periodStart`: kind "3"
// and its moment (date and time as one) at or after the start.
bool isNewItem(std::string_view record, const LocalDateTime& periodStart);

}  // namespace pelmar::engine
