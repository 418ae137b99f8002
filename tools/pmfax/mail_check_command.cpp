// pmfax mail check: connects to the account's POP3 and SMTP servers as the workers do and shows
// each server's dialogue (capabilities included, passwords as ****), whether it was encrypted,
// the certificate's subject, issuer and expiry, and whether the login was accepted. Nothing is fetched, sent or deleted.
#include <unistd.h>

#include <cstdio>

#include "command.h"
#include "mail_account.h"
#include "messages.h"
#include "pelmar/mail/pop3_session.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

namespace mail = pelmar::mail;

namespace {

mail::TraceSink printedTrace() {
    return [](std::string_view line) { std::printf("  %s\n", printable(line).c_str()); };
}

std::string where(const mail::Endpoint& endpoint) {
    return printable(endpoint.host) + ":" + std::to_string(endpoint.port);
}

// The server's certificate as it presented itself, trusted or not.
void showCertificate(const mail::MailConnection& connection) {
    const std::optional<mail::PeerCertificate>& certificate = connection.peerCertificate();
    if (!certificate)
        return;
    std::printf("%s%s\n", say("  Certificate: ", "  Сертификат: ").c_str(),
                printable(certificate->subject).c_str());
    std::printf("%s%s\n", say("    issued by: ", "    выдан: ").c_str(),
                printable(certificate->issuer).c_str());
    std::printf("%s%s\n", say("    valid until: ", "    действителен до: ").c_str(),
                printable(certificate->expires).c_str());
}

// The line that ends one server's check; its exit status.
int report(const std::string& name, bool encrypted, const mail::MailError& error,
           const std::string& done) {
    if (!error) {
        std::printf("%s: %s\n", name.c_str(), mailErrorMessage(error).c_str());
        return mailExitStatus(error);
    }
    std::printf(
        "%s: %s, %s\n", name.c_str(),
        encrypted
            ? say("encrypted, certificate trusted", "зашифровано, сертификат признан").c_str()
            : say("unencrypted (this computer only)", "без шифрования (только этот компьютер)")
                  .c_str(),
        done.c_str());
    return 0;
}

int checkPop3(const mail::MailAccount& account) {
    std::printf("POP3 %s\n", where(account.endpoint).c_str());
    mail::MailConnection connection;
    mail::Pop3Session session(connection, printedTrace());
    mail::MailError error = session.open(account.endpoint, account.user, account.password);
    mail::MailboxStatus status;
    if (error)
        error = session.stat(status);
    std::string done = say("login accepted, messages waiting: ", "вход принят, писем: ") +
                       std::to_string(status.messages);
    const bool encrypted = connection.encrypted();  // before QUIT closes the connection
    if (error)
        session.quit();
    showCertificate(connection);
    return report("POP3", encrypted, error, done);
}

// The name this computer greets the SMTP server with, as the sending worker does.
std::string heloName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

int checkSmtp(const mail::MailAccount& account) {
    std::printf("SMTP %s\n", where(account.endpoint).c_str());
    mail::MailConnection connection;
    mail::SmtpSession session(connection, printedTrace());
    mail::MailError error =
        session.open(account.endpoint, {account.user, account.password, heloName()});
    std::string done = account.user.empty()
                           ? say("no login (SMTPUser is not set)", "без входа (SMTPUser не задан)")
                           : say("login accepted", "вход принят");
    const bool encrypted = connection.encrypted();
    if (error)
        session.quit();
    showCertificate(connection);
    return report("SMTP", encrypted, error, done);
}

}  // namespace

int runMailCheck(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    takeTraceOption(args);  // the dialogue is always shown
    if (!args.empty()) {
        complain(say("unknown option ", "неизвестный параметр ") + printable(args[0]));
        return 2;
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    std::optional<mail::MailAccount> pop3 = pop3AccountOf(settings);
    std::optional<mail::MailAccount> smtp = smtpAccountOf(settings);
    if (!pop3 && !smtp)
        return 1;
    int status = 0;
    if (pop3)
        status = checkPop3(*pop3);
    if (smtp) {
        int smtpStatus = checkSmtp(*smtp);
        if (status == 0)
            status = smtpStatus;
    }
    return status != 0 ? status : (pop3 && smtp ? 0 : 1);
}

}  // namespace pmfax
