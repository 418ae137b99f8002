// What pmfax play and pmfax record share: their options, a voice call set up on the modem
// (dialled or answered), the engine thread around it, Ctrl-C as the engine's Stop, and the
// sound card for --sound-card.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/engine/voice_session.h"

namespace pmfax {

// Exit codes of play and record.
inline constexpr int kVoiceDone = 0;
inline constexpr int kVoiceCallFailed = 1;  // no modem, no voice, no answer, busy
inline constexpr int kVoiceUsage = 2;
inline constexpr int kVoiceNothing = 3;  // play: the file was refused; record: no message

struct VoiceCallOptions {
    std::string device;
    std::string dial;  // a number to dial, or
    bool answer = false;
    int rings = 1;
    int volume = 0;   // play: 1..31, 0 for "SoundVol"
    int seconds = 0;  // record: the limit, 0 for "VRecTime"
    bool soundCard = false;
    bool trace = false;
    std::vector<std::string> files;  // what is left after the options
};

// Reads the shared options; the command's own are given as `extra` (name, needs a value) and
// handed to `takeExtra`. Nothing after printing why (usage).
std::optional<VoiceCallOptions> parseVoiceOptions(const std::vector<std::string>& args,
                                                  const std::string& usage, bool recording);

// Sets up the installation, the engine and the call, and runs `onCall` on the engine thread
// once the call is connected in voice mode. Returns onCall's exit code, or kVoiceCallFailed.
int runVoiceCall(
    const VoiceCallOptions& options,
    const std::function<int(pelmar::engine::VoiceSession&, pelmar::engine::Engine&)>& onCall,
    bool journalMessages);

// The installation's folder and the ALSA device its settings name.
std::filesystem::path installationFolder();
std::string soundDevice();

// Whether Ctrl-C was pressed during a sound-card play or recording (installs the handler).
void watchInterrupt(bool on);
bool interrupted();

}  // namespace pmfax
