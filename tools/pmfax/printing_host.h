// The engine host of the command-line tool: status texts go to standard output (failures, in
// red on the console, to standard error), the protocol trace to standard output, sounds
// nowhere. Commands derive from it to keep the journal or the session's end.
#pragma once

#include <string_view>

#include "pelmar/engine/engine_host.h"

namespace pmfax {

class PrintingHost : public pelmar::engine::EngineHost {
public:
    void showStatus(std::string_view text, pelmar::engine::StatusColour colour, bool) override;
    void trace(std::string_view lines) override;
    void playSound(std::string_view) override {}

    // Whether a failure (a red status text) was shown.
    bool failed = false;
};

}  // namespace pmfax
