// pmfax mail fetch: one POP3 session that stores the mailed faxes in InBox, journals them and
// deletes each mail only once its fax is stored; everything else stays on the server.
#include <cstdio>
#include <filesystem>

#include "command.h"
#include "mail_account.h"
#include "installation_folder.h"
#include "messages.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

namespace mail = pelmar::mail;

int runMailFetch(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    // "--trace" is removed first, so it may stand anywhere among the arguments.
    const bool trace = takeTraceOption(args);
    std::optional<std::string> subject;
    for (size_t i = 0; i < args.size(); ++i) {
        // A "--subject" with no value after it falls to the unknown-option branch and exits with
        // 2. An empty value is kept as given and is not replaced by the setting.
        if (args[i] == "--subject" && i + 1 < args.size()) {
            subject = args[++i];
        } else {
            complain(say("unknown option ", "неизвестный параметр ") + printable(args[i]));
            return 2;
        }
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    if (!installationFolderExists(settings))
        return 1;
    std::optional<mail::MailAccount> account = pop3AccountOf(settings);
    if (!account)
        return 1;
    mail::FetchResult fetched =
        mail::fetchFaxMail(*account, subject.value_or(settings.get(pelmar::setting::FaxSubject)),
                           mailContextOf(settings, trace));
    // A MailError tests false when it holds a failure, and then the whole fetch ends with that
    // failure's status.
    if (!fetched.error) {
        complain(mailErrorMessage(fetched.error));
        return mailExitStatus(fetched.error);
    }
    std::printf("%s%d%s%d\n", say("Faxes stored in InBox: ", "Сохранено факсов в InBox: ").c_str(),
                fetched.stored,
                say(", mail left on the server: ", ", оставлено писем на сервере: ").c_str(),
                fetched.left);
    // The counts are printed even then; any fax not stored makes the exit status 1.
    if (fetched.failed > 0) {
        complain(say("faxes not stored (their mail stays on the server): ",
                     "не сохранено факсов (письма остались на сервере): ") +
                 std::to_string(fetched.failed));
        return 1;
    }
    return 0;
}

}  // namespace pmfax
