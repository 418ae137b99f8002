// Plays a recorded voice message on the sound card (the voice library decodes G.711, IMA ADPCM
// and GSM to 8-bit PCM for aplay), one message at a time, and tells why nothing plays.
#pragma once

#include <filesystem>
#include <string>

#include "pelmar/voice/sound_card.h"

namespace pelmar::journal::ui {

class VoicePlayback {
  public:
    enum class Outcome { Playing, NoSoundDevice, Unreadable, PlayerMissing };

    // device: the settings' ALSA device; player: looked up in PATH.
    VoicePlayback(std::string device, std::filesystem::path workFolder,
                  std::string player = "aplay");

    Outcome play(const std::filesystem::path& message);
    void stop() { card_.stop(); }
    bool playing() { return card_.busy(); }
    const std::string& lastError() const { return card_.lastError(); }

  private:
    voice::SoundCard card_;
};

}  // namespace pelmar::journal::ui
