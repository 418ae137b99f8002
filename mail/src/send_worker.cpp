#include <unistd.h>

#include <fstream>
#include <iterator>

#include "pelmar/mail/mail_journal.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/mail/smtp_session.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

namespace {

constexpr std::uint64_t kMaxSentFileBytes = 64ull << 20;

long utcOffsetMinutes() {
    time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return local.tm_gmtoff / 60;
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    std::string host(name);
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return "localhost";
    return host;
}

MailError prepare(const SendJob& job, OutgoingMail& mail) {
    std::optional<std::string> from = bareAddress(job.from);
    if (!from)
        return mailError(MailFailure::LocalError, "the sender's address is not usable");
    if (job.recipients.empty())
        return mailError(MailFailure::LocalError, "no recipient");
    FaxMail fax;
    fax.from = *from;
    for (const std::string& recipient : job.recipients) {
        std::optional<std::string> address = bareAddress(recipient);
        if (!address)
            return mailError(MailFailure::LocalError, "the recipient's address is not usable: " +
                                                          cleanServerText(recipient));
        fax.recipients.push_back(*address);
    }
    std::error_code error;
    auto size = fs::file_size(job.file, error);
    if (error || size > kMaxSentFileBytes)
        return mailError(MailFailure::LocalError,
                         job.file.string() + (error ? ": " + error.message() : ": too large"));
    std::ifstream in(job.file, std::ios::binary);
    if (!in)
        return mailError(MailFailure::LocalError, job.file.string() + ": cannot be read");
    fax.fileBytes.assign(std::istreambuf_iterator<char>(in), {});
    fax.fileName = job.file.filename().string();
    fax.subject = job.subject;
    fax.text = job.text;
    fax.moment = processClock().localNow();
    fax.utcOffsetMinutes = utcOffsetMinutes();
    mail.sender = fax.from;
    mail.recipients = fax.recipients;
    mail.data = composeFaxMail(fax, job.encoding);
    return MailError::success();
}

}  // namespace

SendResult sendFaxMail(const MailAccount& account, const SendJob& job,
                       const WorkerContext& context) {
    SendResult result;
    OutgoingMail mail;
    result.error = prepare(job, mail);
    if (result.error) {
        MailConnection connection(context.timeouts, context.cancelFd);
        SmtpSession session(connection, context.trace);
        result.error =
            session.open(account.endpoint, SmtpLogin{account.user, account.password, hostName()});
        if (result.error)
            result.error = session.send(mail);
        if (result.error || result.error.failure == MailFailure::ServerRefused)
            session.quit();
    }
    std::string recipients;
    for (const std::string& recipient : job.recipients)
        recipients += (recipients.empty() ? "" : ", ") + recipient;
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
