#include "command.h"

namespace pmfax {

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"setup", "            prepare the installation folder and show the settings", runSetup},
    };
    return all;
}

}  // namespace pmfax
