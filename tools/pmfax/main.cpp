// pmfax: runs one sub-command; "pmfax help" lists them.
#include <cstdio>
#include <string>

#include "command.h"

namespace {

int printHelp(FILE* out) {
    std::fprintf(out, "usage: pmfax <command> [arguments]\n\ncommands:\n");
    for (const pmfax::Command& command : pmfax::commands())
        std::fprintf(out, "  %s %s\n", command.name, command.usage);
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return printHelp(stderr);
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") return printHelp(stdout);
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const pmfax::Command& command : pmfax::commands())
        if (name == command.name) return command.run(args);
    std::fprintf(stderr, "pmfax: unknown command \"%s\"\n", name.c_str());
    return printHelp(stderr);
}
