// The command line of vline.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exchange.h"
#include "fax_machine.h"
#include "scripted_party.h"
#include "voice_modem.h"

namespace vline {

struct ModemPort {
    std::string linkPath;
    std::string number;
};

struct VlineOptions {
    std::vector<ModemPort> modems;
    std::vector<MachineSettings> machines;
    std::vector<VoiceModemSettings> voiceModems;
    std::vector<PartySettings> parties;
    ExchangeSettings exchange;
    int timeoutSeconds = 600;  // the line always ends by itself
    std::optional<int> endAfterCalls;
    std::string readyFile;
    int verbosity = 0;
};

extern const char* const kUsage;

// Parses argv (without the program name). Nothing, with the reason in *error, when the command
// line is wrong.
std::optional<VlineOptions> parseOptions(const std::vector<std::string>& args, std::string* error);

}  // namespace vline
