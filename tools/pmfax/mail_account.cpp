/*
 * Maps each mail failure to a command exit status and renders errors in the installation's
 * language. It builds the POP3 and SMTP accounts through one shared builder that differs only in
 * which settings it reads. It also builds the worker context and strips "--trace" from arguments.
 * Invalid settings are reported here, so callers only check for an empty result.
 */
#include "mail_account.h"

#include <cstdio>

#include "messages.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

namespace mail = pelmar::mail;
namespace setting = pelmar::setting;

// Connection problems give 3, trust refusals 4, a refused login 5 and other server refusals 6.
// Cancellation and local errors give 1.
int mailExitStatus(const mail::MailError& error) {
    switch (error.failure) {
        case mail::MailFailure::None:
            return 0;
        case mail::MailFailure::UnresolvedName:
        case mail::MailFailure::ConnectionError:
        case mail::MailFailure::ServerSilent:
            return 3;
        case mail::MailFailure::CertificateRefused:
        case mail::MailFailure::PlainRefused:
            return 4;
        case mail::MailFailure::LoginRefused:
            return 5;
        case mail::MailFailure::ServerRefused:
            return 6;
        case mail::MailFailure::Cancelled:
        case mail::MailFailure::LocalError:
            return 1;
    }
    // Reached only for a failure value outside the listed cases; it is then treated as a plain
    // failure.
    return 1;
}

std::string mailErrorMessage(const mail::MailError& error) {
    // The flag passed is true whenever the installation's language is not English.
    return printable(mail::mailErrorText(error, !english()));
}

namespace {

// Returns nothing, after complaining, when the server setting is empty or the security text is not
// recognised. Any other value, including an empty user, still yields an account.
std::optional<mail::MailAccount> accountOf(const pelmar::Settings& settings,
                                           const pelmar::TextSetting& server,
                                           const pelmar::IntSetting& port,
                                           const pelmar::TextSetting& security,
                                           const pelmar::TextSetting& user,
                                           const pelmar::SecretSetting& password) {
    mail::MailAccount account;
    account.endpoint.host = settings.get(server);
    if (account.endpoint.host.empty()) {
        complain(say("no mail server is set: set ", "не указан почтовый сервер: задайте ") +
                 std::string(server.key) +
                 say(" in the [EMAIL] section of ", " в разделе [EMAIL] файла ") +
                 printable(settings.file().path().string()));
        return std::nullopt;
    }
    account.endpoint.port = static_cast<std::uint16_t>(settings.get(port));
    std::optional<mail::Security> transport = mail::securityFromText(settings.get(security));
    if (!transport) {
        complain(std::string(security.key) +
                 say(" must be tls, starttls or plain", " должен быть tls, starttls или plain"));
        return std::nullopt;
    }
    account.endpoint.security = *transport;
    // The CA file and the loopback permission come from the same settings for both POP3 and SMTP.
    account.endpoint.caFile = settings.get(setting::CAFile);
    // Only the value 1 allows plain transport to loopback; any other value leaves it off.
    account.endpoint.allowPlainLoopback = settings.get(setting::AllowPlainLoopback) == 1;
    account.user = settings.get(user);
    // A password that is not stored becomes the empty string.
    account.password = settings.get(password).value_or("");
    return account;
}

}  // namespace

std::optional<mail::MailAccount> pop3AccountOf(const pelmar::Settings& settings) {
    return accountOf(settings, setting::POP3Server, setting::POP3Port, setting::POP3Security,
                     setting::User, setting::PW);
}

std::optional<mail::MailAccount> smtpAccountOf(const pelmar::Settings& settings) {
    return accountOf(settings, setting::SMTPServer, setting::SMTPPort, setting::SMTPSecurity,
                     setting::SMTPUser, setting::SMTPPW);
}

mail::WorkerContext mailContextOf(const pelmar::Settings& settings, bool trace) {
    mail::WorkerContext context;
    context.installFolder = settings.installFolder();
    context.style = {settings.english() ? pelmar::records::journal::Language::English
                                        : pelmar::records::journal::Language::Russian,
                     settings.dateOrder()};
    if (trace)
        context.trace = [](std::string_view line) {
            std::fprintf(stderr, "%s\n", printable(line).c_str());
        };
    return context;
}

// Removes every "--trace", not just the first. For example, ["--trace", "x", "--trace"] becomes
// ["x"] and the call returns true.
bool takeTraceOption(std::vector<std::string>& args) {
    bool found = false;
    for (auto it = args.begin(); it != args.end();) {
        if (*it == "--trace") {
            found = true;
            // erase returns the element after the removed one, so the loop must not advance here
            // or it would skip an argument.
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

}  // namespace pmfax
