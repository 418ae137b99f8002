// pmfax: runs one sub-command; "pmfax help" lists them. Every command takes --help.
#include <cstdio>
#include <string>
#include <string_view>

#include "command.h"
#include "messages.h"

namespace {

// Prints the usage line and then each command with its usage in the chosen language, returning 0
// when asked for help on stdout and 2 when the list follows a usage error on stderr.
int printHelp(FILE* out) {
    std::fprintf(out, "%s",
                 pmfax::say("usage: pmfax <command> [arguments]\n\ncommands:\n",
                            "использование: pmfax <команда> [параметры]\n\nкоманды:\n")
                     .c_str());
    for (const pmfax::Command& command : pmfax::commands())
        std::fprintf(out, "  %s %s\n", command.name,
                     pmfax::english() ? command.usage : command.usageRussian);
    std::fprintf(out, "%s",
                 pmfax::say("\n\"pmfax COMMAND --help\" explains a command.\n",
                            "\n\"pmfax КОМАНДА --help\" описывает команду.\n")
                     .c_str());
    return out == stdout ? 0 : 2;
}

}  // namespace

// Running with no command at all shows the list on stderr and exits 2.
int main(int argc, char** argv) {
    if (argc < 2)
        return printHelp(stderr);
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h")
        return printHelp(stdout);
    // args holds only what follows the command name, so "pmfax send a b" hands run {"a", "b"}.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const pmfax::Command& command : pmfax::commands()) {
        // Commands are matched by exact name; the first match runs, and its result becomes the
        // tool's exit status.
        if (name != command.name)
            continue;
        // Commands without a help text of their own answer --help with their line of the list.
        const bool ownHelp = std::string_view(
                                 "setup info send convert wav-convert receive journal "
                                 "voice-capture tone caller-number mail")
                                 .find(command.name) != std::string_view::npos;
        // Only a lone --help or -h is answered here, and only when the name is not found in the
        // list above; for a name in the list, the flag goes to run, which prints its own text.
        if (!ownHelp && args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            std::printf("%s pmfax %s %s\n", pmfax::say("usage:", "использование:").c_str(),
                        command.name, pmfax::english() ? command.usage : command.usageRussian);
            return 0;
        }
        return command.run(args);
    }
    // An unknown name passes through printable before it is shown, and the list then follows on
    // stderr with status 2.
    pmfax::complain(pmfax::say("unknown command \"", "неизвестная команда \"") +
                    pmfax::printable(name) + "\"");
    return printHelp(stderr);
}
