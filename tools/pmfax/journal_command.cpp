// pmfax journal: lists the session journal of the installation, oldest first.
#include <cstdio>
#include <string>

#include "command.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"

namespace pmfax {

int runJournal(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: pmfax journal\n");
        return 2;
    }
    namespace journal = pelmar::records::journal;
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    pelmar::records::RecordStore store(settings.installFolder());
    int kind = static_cast<int>(pelmar::records::RecordKind::Journal);
    std::uint32_t count = store.openDB(kind, 0);
    if (count == 0) {
        std::printf("The journal is empty.\n");
        return 0;
    }
    std::printf("%-4s %-10s %-8s %5s  %-10s %-10s %-20s %s\n", "Kind", "Date", "Time", "Pages",
                "Quality", "Result", "Remote", "Document");
    for (std::uint32_t row = 0; row < count; ++row) {
        std::optional<std::string> record = store.record(kind, row);
        if (!record)
            continue;
        journal::JournalEntry e = journal::readJournalRecord(*record);
        std::printf("%-4c %-10s %-8s %5s  %-10s %-10s %-20s %s%s%s\n", e.kind ? e.kind : '?',
                    e.date.c_str(), e.time.c_str(), e.pages.c_str(), e.resolution.c_str(),
                    e.result.c_str(), e.remoteParty.c_str(), e.path.c_str(),
                    e.note.empty() ? "" : "  ", e.note.c_str());
    }
    return 0;
}

}  // namespace pmfax
