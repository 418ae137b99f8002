// pmfax phonebook: lists a phone book section, or moves its contacts to and from address
// books (vCard, or CSV for a ".csv" file). Damaged or old-layout sections are left as they are.
#include <cstdio>
#include <optional>
#include <string>

#include "command.h"
#include "messages.h"
#include "pelmar/phonebook/contact_exchange.h"
#include "pelmar/phonebook/hand_over.h"
#include "pelmar/phonebook/list_file.h"
#include "pelmar/phonebook/sections.h"
#include "pelmar/phonebook/shipped_codes.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_store.h"

namespace pmfax {

namespace {

namespace pb = pelmar::phonebook;

// Only the all-lower and all-upper suffixes count, so "list.Csv" is handled as vCard.
bool endsWithCsv(const std::string& path) {
    return path.size() >= 4 &&
           (path.substr(path.size() - 4) == ".csv" || path.substr(path.size() - 4) == ".CSV");
}

// The entries of a section; nothing (with the reason said) when it cannot be read as it is.
std::optional<std::vector<pb::PhoneEntry>> sectionEntries(pelmar::records::RecordStore& store,
                                                          int section) {
    // Any state other than Ready stops the caller. Old-layout and damaged sections are named and
    // left untouched, and the caller exits 1.
    pb::OpenedList opened = pb::openList(store, pb::kPhoneBookKind, section, 1);
    if (opened.state != pb::ListState::Ready) {
        std::string file = pb::sectionFileName(section);
        complain(printable(file) +
                 (opened.state == pb::ListState::OldLayout
                      ? say(" has the old layout: open the phone book to convert it",
                            " в старом формате: откройте телефонную книгу, чтобы преобразовать его")
                      : say(" is damaged and was left as it is",
                            " повреждён и оставлен без изменений")));
        return std::nullopt;
    }
    std::vector<pb::PhoneEntry> entries;
    // Rows 0 to opened.rows - 1 are decoded in stored order.
    for (std::uint32_t row = 0; row < opened.rows; ++row)
        entries.push_back(pb::decodeEntry(*store.record(pb::kPhoneBookKind, row)));
    return entries;
}

std::string sectionTitle(const pb::SectionNames& names, int section) {
    // Section 0 has no stored name and is titled Main; every other section takes its title from
    // the loaded table.
    return section == 0 ? say("Main", "Главный") : names.names[section];
}

}  // namespace

int runPhonebook(const std::vector<std::string>& args) {
    const std::string usage =
        say("usage: pmfax phonebook list|import FILE|export FILE [--section N|--all]\n"
            "  lists a section, or moves contacts to or from a vCard or CSV (.csv) file\n",
            "использование: pmfax phonebook list|import ФАЙЛ|export ФАЙЛ [--section N|--all]\n"
            "  выводит раздел или переносит контакты в файл vCard или CSV (.csv) и обратно\n");
    // With no arguments, the usage text goes to stderr with status 2; a leading --help prints the
    // same text on stdout with status 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fprintf(args.empty() ? stderr : stdout, "%s", usage.c_str());
        return args.empty() ? 2 : 0;
    }
    const std::string& action = args[0];
    std::string file;
    std::size_t next = 1;
    // import and export need a file as the second argument and list takes none, so options start
    // at index 2 for the first two and at index 1 for list.
    if (action == "import" || action == "export") {
        if (args.size() < 2) {
            std::fprintf(stderr, "%s", usage.c_str());
            return 2;
        }
        file = args[1];
        next = 2;
    } else if (action != "list") {
        std::fprintf(stderr, "%s", usage.c_str());
        return 2;
    }
    int section = 0;
    bool all = false;
    for (; next < args.size(); ++next) {
        // --all given with import falls through to the usage error; when --section appears more
        // than once, the last value wins.
        if (args[next] == "--all" && action != "import") {
            all = true;
        } else if (args[next] == "--section" && next + 1 < args.size()) {
            // stoi reads a leading number and ignores what follows, so "3x" gives 3. Text with no
            // number throws, becomes -1, and is rejected below as no such section.
            try {
                section = std::stoi(args[++next]);
            } catch (...) {
                section = -1;
            }
        } else {
            std::fprintf(stderr, "%s", usage.c_str());
            return 2;
        }
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    const std::filesystem::path folder = settings.installFolder();
    pb::SectionNames names = pb::loadSections(folder);
    // Section 0 is accepted without a name. The check also runs with --all, even though the list
    // built next then ignores section.
    if (section < 0 || section > pb::kMaxSection || (section != 0 && !names.exists(section))) {
        complain(say("there is no such section", "такого раздела нет"));
        return 2;
    }
    std::vector<int> sections;
    // With --all, sections holds 0 and every existing section in ascending order; otherwise it
    // holds only the chosen one.
    for (int n = 0; n <= pb::kMaxSection; ++n)
        if ((all && (n == 0 || names.exists(n))) || (!all && n == section))
            sections.push_back(n);
    pelmar::records::RecordStore store(folder);

    // Import goes into the single chosen section. That section must be readable before anything is
    // added, and the importer receives its current entries along with the installed codes.
    if (action == "import") {
        std::string error;
        std::optional<std::string> text = pelmar::readWholeFile(file, &error);
        if (!text) {
            complain(printable(error));
            return 1;
        }
        std::optional<std::vector<pb::PhoneEntry>> existing = sectionEntries(store, section);
        if (!existing)
            return 1;
        std::vector<pb::CodeEntry> codes = pb::installedCodes(folder);
        pb::ImportedContacts read = endsWithCsv(file) ? pb::importCsv(*text, codes, *existing)
                                                      : pb::importVCards(*text, codes, *existing);
        std::size_t added = 0;
        // Each entry is added on its own, and a refused one moves to the skipped list as "name:
        // reason". A partial import therefore still exits 0, with both counts printed.
        for (const pb::PhoneEntry& entry : read.entries) {
            pelmar::records::FileResult result =
                store.addRec(pb::kPhoneBookKind, *pb::encodeEntry(entry));
            if (result.ok())
                ++added;
            else
                read.skipped.push_back(entry[pb::Name] + ": " + result.message);
        }
        for (const std::string& line : read.skipped)
            std::fprintf(stderr, "%s\n", printable(line).c_str());
        std::printf("%s%zu. %s%zu.\n", say("Imported: ", "Импортировано: ").c_str(), added,
                    say("Skipped: ", "Пропущено: ").c_str(), read.skipped.size());
        return 0;
    }

    std::string out;
    for (int n : sections) {
        // One unreadable section ends the command with status 1 before the replaceFileContent
        // call, so export writes no file when any section fails.
        std::optional<std::vector<pb::PhoneEntry>> entries = sectionEntries(store, n);
        if (!entries)
            return 1;
        if (action == "list") {
            std::printf("[%d] %s\n", n, printable(sectionTitle(names, n)).c_str());
            for (const pb::PhoneEntry& e : *entries)
                std::printf("  %s | %s | %s | %s | %s\n", printable(e[pb::Name]).c_str(),
                            printable(e[pb::Position]).c_str(),
                            printable(e[pb::Organisation]).c_str(),
                            printable(pb::dialText(e)).c_str(), printable(e[pb::Speed]).c_str());
        } else if (endsWithCsv(file)) {
            std::string csv = pb::exportCsv(*entries);
            // CSV sections are joined under the first section's header: each later section drops
            // everything up to and including its first newline. When there is no newline, npos + 1
            // wraps to 0 and the whole text is kept.
            out += out.empty() ? csv : csv.substr(csv.find('\n') + 1);
        } else {
            out += pb::exportVCards(*entries, sectionTitle(names, n), 3);
        }
    }
    if (action == "export") {
        // The target file is replaced with mode 0600, so only its owner can read or write it.
        if (pelmar::Status written = pelmar::replaceFileContent(file, out, 0600); !written) {
            complain(printable(failureText(written)));
            return 1;
        }
    }
    return 0;
}

}  // namespace pmfax
