// The two mail jobs: fetching faxes from a POP3 mailbox into InBox, and sending one fax
// document by SMTP. Each runs one session to its end and says how it went; both journal what
// they stored or sent.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pelmar/mail/mail_error.h"
#include "pelmar/mail/mail_socket.h"
#include "pelmar/mail/mime_writer.h"
#include "pelmar/records/journal_writer.h"

namespace pelmar::mail {

inline constexpr std::uint64_t kMaxFetchedMailBytes = 32ull << 20;

struct MailAccount {
    Endpoint endpoint;
    std::string user;
    std::string password;
};

// How far the mail being moved has come, in bytes: of the fax file when sending, of the message
// (its size as the server lists it) when fetching. Called as the bytes move, the last time
// with done == total once the mail has moved whole.
using TransferProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct WorkerContext {
    std::filesystem::path installFolder;
    records::journal::JournalStyle style;
    Timeouts timeouts;
    int cancelFd = -1;
    TraceSink trace;
    TransferProgress progress;
};

struct FetchResult {
    MailError error;
    int stored = 0;  // faxes stored and journalled
    int left = 0;    // mail left on the server (no fax, unreadable, too large, refused)
    int failed = 0;  // mail whose fax could not be stored or journalled (left on the server)
};

// Fetches every message whose subject holds `subjectFilter` (any case; empty matches all).
FetchResult fetchFaxMail(const MailAccount& account, const std::string& subjectFilter,
                         const WorkerContext& context);

struct SendJob {
    std::string from;
    std::vector<std::string> recipients;
    std::string subject;
    std::string text;
    std::filesystem::path file;
    AttachmentEncoding encoding = AttachmentEncoding::Mime;
};

struct SendResult {
    MailError error;
};

SendResult sendFaxMail(const MailAccount& account, const SendJob& job,
                       const WorkerContext& context);

// Points at which a test can stop the fetcher (to kill it there).
enum class FetchStage { Retrieved, FileStored, Journalled, Deleted };
void setFetchStageHookForTesting(std::function<void(FetchStage)> hook);

}  // namespace pelmar::mail
