/*
 * Starts one voice message after stopping the previous one, and turns the sound card's failure
 * text into an outcome the viewer can explain.
 */
#include "voice_playback.h"

namespace pelmar::journal::ui {

VoicePlayback::VoicePlayback(std::string device, std::filesystem::path workFolder,
                             std::string player)
    : card_(std::move(device), std::move(workFolder), std::move(player)) {}

VoicePlayback::Outcome VoicePlayback::play(const std::filesystem::path& message) {
    card_.stop();
    if (card_.startPlaying(message))
        return Outcome::Playing;
    const std::string& why = card_.lastError();
    // Matched by text: the exact "no sound device", then the two decoding prefixes; any other
    // failure counts as a missing player.
    if (why == "no sound device")
        return Outcome::NoSoundDevice;
    if (why.starts_with("not a wave file") || why.starts_with("cannot decode"))
        return Outcome::Unreadable;
    return Outcome::PlayerMissing;
}

}  // namespace pelmar::journal::ui
