// pmfax mail: the mail account from the command line: check it, fetch faxes from it into InBox,
// send a fax document through it, and store its passwords.
#include <cstdio>

#include "command.h"
#include "messages.h"

namespace pmfax {

namespace {

// The exit statuses listed here match mailExitStatus, and each subcommand's own usage errors end
// in this text too.
std::string mailUsage() {
    return say(
        "usage: pmfax mail check [--trace]\n"
        "       pmfax mail fetch [--subject TEXT] [--trace]\n"
        "       pmfax mail send [--to ADDRESS]... [--trace] FILE\n"
        "       pmfax mail password pop3|smtp\n"
        "  check     connects to the POP3 and SMTP servers of the [EMAIL] settings and shows\n"
        "            the encryption, the certificate check, the capabilities and the login\n"
        "  fetch     stores the faxes mailed to the POP3 account in InBox (mail whose subject\n"
        "            holds TEXT; the FaxSubject setting when not given, \"\" for all mail)\n"
        "  send      mails FILE (.pmx or TIFF) to ADDRESS (the Recipient setting when not given)\n"
        "  password  reads the account's password from standard input (not shown on a\n"
        "            terminal) and keeps it in the owner-only secrets file\n"
        "  --trace   print the commands and the servers' replies (passwords as ****)\n"
        "exit status: 0 done, 1 failed (settings, files, a fax not stored), 2 usage,\n"
        "  3 no connection or no answer, 4 not trusted (certificate, unencrypted transport),\n"
        "  5 login refused, 6 refused by the server\n",
        "использование: pmfax mail check [--trace]\n"
        "               pmfax mail fetch [--subject ТЕКСТ] [--trace]\n"
        "               pmfax mail send [--to АДРЕС]... [--trace] ФАЙЛ\n"
        "               pmfax mail password pop3|smtp\n"
        "  check     соединяется с серверами POP3 и SMTP из настроек [EMAIL] и показывает\n"
        "            шифрование, проверку сертификата, возможности сервера и вход\n"
        "  fetch     сохраняет в InBox факсы, присланные на ящик POP3 (письма с ТЕКСТОМ в теме;\n"
        "            без параметра — настройка FaxSubject, \"\" — все письма)\n"
        "  send      отправляет ФАЙЛ (.pmx или TIFF) на АДРЕС (без параметра — настройка\n"
        "            Recipient)\n"
        "  password  читает пароль ящика со стандартного ввода (на терминале не показывается)\n"
        "            и хранит его в файле секретов, доступном только владельцу\n"
        "  --trace   печатать команды и ответы серверов (пароли как ****)\n"
        "код выхода: 0 выполнено, 1 ошибка (настройки, файлы, факс не сохранён), 2 неверный\n"
        "  вызов, 3 нет соединения или ответа, 4 нет доверия (сертификат, передача без\n"
        "  шифрования), 5 вход отклонён, 6 отказ сервера\n");
}

}  // namespace

// Dispatches on the first argument and hands the rest to the subcommand.
int runMail(const std::vector<std::string>& args) {
    // With no subcommand, the usage goes to standard error and the status is 2.
    if (args.empty()) {
        std::fprintf(stderr, "%s", mailUsage().c_str());
        return 2;
    }
    // Help is recognised only as the first or second argument. For example, "mail fetch --help"
    // prints usage and returns 0 before fetch runs. In "mail fetch --subject --help", fetch runs
    // and takes "--help" as the subject text.
    if (args[0] == "--help" || args[0] == "-h" ||
        (args.size() > 1 && (args[1] == "--help" || args[1] == "-h"))) {
        std::printf("%s", mailUsage().c_str());
        return 0;
    }
    // The subcommand name is dropped, so each subcommand sees only its own options.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // -1 means no subcommand name matched; the subcommands shown return only 0 to 6.
    int status = -1;
    if (args[0] == "check")
        status = runMailCheck(rest);
    else if (args[0] == "fetch")
        status = runMailFetch(rest);
    else if (args[0] == "send")
        status = runMailSend(rest);
    else if (args[0] == "password")
        status = runMailPassword(rest);
    // A status of 2 from a subcommand is a usage error, so the full usage follows that
    // subcommand's own complaint. An unknown name adds its own complaint first.
    if (status == 2 || status == -1) {
        if (status == -1)
            complain(say("unknown mail command \"", "неизвестная команда mail \"") +
                     printable(args[0]) + "\"");
        std::fprintf(stderr, "%s", mailUsage().c_str());
        return 2;
    }
    // Any other status, 0 or 1 and 3 to 6, passes through unchanged.
    return status;
}

}  // namespace pmfax
