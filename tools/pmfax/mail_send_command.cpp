// pmfax mail send: mails one fax document (.pmx or TIFF) through the account's SMTP server and
// journals the outcome, naming the server's refusing reply when there is one.
#include <cstdio>
#include <filesystem>

#include "command.h"
#include "mail_account.h"
#include "messages.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

namespace mail = pelmar::mail;
namespace setting = pelmar::setting;

int runMailSend(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    const bool trace = takeTraceOption(args);
    std::vector<std::string> recipients;
    std::vector<std::string> files;
    // "--to" may be repeated, and each address is reduced by bareAddress. An address it rejects
    // ends the command with status 2. A trailing "--to" with no value is treated as an unknown
    // option.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--to" && i + 1 < args.size()) {
            std::optional<std::string> address = mail::bareAddress(args[++i]);
            if (!address) {
                complain(say("not a mail address: ", "это не почтовый адрес: ") +
                         printable(args[i]));
                return 2;
            }
            recipients.push_back(*address);
        } else if (args[i].starts_with("-")) {
            complain(say("unknown option ", "неизвестный параметр ") + printable(args[i]));
            return 2;
        } else {
            files.push_back(args[i]);
        }
    }
    // Exactly one file is required; none or two both give status 2.
    if (files.size() != 1) {
        complain(say("name one file to send", "укажите один файл для отправки"));
        return 2;
    }
    const std::filesystem::path file = files[0];
    std::error_code error;
    // The file is checked before the settings are loaded. The error_code overload does not throw,
    // so a missing or unreadable path simply gives status 1.
    if (!std::filesystem::is_regular_file(file, error)) {
        complain(say("cannot read ", "не удаётся прочитать ") + printable(file.string()));
        return 1;
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    // The Recipient setting is read only when no --to was given.
    if (recipients.empty()) {
        std::optional<std::string> address = mail::bareAddress(settings.get(setting::Recipient));
        if (!address) {
            complain(say("no recipient: give --to ADDRESS or set Recipient in [EMAIL]",
                         "нет получателя: укажите --to АДРЕС или задайте Recipient в [EMAIL]"));
            return 2;
        }
        recipients.push_back(*address);
    }
    std::optional<std::string> sender = mail::bareAddress(settings.get(setting::MailSender));
    // A missing sender is a settings problem, so the status is 1, unlike a missing recipient,
    // which gives 2.
    if (!sender) {
        complain(say("no sender address: set Sender in the [EMAIL] section of ",
                     "нет адреса отправителя: задайте Sender в разделе [EMAIL] файла ") +
                 printable(settings.file().path().string()));
        return 1;
    }
    std::optional<mail::MailAccount> account = smtpAccountOf(settings);
    if (!account)
        return 1;
    mail::SendJob job;
    job.from = *sender;
    job.recipients = recipients;
    job.subject = settings.get(setting::FaxSubject);
    // Only the base name appears in the body; for example, /tmp/a.pmx gives "a.pmx".
    job.text = say("A fax document is attached: ", "Факс во вложении: ") + file.filename().string();
    job.file = file;
    // Only the exact text "uuencode" selects uuencoding; any other value, including an empty one,
    // gives MIME.
    job.encoding = settings.get(setting::AttachmentEncoding) == "uuencode"
                       ? mail::AttachmentEncoding::Uuencode
                       : mail::AttachmentEncoding::Mime;
    mail::SendResult sent = mail::sendFaxMail(*account, job, mailContextOf(settings, trace));
    // A MailError tests false when it holds a failure, so this branch maps that failure to the
    // exit status.
    if (!sent.error) {
        complain(mailErrorMessage(sent.error));
        return mailExitStatus(sent.error);
    }
    // The first recipient is printed on the "Sent to" line, and each further one follows on its
    // own indented line.
    std::printf("%s%s\n", say("Sent to ", "Отправлено: ").c_str(),
                printable(recipients.front()).c_str());
    for (size_t i = 1; i < recipients.size(); ++i)
        std::printf("  %s\n", printable(recipients[i]).c_str());
    return 0;
}

}  // namespace pmfax
