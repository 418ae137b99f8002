// The voice keys with the sound-card direction: recording from the PC's microphone into
// "OutBox" and playing a chosen wave file on its speakers, one sound at a time. Formats other
// than plain PCM are decoded by the voice library first.
#pragma once

#include <filesystem>
#include <string>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/voice/sound_card.h"

namespace pelmar::console {

class SoundCardKeys {
  public:
    enum class Outcome { Started, UnacceptableFormat, NoSound };

    // device: the settings' ALSA device ("" for the default).
    SoundCardKeys(std::string device, std::filesystem::path installFolder);

    // Plays a wave file; a file that is no wave file of a known format is unacceptable.
    Outcome play(const std::filesystem::path& file);
    // Starts a recording into a new file of "OutBox" named by the moment.
    Outcome record(const LocalDateTime& moment, DateOrder order);
    // A recording runs (false once it has ended by itself at its limit).
    bool recording();
    bool busy() { return card_.busy(); }
    // Ends the play or the recording (the recording's file is kept, complete).
    void stop();
    const std::filesystem::path& recordingFile() const { return recordingFile_; }
    const std::string& lastError() const { return card_.lastError(); }

  private:
    std::filesystem::path installFolder_;
    voice::SoundCard card_;
    std::filesystem::path recordingFile_;
    bool recording_ = false;
};

}  // namespace pelmar::console
