// The console's command line, as data:
//   /dial PAYLOAD        take over a phone book entry (see channel_commands.h)
//   /fget                receive a fax now
//   [/ds] PATH           open a document
// A switch is matched in any case, alone or followed by a blank (so a path such as
// "/dialogs/a.tif" stays a path); its payload or path follows in the same argument (after one
// blank) or in the next ones (joined with blanks, as one line would hold them). A path of no
// known document type is refused ("UNKNOWN FILE FORMAT"), never printed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/console/channel_commands.h"
#include "pelmar/console/document_type.h"

namespace pelmar::console {

struct CommandLineAction {
    enum class Kind {
        None,     // no arguments: start as usual
        Dial,     // `entry`
        Receive,  // receive now
        Open,     // `path`, of `documentType` Pmx, Tiff, Bitmap or Office
        Refused   // `refusal`
    };
    enum class Refusal {
        None,
        UnknownFileFormat,  // a file of no type above: "UNKNOWN FILE FORMAT"
        MissingPath         // "/ds" without a path
    };
    Kind kind = Kind::None;
    PhoneBookEntry entry;
    std::filesystem::path path;  // absolute
    DocumentType documentType = DocumentType::Unknown;
    Refusal refusal = Refusal::None;
};

// args without the program name; relative paths are taken from workingFolder.
CommandLineAction parseCommandLine(const std::vector<std::string>& args,
                                   const std::filesystem::path& workingFolder);

// The channel command a second start sends to the running console for the action ("Show" for
// None); nothing for Refused.
std::optional<ChannelCommand> forwardedCommand(const CommandLineAction& action);

}  // namespace pelmar::console
