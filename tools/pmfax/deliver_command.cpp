// pmfax deliver: the delivery server without the console: switched on or off, its rules listed,
// added and removed, and one cycle run now (mail fetched, faxes mailed on, trusted mail faxed out).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "command.h"
#include "mail_account.h"
#include "installation_folder.h"
#include "messages.h"
#include "modem_port.h"
#include "number_option.h"
#include "pelmar/console/delivery_moments.h"
#include "pelmar/delivery/delivery_cycle.h"
#include "pelmar/delivery/delivery_texts.h"
#include "pelmar/delivery/rule_book.h"
#include "pelmar/delivery/sender_check.h"
#include "pelmar/line/port_lock.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/secret_store.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_store.h"

namespace pmfax {

namespace delivery = pelmar::delivery;
namespace mail = pelmar::mail;
namespace setting = pelmar::setting;

namespace {

// Both the English and the Russian usage text; `say` picks one by the current language, and on the
// no-argument and `--help` paths it runs before `useLanguageOf`.
std::string deliverUsage() {
    return say(
        "usage: pmfax deliver on|off|status\n"
        "       pmfax deliver --once [--trace]\n"
        "       pmfax deliver rules list | add fm NUMBER ADDRESS | add mf ADDRESS NUMBER | remove N\n"
        "  on, off: switch the delivery server on or off; status: show it\n"
        "  --once: run one cycle now (0 when nothing failed)\n"
        "  rules add mf prints the secret word the sender puts in the subject, once\n",
        "использование: pmfax deliver on|off|status\n"
        "       pmfax deliver --once [--trace]\n"
        "       pmfax deliver rules list | add fm НОМЕР АДРЕС | add mf АДРЕС НОМЕР | remove N\n"
        "  on, off: включить или выключить сервер рассылки; status: показать его состояние\n"
        "  --once: выполнить один цикл сейчас (0, если ничего не сорвалось)\n"
        "  rules add mf печатает секретное слово для темы письма отправителя, один раз\n");
}

// Writes a moment as "YYYY-MM-DD hh:mm:ss" with zero-padded fields (month 3 prints as "03"); an
// absent moment prints as "-".
std::string momentText(const std::optional<pelmar::LocalDateTime>& moment) {
    if (!moment)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", moment->year, moment->month,
                  moment->day, moment->hour, moment->minute, moment->second);
    return text;
}

// Turns a rule-validation problem into the message shown to the user.
std::string problemText(delivery::RuleProblem problem) {
    switch (problem) {
    case delivery::RuleProblem::EmptyField:
        return say("Parameters are not defined", "Параметры не определены");
    case delivery::RuleProblem::BadNumber:
        return say("the fax number may hold digits, \"+\" and blanks (at least 3 digits)",
                   "номер факса может содержать цифры, \"+\" и пробелы (не менее 3 цифр)");
    case delivery::RuleProblem::BadAddress:
        return say("the address must be one plain address such as boss@example.com",
                   "адрес должен быть одним простым адресом, например boss@example.com");
    case delivery::RuleProblem::TooLong:
        return say("a field is longer than 80 characters", "поле длиннее 80 символов");
    }
    // Reached only for a value outside the listed enumerators, which gives an empty message.
    return {};
}

// Reports a failed add or remove and returns its exit code: 2 for invalid input, as for a usage
// error, and 1 for every other outcome.
int ruleFailure(const delivery::RuleResult& result) {
    switch (result.outcome) {
    case delivery::RuleOutcome::Invalid:
        // An Invalid result that carries no problem is reported as an empty field.
        complain(problemText(result.problem.value_or(delivery::RuleProblem::EmptyField)));
        return 2;
    case delivery::RuleOutcome::Duplicate:
        complain(say("the rule is already listed", "такое правило уже есть"));
        return 1;
    case delivery::RuleOutcome::Changed:
        complain(say("the rules were changed meanwhile: list them again",
                     "правила изменились: посмотрите список ещё раз"));
        return 1;
    case delivery::RuleOutcome::Damaged:
        complain(say("SrvTl.dat is damaged; it is left as it is",
                     "файл SrvTl.dat повреждён; он оставлен без изменений"));
        return 1;
    // Any other outcome counts as a write failure, and the store's message is passed through
    // `printable` before it is shown.
    default:
        complain(say("the rules could not be written: ", "не удалось записать правила: ") +
                 printable(result.message));
        return 1;
    }
}

// Arguments that do not form a command (the usage is shown); other failures say what is wrong.
constexpr int kBadSyntax = -1;

// Runs `deliver rules`: `list`, `add` and `remove`, each of which needs its exact argument count.
// It returns `kBadSyntax` for any other shape so that the caller prints the usage.
int runRules(const pelmar::Settings& settings, const std::vector<std::string>& args) {
    // The rule book is loaded before the arguments are checked, so each subcommand works on the
    // rules as they were read at that moment.
    pelmar::records::RecordStore store(settings.installFolder());
    delivery::RuleBook book(store);
    book.load();
    pelmar::SecretStore secrets(settings.config().secretsPath());
    if (args.empty())
        return kBadSyntax;
    // A damaged rule file is reported rather than listed, so no partial list is printed.
    if (args[0] == "list" && args.size() == 1) {
        if (book.damaged())
            return ruleFailure({delivery::RuleOutcome::Damaged, std::nullopt, ""});
        int n = 0;
        // Numbering starts at 1 and follows the order of `rows()`; `remove N` relies on the same
        // order.
        for (const delivery::RuleRow& row : book.rows())
            std::printf("%d  %s  %s -> %s\n", ++n,
                        std::string(delivery::kindCode(row.rule.kind)).c_str(),
                        printable(row.rule.source).c_str(),
                        printable(row.rule.destination).c_str());
        if (n == 0)
            std::printf("%s\n", say("No rules.", "Правил нет.").c_str());
        return 0;
    }
    // `add` needs exactly four words: `add`, the kind, then the two fields in the order the usage
    // gives for that kind.
    if (args[0] == "add" && args.size() == 4) {
        // Only `fm` and `mf` are kinds; any other word is a syntax error and is not reported as an
        // invalid rule.
        std::optional<delivery::RuleKind> kind =
            args[1] == "fm" ? std::optional(delivery::RuleKind::FaxToMail)
            : args[1] == "mf" ? std::optional(delivery::RuleKind::MailToFax)
                              : std::nullopt;
        if (!kind)
            return kBadSyntax;
        // The two fields go in unchecked; `book.add` validates them and reports Invalid,
        // Duplicate, Changed or Damaged.
        delivery::DeliveryRule rule{*kind, args[2], args[3]};
        delivery::RuleResult added = book.add(rule);
        if (!added.ok())
            return ruleFailure(added);
        if (*kind == delivery::RuleKind::MailToFax) {
            // A new secret each time a rule for the address is saved; the old one stops working.
            std::string secret = delivery::makeSecretWord();
            // The secret is filed under the name `secretNameFor` derives from the rule's address,
            // so rules whose addresses map to the same name share one secret.
            pelmar::Status kept = secrets.set(delivery::secretNameFor(rule.address()), secret);
            // By this point `book.add` has already saved the rule, so this failure returns 1 and
            // the rule stays in place.
            if (!kept.ok()) {
                complain(failureText(kept));
                return 1;
            }
            std::printf("%s%s\n%s\n", say("Secret word (shown once): ", "Секретное слово (показано один раз): ").c_str(),
                        secret.c_str(),
                        say("Mail from this address is faxed only when its subject holds this word.",
                            "Письмо с этого адреса отправляется факсом, только если в теме есть это слово.")
                            .c_str());
        } else {
            std::printf("%s\n", say("Rule added.", "Правило добавлено.").c_str());
        }
        return 0;
    }
    // N is the number printed by `rules list`, counted from 1.
    if (args[0] == "remove" && args.size() == 2) {
        std::optional<int> n = wholeNumber(args[1]);
        // A number that is not whole, or lies outside 1..size, is refused with exit code 2 before
        // anything is written.
        if (!n || *n < 1 || static_cast<std::size_t>(*n) > book.rows().size()) {
            complain(say("no rule with that number: see \"pmfax deliver rules list\"",
                         "нет правила с таким номером: см. \"pmfax deliver rules list\""));
            return 2;
        }
        // The row is copied, so it stays usable after the removal changes the book.
        delivery::RuleRow row = book.rows()[static_cast<std::size_t>(*n - 1)];
        delivery::RuleResult removed = book.remove({row});
        if (!removed.ok())
            return ruleFailure(removed);
        // A mail-to-fax secret is dropped only when none of the book's remaining mail-to-fax rows,
        // read after the removal, maps to the same secret name.
        if (row.rule.kind == delivery::RuleKind::MailToFax) {
            bool stillUsed = false;
            // Names are compared through `secretNameFor`, so two addresses count as the same
            // whenever they map to one secret name.
            for (const delivery::RuleRow& other : book.rowsOf(delivery::RuleKind::MailToFax))
                stillUsed |= delivery::secretNameFor(other.rule.address()) ==
                             delivery::secretNameFor(row.rule.address());
            if (!stillUsed)
                secrets.remove(delivery::secretNameFor(row.rule.address()));
        }
        std::printf("%s\n", say("Rule removed.", "Правило удалено.").c_str());
        return 0;
    }
    return kBadSyntax;
}

// The mailbox of the [EMAIL] settings.
class SettingsMailbox final : public delivery::DeliveryMailbox {
  public:
    // Holds the settings by reference, so the settings must outlive the mailbox, as they do in
    // `runOnce`.
    SettingsMailbox(const pelmar::Settings& settings, bool trace)
        : settings_(settings), trace_(trace) {}

    // Fetches fax mail from the POP3 account given in the settings; on failure it returns false
    // and puts the reason in `why`.
    bool fetch(std::string& why) override {
        std::optional<mail::MailAccount> account = pop3AccountOf(settings_);
        if (!account) {
            why = say("no POP3 server is set", "не задан сервер POP3");
            return false;
        }
        // The configured fax subject and a mail context carrying the trace flag go with the fetch.
        mail::FetchResult fetched = mail::fetchFaxMail(
            *account, settings_.get(setting::FaxSubject), mailContextOf(settings_, trace_));
        if (!fetched.error) {
            why = mailErrorMessage(fetched.error);
            return false;
        }
        return true;
    }

    // Mails `file` to the given addresses through the SMTP account, from the configured sender.
    bool send(const std::vector<std::string>& addresses, const std::filesystem::path& file,
              std::string& why) override {
        // Both a plain sender address and an SMTP account are required; if either is missing,
        // nothing is attempted.
        std::optional<std::string> sender = mail::bareAddress(settings_.get(setting::MailSender));
        std::optional<mail::MailAccount> account = smtpAccountOf(settings_);
        if (!sender || !account) {
            why = say("Sender or SMTPServer is not set in [EMAIL]",
                      "в [EMAIL] не заданы Sender или SMTPServer");
            return false;
        }
        mail::SendJob job;
        job.from = *sender;
        job.recipients = addresses;
        // The outgoing mail uses the same fax subject the fetch is given, and a fixed body text.
        job.subject = settings_.get(setting::FaxSubject);
        job.text = "Automated delivery";
        job.file = file;
        mail::SendResult sent = mail::sendFaxMail(*account, job, mailContextOf(settings_, trace_));
        if (!sent.error) {
            why = mailErrorMessage(sent.error);
            return false;
        }
        return true;
    }

  private:
    const pelmar::Settings& settings_;
    bool trace_;
};

// Without the console nobody else holds the line: faxes go out through "pmfax send".
class CommandLineContext final : public pelmar::console::DeliveryContext {
  public:
    // Without the console there is no line to hand back, so releasing does nothing and taking
    // always succeeds.
    void releaseLine() override {}
    bool takeLine() override { return true; }
    bool sendFax(const std::string& documentPath, const std::string& number) override {
        // Each fax runs `pmfax send NUMBER DOCUMENT` in this process, and only exit code 0 counts
        // as sent.
        return runSend({number, documentPath}) == 0;
    }
    void showNumber(const std::string& number) override {
        std::printf("%s%s\n", say("Faxing to ", "Отправка факса на ").c_str(),
                    printable(number).c_str());
    }
    // Always false, so the context never reports itself expired to the cycle.
    bool expired() const override { return false; }
};

// Runs one delivery cycle on its own and prints the counts. It returns 1 when anything failed or
// the rule file is damaged, and 0 otherwise.
int runOnce(const pelmar::Settings& settings, bool trace) {
    pelmar::records::RecordStore store(settings.installFolder());
    // PELMAR_NMCLI names another nmcli (tests give one that answers as a recorded system would).
    const char* nmcli = std::getenv("PELMAR_NMCLI");
    // An unset or empty `PELMAR_NMCLI` falls back to the `nmcli` found on the search path.
    delivery::NmcliNetworkControl network(nmcli && *nmcli ? nmcli : "nmcli");
    SettingsMailbox mailbox(settings, trace);
    pelmar::SecretStore secrets(settings.config().secretsPath());
    pelmar::SystemClock clock;
    // Converted TIFF files go into the `Temp` folder of the installation.
    std::filesystem::path temporary = settings.installFolder() / "Temp";

    // The parts point at locals of this function and the lambdas capture by reference, so the
    // cycle must not outlive this call.
    delivery::CycleParts parts;
    parts.settings = &settings;
    parts.store = &store;
    parts.network = &network;
    parts.mailbox = &mailbox;
    parts.clock = &clock;
    // With no port configured, the modem counts as free. Otherwise it is free only when its device
    // resolves and no process holds a port lock on it.
    parts.modemFree = [&settings] {
        if (!portConfigured(settings))
            return true;
        // An empty override means that only the port setting chooses the device.
        std::optional<std::filesystem::path> device = modemDevice(settings, "");
        return device && !pelmar::line::portLockHolder(*device, pelmar::line::PortLockFolders{});
    };
    parts.pause = [](std::chrono::milliseconds) {};  // pmfax holds no line to give up
    parts.secretOf = [&secrets](const std::string& address) {
        return secrets.get(delivery::secretNameFor(address));
    };
    // Converts a `.pmx` file to a TIFF file with `pmfax convert` and returns its path, or nullopt
    // when the conversion exits nonzero.
    parts.asTiff = [&](const std::filesystem::path& pmx) -> std::optional<std::filesystem::path> {
        std::error_code ignored;
        // Errors are ignored here; a folder that cannot be made shows up as a failed conversion.
        std::filesystem::create_directories(temporary, ignored);
        // The name comes from the stem, so `fax1.pmx` becomes `Temp/fax1.tif`, and two documents
        // with the same stem write the same file.
        std::filesystem::path tiff = temporary / (pmx.stem().string() + ".tif");
        if (runConvert({pmx.string(), tiff.string()}) != 0)
            return std::nullopt;
        return tiff;
    };
    parts.trace = [](const std::string& line) {
        std::printf("%s\n", printable(line).c_str());
    };
    delivery::DeliveryServerCycle cycle(parts);
    CommandLineContext context;
    cycle.run(context);
    // The report is read after `run` has returned.
    const delivery::CycleReport& report = cycle.lastReport();
    if (report.networkManagerMissing)
        complain(say("NetworkManager is not available", "NetworkManager недоступен"));
    // The failure count adds the failed forwards, the failed faxes and 1 for a failed fetch; for
    // example, 2 forwards, 0 faxes and a failed fetch print 3.
    std::printf("%s%d, %s%d, %s%d, %s%d\n", say("mailed on: ", "переслано почтой: ").c_str(),
                report.forwarded, say("faxed: ", "отправлено факсом: ").c_str(), report.faxed,
                say("refused: ", "отклонено: ").c_str(), report.refused,
                say("failed: ", "не удалось: ").c_str(),
                report.forwardsFailed + report.faxesFailed + (report.fetchFailed ? 1 : 0));
    // A damaged rule file gives exit code 1 even when every count of failures is zero.
    return report.anyFailure() || report.rulesDamaged ? 1 : 0;
}

}  // namespace

// Runs `pmfax deliver` and returns the exit code: 2 for usage errors, 1 for failures, 0 on
// success.
int runDeliver(const std::vector<std::string>& argsIn) {
    // The arguments are copied because `takeTraceOption` removes `--trace` from them, and the
    // `on`/`off` branch rewrites `args[0]`.
    std::vector<std::string> args = argsIn;
    // With no arguments, the usage goes to stderr with exit code 2; `--help` or `-h` sends it to
    // stdout with exit code 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fprintf(args.empty() ? stderr : stdout, "%s", deliverUsage().c_str());
        return args.empty() ? 2 : 0;
    }
    const bool trace = takeTraceOption(args);
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    // The language is set from the settings before any later message is chosen.
    useLanguageOf(settings);
    if (!installationFolderExists(settings))
        return 1;
    int status = kBadSyntax;
    pelmar::SystemClock clock;
    // `on` is refused while answering (`ARMOn`) is off, before any setting is changed.
    if (args.size() == 1 && args[0] == "on" && !settings.get(setting::ARMOn)) {
        // The console runs the cycles while it waits for calls; headless, "pmfax deliver
        // --once" runs one.
        delivery::TwoLines why = delivery::needsAnsweringText(!english());
        complain(std::string(why.first) + "\n" + std::string(why.second) +
                 say("\n(switch answering on in the console; \"pmfax deliver --once\" runs a cycle now)",
                     "\n(включите автоответчик в консоли; \"pmfax deliver --once\" выполняет цикл сейчас)"));
        return 1;
    }
    // After a successful switch, the command falls through to print the new status.
    if (args.size() == 1 && (args[0] == "on" || args[0] == "off")) {
        pelmar::Status switched =
            pelmar::console::switchDeliveryServer(settings, args[0] == "on", clock.localNow());
        if (!switched.ok()) {
            complain(failureText(switched));
            return 1;
        }
        // Rewriting the argument reuses the status branch below to print the state just written.
        args[0] = "status";
    }
    if (args.size() == 1 && args[0] == "status") {
        // The server counts as on only when `ADServerOn` is exactly 1.
        bool on = settings.get(setting::ADServerOn) == 1;
        std::printf("%s%s\n", say("Delivery server: ", "Сервер рассылки: ").c_str(),
                    on ? say("on", "включён").c_str() : say("off", "выключен").c_str());
        std::printf("%s%s\n", say("  interval: ", "  интервал: ").c_str(),
                    std::string(delivery::intervalText(settings.get(setting::CheckConnectionTime),
                                                       !english()))
                        .c_str());
        // The start moment and the next-cycle moment are printed only while the server is on.
        if (on)
            std::printf("%s%s\n%s%s\n", say("  switched on: ", "  включён: ").c_str(),
                        momentText(settings.get(setting::ServerBegin)).c_str(),
                        say("  next cycle:  ", "  следующий цикл: ").c_str(),
                        momentText(settings.get(setting::ServerNextCheck)).c_str());
        return 0;
    }
    // `--once` must stand alone once `--trace` has been taken out; any other word with it is a
    // syntax error.
    if (args.size() == 1 && args[0] == "--once")
        return runOnce(settings, trace);
    if (args[0] == "rules")
        status = runRules(settings, std::vector<std::string>(args.begin() + 1, args.end()));
    // Anything that matched no branch, including a `rules` call that `runRules` rejected, prints
    // the usage and returns 2.
    if (status == kBadSyntax) {
        std::fprintf(stderr, "%s", deliverUsage().c_str());
        return 2;
    }
    return status;
}

}  // namespace pmfax
