// pmfax journal: lists the session journal of the installation, oldest first. Every field is
// printed with control characters escaped: the journal holds remote stations' identities.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "command.h"
#include "installation_folder.h"
#include "messages.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"

namespace pmfax {

// Exit statuses: 0 for help, for no journal yet, for an empty journal or for a full listing. 2 for
// any arguments other than a lone --help or -h. 1 for a missing folder, a file that cannot be
// opened, or a damaged or cut file.
int runJournal(const std::vector<std::string>& args) {
    const std::string usage = say("usage: pmfax journal\n  lists the session journal\n",
                                  "использование: pmfax journal\n  выводит журнал сеансов\n");
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s", usage.c_str());
        return 0;
    }
    if (!args.empty()) {
        complain(say("journal takes no arguments", "journal не принимает параметров"));
        std::fprintf(stderr, "%s", usage.c_str());
        return 2;
    }
    namespace journal = pelmar::records::journal;
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    // Stops before any store is opened when the installation folder is missing; that complaint
    // already names the setup command.
    if (!installationFolderExists(settings))
        return 1;
    pelmar::records::RecordStore store(settings.installFolder());
    const int kind = static_cast<int>(pelmar::records::RecordKind::Journal);
    std::optional<pelmar::records::RecordFile> file = store.fileOf(kind);
    if (!file) {
        complain(printable(store.lastMessage()));
        return 1;
    }
    pelmar::records::LoadedRecords loaded = file->load();
    using pelmar::records::FileOutcome;
    // A journal that was never written is not an error: a note is printed and the exit status is
    // 0.
    if (loaded.result.outcome == FileOutcome::Missing) {
        std::printf("%s\n", say("There is no journal yet: it is made with the first fax sent or "
                                "received.",
                                "Журнала ещё нет: он появится с первым отправленным или "
                                "принятым факсом.")
                                .c_str());
        return 0;
    }
    if (!loaded.result.ok()) {
        complain(printable(file->path().string()) + say(" is damaged", " повреждён") + " (" +
                 printable(loaded.result.message) + ")");
        return 1;
    }
    // A file cut inside a record (or its header claiming more than it holds) is damaged too:
    // the whole records it holds are listed, and the damage is said.
    struct stat info {};
    const std::size_t recordBytes =
        pelmar::records::recordSize(pelmar::records::RecordKind::Journal);
    // The file is cut when its size differs from header plus whole records. With count 3, a size
    // one byte off kHeaderSize + 3 × recordBytes counts as cut. If stat fails, the file is taken
    // as not cut.
    bool cut = ::stat(file->path().c_str(), &info) == 0 &&
               static_cast<std::uint64_t>(info.st_size) !=
                   pelmar::records::kHeaderSize + std::uint64_t{loaded.result.count} * recordBytes;
    // A file with zero records that is still cut falls through. The heading is printed with no
    // rows, and the damage is reported after it.
    if (loaded.result.count == 0 && !cut) {
        std::printf("%s\n", say("The journal is empty.", "Журнал пуст.").c_str());
        return 0;
    }
    std::printf("%-4s %-10s %-8s %5s  %-10s %-10s %-20s %s\n", say("Kind", "Вид").c_str(),
                say("Date", "Дата").c_str(), say("Time", "Время").c_str(),
                say("Pages", "Стр.").c_str(), say("Quality", "Качество").c_str(),
                say("Result", "Результат").c_str(), say("Remote", "Абонент").c_str(),
                say("Document", "Документ").c_str());
    for (std::uint32_t row = 0; row < loaded.result.count; ++row) {
        // Row n is the recordBytes bytes starting at n × recordBytes. For example, row 2 of
        // 100-byte records starts at byte 200.
        std::string_view record(loaded.records.data() + row * recordBytes, recordBytes);
        journal::JournalEntry e = journal::readJournalRecord(record);
        // Only a kind byte from space up to, but not including, 0x7F is printed as itself; any
        // other byte shows as "?".
        std::string kindText = e.kind >= ' ' && e.kind < 0x7F ? std::string(1, e.kind) : "?";
        // An empty note adds nothing, not even the two separating spaces.
        std::printf("%-4s %-10s %-8s %5s  %-10s %-10s %-20s %s%s%s\n", kindText.c_str(),
                    printable(e.date).c_str(), printable(e.time).c_str(),
                    printable(e.pages).c_str(), printable(e.resolution).c_str(),
                    printable(e.result).c_str(), printable(e.remoteParty).c_str(),
                    printable(e.path).c_str(), e.note.empty() ? "" : "  ",
                    printable(e.note).c_str());
    }
    // The rows already listed stay printed, but the exit status still reports the damage as 1.
    if (cut) {
        complain(printable(file->path().string()) +
                 say(" is damaged: it ends inside a record (the records before are listed)",
                     " повреждён: он обрывается внутри записи (записи до неё выведены)"));
        return 1;
    }
    return 0;
}

}  // namespace pmfax
