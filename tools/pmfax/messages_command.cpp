// pmfax messages: the new items of the answering period (voice messages numbered as the remote
// menu numbers them, then faxes), counted from the moment new items are counted from.
#include <cstdio>
#include <string>

#include "command.h"
#include "installation_folder.h"
#include "messages.h"
#include "pelmar/engine/voice_messages.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_record.h"

namespace pmfax {
namespace {

// The moment new items count from: the one set when answering was last switched on, else the
// answering period's start, else every unseen item.
pelmar::LocalDateTime newItemsStart(const pelmar::Settings& settings, bool& known) {
    namespace setting = pelmar::setting;
    // known tells the caller whether either setting supplied a moment, so the header prints
    // "since" only then; NewItemsFrom is consulted before AnswerPeriodBegin.
    known = true;
    if (auto from = settings.get(setting::NewItemsFrom)) return *from;
    if (auto begin = settings.get(setting::AnswerPeriodBegin)) return *begin;
    known = false;
    // With neither setting, the moment is a default-constructed LocalDateTime, and it is still
    // handed to MessageOps.
    return {};
}

// Prints one aligned line per item: the label, then the date, time and remote party from the
// item's journal record, then the item's file. Each field goes through printable, since it comes
// from records and remote stations.
void printItem(const std::string& label, const pelmar::engine::NewItem& item) {
    const auto entry = pelmar::records::journal::readJournalRecord(item.record);
    std::printf("%-6s %-10s %-8s %-20s %s\n", label.c_str(), printable(entry.date).c_str(),
                printable(entry.time).c_str(), printable(entry.remoteParty).c_str(),
                printable(item.file.string()).c_str());
}

}  // namespace

// Exit status is 0 for help or a listing, 2 for any argument other than a lone --help, and 1 when
// the installation folder is missing or the journal cannot be loaded.
int runMessages(const std::vector<std::string>& args) {
    const std::string usage =
        say("usage: pmfax messages\n  lists the new voice messages and faxes of the answering "
            "period\n",
            "использование: pmfax messages\n  выводит новые голосовые сообщения и факсы периода "
            "автоответчика\n");
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s", usage.c_str());
        return 0;
    }
    if (!args.empty()) {
        complain(say("messages takes no arguments", "messages не принимает параметров"));
        std::fprintf(stderr, "%s", usage.c_str());
        return 2;
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    // The language is decided again from these same settings before the later messages are built.
    useLanguageOf(settings);
    if (!installationFolderExists(settings))
        return 1;
    bool known = false;
    const pelmar::LocalDateTime start = newItemsStart(settings, known);
    // The store and the inbox folder both come from the installation folder, and load must succeed
    // before any count or list is read.
    pelmar::records::RecordStore store(settings.installFolder());
    pelmar::engine::MessageOps ops(store, settings.installFolder() / pelmar::names::kInBox, start);
    if (!ops.load()) {
        complain(say("the journal cannot be read (damaged or locked); see \"pmfax journal\"",
                     "журнал не читается (повреждён или занят); см. \"pmfax journal\""));
        return 1;
    }
    std::string since;
    // The moment is formatted in the user's date order. Without a known moment, the header reads
    // just "New items: voice messages: 2, faxes: 1".
    if (known) {
        since = pelmar::formatDate({start.year, start.month, start.day}, settings.dateOrder()) +
                " " + pelmar::formatTime({start.hour, start.minute, start.second});
    }
    std::printf("%s%s: %s %d, %s %d\n", say("New items", "Новые").c_str(),
                known ? (say(" since ", " с ") + since).c_str() : "",
                say("voice messages:", "голосовые сообщения:").c_str(), ops.voiceCount(),
                say("faxes:", "факсы:").c_str(), ops.faxCount());
    // Voice messages are labelled 1, 2, ... in the order ops.messages() returns them, while every
    // fax carries the word "fax" as its label.
    for (size_t n = 0; n < ops.messages().size(); ++n)
        printItem(std::to_string(n + 1), ops.messages()[n]);
    for (const auto& fax : ops.faxes()) printItem(say("fax", "факс"), fax);
    return 0;
}

}  // namespace pmfax
