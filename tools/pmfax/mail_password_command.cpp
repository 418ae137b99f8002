// pmfax mail password pop3|smtp: reads the password from standard input, with echo off when
// that is a terminal, and keeps it in the settings' owner-only secrets file. The password is
// never printed.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "command.h"
#include "messages.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

namespace {

termios savedTerminal{};

// Ctrl-C while echo is off gives the terminal back as it was.
void restoreAndStop(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The first line of standard input, without its line end; echo off on a terminal.
std::optional<std::string> readPassword(const std::string& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    if (terminal) {
        std::fprintf(stderr, "%s", prompt.c_str());
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return std::nullopt;
        termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        std::signal(SIGINT, restoreAndStop);
        std::signal(SIGTERM, restoreAndStop);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    if (!got && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

int runMailPassword(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "pop3" && args[0] != "smtp")) {
        complain(say("say which password: pop3 or smtp", "укажите, какой пароль: pop3 или smtp"));
        return 2;
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    const bool pop3 = args[0] == "pop3";
    std::optional<std::string> password = readPassword(
        pop3 ? say("POP3 password: ", "Пароль POP3: ") : say("SMTP password: ", "Пароль SMTP: "));
    if (!password || password->empty()) {
        complain(say("no password given: nothing changed", "пароль не введён: ничего не изменено"));
        return 1;
    }
    pelmar::Status stored =
        settings.set(pop3 ? pelmar::setting::PW : pelmar::setting::SMTPPW, *password);
    if (!stored) {
        complain(say("the password was not stored: ", "пароль не сохранён: ") +
                 printable(stored.message()));
        return 1;
    }
    std::printf("%s\n", (pop3 ? say("POP3 password stored.", "Пароль POP3 сохранён.")
                              : say("SMTP password stored.", "Пароль SMTP сохранён."))
                            .c_str());
    return 0;
}

}  // namespace pmfax
