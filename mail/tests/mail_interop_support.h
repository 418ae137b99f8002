// What the mail interop tests share: an installation folder with InBox and the journal, a
// worker context that keeps the trace, and counting the journal's records.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "mail_servers.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::mail::testing {

struct Installation {
    pelmar::testing::TempFolder folder;
    std::vector<std::string> traceLines;
    std::mutex traceMutex;

    Installation();
    WorkerContext context();
    std::filesystem::path inbox() const { return folder.path() / "InBox"; }
    std::string trace();
    // Each progress call of the workers (done, total), in order; taken and cleared.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> takeProgress();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progressCalls;
    // Files in InBox (names), sorted.
    std::vector<std::string> inboxFiles() const;
    // Journal records: result field and path field of each.
    struct Record {
        std::string path, result, note;
        char kind;
    };
    std::vector<Record> journal() const;
};

MailAccount pop3Account(const MailServers& servers, Security security = Security::StartTls);
MailAccount smtpAccount(const MailServers& servers, Security security = Security::StartTls);

// A 3-page TIFF made from the sample letter.
std::string threePageTiff();

}  // namespace pelmar::mail::testing
