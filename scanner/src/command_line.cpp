/*
 * Maps the program's arguments to a command: only a single argument spelled exactly as one of the
 * four known forms is accepted; anything else is Invalid.
 */
#include "pelmar/scanner/command_line.h"

namespace pelmar::scanner {

Command parseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1)
        return Command::Invalid;
    const std::string& a = arguments.front();
    if (a == "/71")
        return Command::Scan;
    if (a == "/72")
        return Command::Choose;
    if (a == "--list")
        return Command::List;
    if (a == "--help")
        return Command::Help;
    return Command::Invalid;
}

}  // namespace pelmar::scanner
