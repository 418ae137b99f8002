/*
 * Turns the program's arguments into one CommandLineAction: dial an entry, receive, open a
 * document, refuse, or do nothing. The switches "/dial", "/fget" and "/ds" are recognised only at
 * the start of the first argument, in any ASCII case, and anything else is taken as a document
 * path. forwardedCommand then turns the action into the ChannelCommand to pass on. An empty
 * command line becomes Show, and a refusal passes nothing.
 */
#include "pelmar/console/command_line.h"

#include <algorithm>
#include <string_view>

namespace pelmar::console {
namespace {

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// What follows a switch: the rest of its own argument after one blank, then the arguments after
// it, joined with blanks as one command line would hold them.
std::string restAfter(const std::vector<std::string>& args, std::size_t switchLength) {
    // With switchLength 5, {"/dial Ann\...", "more"} gives "Ann\... more", and {"/ds", "a.tif"}
    // with 3 gives "a.tif". With 0, the first argument is kept whole.
    std::string rest = args[0].substr(std::min(switchLength, args[0].size()));
    if (!rest.empty() && rest.front() == ' ')
        rest.erase(0, 1);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!rest.empty())
            rest += ' ';
        rest += args[i];
    }
    return rest;
}

// A relative path is resolved against workingFolder, then normalised. Only the extension decides
// the type here, and the file is not opened.
CommandLineAction openAction(const std::string& path, const std::filesystem::path& workingFolder) {
    CommandLineAction action;
    if (path.empty()) {
        action.kind = CommandLineAction::Kind::Refused;
        action.refusal = CommandLineAction::Refusal::MissingPath;
        return action;
    }
    std::filesystem::path file(path);
    action.path = (file.is_absolute() ? file : workingFolder / file).lexically_normal();
    action.documentType = documentTypeOf(action.path);
    if (action.documentType == DocumentType::Unknown) {
        action.kind = CommandLineAction::Kind::Refused;
        action.refusal = CommandLineAction::Refusal::UnknownFileFormat;
        return action;
    }
    action.kind = CommandLineAction::Kind::Open;
    return action;
}

// The switch alone or followed by a blank: "/dialogs/a.tif" is a path, not "/dial".
bool isSwitch(const std::string& arg, std::string_view name) {
    // "/DIAL x" and "/dial" match; "/dialogs/a.tif" does not, because after "/dial" comes 'o', not
    // a blank.
    return lowerAscii(arg.substr(0, name.size())) == name &&
           (arg.size() == name.size() || arg[name.size()] == ' ');
}

}  // namespace

CommandLineAction parseCommandLine(const std::vector<std::string>& args,
                                   const std::filesystem::path& workingFolder) {
    CommandLineAction action;
    // Returns the default-constructed action untouched, which forwardedCommand treats according to
    // its kind.
    if (args.empty() || (args.size() == 1 && args[0].empty()))
        return action;
    if (isSwitch(args[0], "/dial")) {
        action.kind = CommandLineAction::Kind::Dial;
        action.entry = parseDialPayload(restAfter(args, 5));
        return action;
    }
    if (isSwitch(args[0], "/fget")) {
        action.kind = CommandLineAction::Kind::Receive;
        return action;
    }
    if (isSwitch(args[0], "/ds"))
        return openAction(restAfter(args, 3), workingFolder);
    return openAction(restAfter(args, 0), workingFolder);
}

std::optional<ChannelCommand> forwardedCommand(const CommandLineAction& action) {
    switch (action.kind) {
        case CommandLineAction::Kind::None:
            return ShowCommand{};
        case CommandLineAction::Kind::Dial:
            return DialCommand{action.entry};
        case CommandLineAction::Kind::Receive:
            return ReceiveCommand{};
        case CommandLineAction::Kind::Open:
            return LaunchCommand{action.path};
        case CommandLineAction::Kind::Refused:
            return std::nullopt;
    }
    // Reached only by a kind outside the listed enumerators.
    return std::nullopt;
}

}  // namespace pelmar::console
