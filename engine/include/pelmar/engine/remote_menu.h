// What the remote-control menu does for one code, decided apart from the line: the phrase to
// say, the messages to play, a deletion done, or the switches the caller asked for. The voice
// flow carries the reply out (beeps, PlayWave, the delivery server's on/off).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pelmar/engine/remote_keys.h"
#include "pelmar/engine/voice_messages.h"

namespace pelmar::engine {

struct MenuReply {
    std::vector<std::string> phrase;          // pieces to say (spoken_phrase.h)
    std::vector<std::filesystem::path> play;  // messages to play, in order
    bool shortBeep = false;                   // refused: an unknown code or a switch not allowed
    bool serverOff = false;                   // "110": switch the delivery server off
    bool powerOff = false;                    // "111", only where "PowerOffAllowed" allows it
    friend bool operator==(const MenuReply&, const MenuReply&) = default;
};

struct MenuRules {
    bool russian = false;
    bool powerOffAllowed = false;  // "PowerOffAllowed", off by default
};

// Reads the journal afresh for each code: another call may have added a message meanwhile. A
// journal that cannot be read says "no" and the call goes on.
MenuReply respondToMenu(const MenuCommand& command, MessageOps& messages, const MenuRules& rules);

}  // namespace pelmar::engine
