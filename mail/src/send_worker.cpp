/*
 * Sends one file as a mail over SMTP and records the attempt in the journal. sendFaxMail first
 * runs prepare, which checks the addresses and the file size and fills a FaxMail. Only if that
 * succeeds does it open an SmtpSession, log in and call transfer. transfer streams the file
 * through writeFaxMail into the session while reporting progress. Whatever the outcome, a sent
 * event naming the file and the recipients is appended to the journal.
 */
#include <unistd.h>

#include <fstream>

#include "pelmar/mail/mail_journal.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/mail/smtp_session.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

namespace {

// Files over 64 MiB are refused by prepare before any connection is made.
constexpr std::uint64_t kMaxSentFileBytes = 64ull << 20;

long utcOffsetMinutes() {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, so an offset of 3600 gives 60.
    return local.tm_gmtoff / 60;
}

std::string hostName() {
    char name[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname cuts it short. A failure, an empty name, or any character other than letters,
    // digits, '-' and '.' falls back to localhost.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host(name);
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return "localhost";
    return host;
}

MailError prepare(const SendJob& job, FaxMail& fax, std::uint64_t& fileSize) {
    std::optional<std::string> from = bareAddress(job.from);
    if (!from)
        return mailError(MailFailure::LocalError, "the sender's address is not usable");
    if (job.recipients.empty())
        return mailError(MailFailure::LocalError, "no recipient");
    fax.from = *from;
    for (const std::string& recipient : job.recipients) {
        std::optional<std::string> address = bareAddress(recipient);
        if (!address)
            return mailError(MailFailure::LocalError, "the recipient's address is not usable: " +
                                                          cleanServerText(recipient));
        fax.recipients.push_back(*address);
    }
    std::error_code error;
    // A file whose size cannot be read is refused with the system's message, and one over the
    // limit with "too large".
    fileSize = fs::file_size(job.file, error);
    if (error || fileSize > kMaxSentFileBytes)
        return mailError(MailFailure::LocalError,
                         job.file.string() + (error ? ": " + error.message() : ": too large"));
    fax.fileName = job.file.filename().string();
    fax.subject = job.subject;
    fax.text = job.text;
    fax.moment = processClock().localNow();
    fax.utcOffsetMinutes = utcOffsetMinutes();
    return MailError::success();
}

// Sends the mail with the file read, encoded and stuffed a chunk at a time.
MailError transfer(SmtpSession& session, const SendJob& job, const FaxMail& fax,
                   std::uint64_t fileSize, const WorkerContext& context) {
    std::ifstream in(job.file, std::ios::binary);
    if (!in)
        return mailError(MailFailure::LocalError, job.file.string() + ": cannot be read");
    std::uint64_t reported = 0;
    bool reportedAny = false;
    auto done = [&](std::uint64_t bytes) {
        reported = bytes;
        reportedAny = true;
        if (context.progress)
            context.progress(bytes, fileSize);
    };
    // Base64 and uuencode both make about 4 characters of 3 bytes, with line ends.
    std::uint64_t sizeHint = fileSize / 3 * 4 + fileSize / 20 + 4096 + fax.text.size();
    MailError sent =
        session.send(fax.from, fax.recipients, sizeHint, [&](const SmtpSession::MessageSink& put) {
            std::string error;
            if (!writeFaxMail(fax, in, job.encoding, put, &error, done) && !error.empty())
                return mailError(MailFailure::LocalError, job.file.string() + ": " + error);
            return MailError::success();
        });
    // Makes sure a successful send ends with a progress report of the full size, even if the
    // writer reported nothing or less than the whole file.
    if (sent && (!reportedAny || reported != fileSize))
        done(fileSize);
    return sent;
}

}  // namespace

SendResult sendFaxMail(const MailAccount& account, const SendJob& job,
                       const WorkerContext& context) {
    SendResult result;
    FaxMail fax;
    std::uint64_t fileSize = 0;
    result.error = prepare(job, fax, fileSize);
    if (result.error) {
        MailConnection connection(context.timeouts, context.cancelFd);
        SmtpSession session(connection, context.trace);
        result.error =
            session.open(account.endpoint, SmtpLogin{account.user, account.password, hostName()});
        if (result.error)
            result.error = transfer(session, job, fax, fileSize, context);
        // QUIT is sent after success or after a server refusal; other failures do not quit the
        // session here.
        if (result.error || result.error.failure == MailFailure::ServerRefused)
            session.quit();
    }
    std::string recipients;
    for (const std::string& recipient : job.recipients)
        recipients += (recipients.empty() ? "" : ", ") + recipient;
    // The journal entry is written even when prepare failed, and a journal failure is only traced,
    // never returned.
    Status journalled = appendMailRecord(
        context.installFolder,
        records::journal::mailSentEvent(job.file.string(), processClock().localNow(), recipients,
                                        result.error.ok()),
        context.style);
    if (!journalled && context.trace)
        context.trace("the journal cannot be written: " + journalled.message());
    return result;
}

}  // namespace pelmar::mail
