// A data folder with a journal of chosen records, for the viewer's tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pelmar/platform/clock.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::journal::testing {

// One journal entry to write: path, moment, kind (which picks the log group) and remote party,
// with kind '3' and a dialable number unless given.
struct Event {
    std::string path;
    LocalDateTime moment;
    char kind = '3';
    std::string remoteParty = "5551234";
};

inline std::string journalRecord(const Event& e) {
    // The remaining fields are the same for every event.
    records::journal::JournalEvent event{e.path,
                                         e.moment,
                                         1,
                                         records::journal::Resolution::Normal,
                                         records::journal::Outcome::Received,
                                         e.remoteParty,
                                         "",
                                         e.kind};
    return *records::journal::encodeJournalRecord(event, records::journal::JournalStyle{}, nullptr);
}

inline void writeJournal(const std::filesystem::path& folder, const std::vector<Event>& events) {
    // The header carries the record count and the records follow in vector order, so an event's
    // index is its record number.
    std::string bytes = records::headerBytes(static_cast<std::uint32_t>(events.size()));
    for (const Event& e : events)
        bytes += journalRecord(e);
    pelmar::testing::writeFile(folder / "Sesjrn.dat", bytes);
}

// Creates TFD, InBox and OutBox, the folders the tests' paths and file rules use.
inline void makeBoxes(const std::filesystem::path& folder) {
    for (const char* box : {"TFD", "InBox", "OutBox"})
        std::filesystem::create_directories(folder / box);
}

}  // namespace pelmar::journal::testing
