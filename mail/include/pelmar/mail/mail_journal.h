// The mail workers' side of the session journal: "Sesjrn.dat" made when missing, and whether a
// stored file already has its record (to finish what a crashed run began).
#pragma once

#include <filesystem>

#include "pelmar/platform/status.h"
#include "pelmar/records/journal_writer.h"

namespace pelmar::mail {

Status appendMailRecord(const std::filesystem::path& installFolder,
                        const records::journal::JournalEvent& event,
                        const records::journal::JournalStyle& style);

bool journalHolds(const std::filesystem::path& installFolder, const std::filesystem::path& file);

}  // namespace pelmar::mail
