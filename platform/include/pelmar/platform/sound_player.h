// Plays short WAV files on the PC's sound card with ALSA's aplay, started by argument list, one
// sound at a time: a request while a sound plays is dropped, so a burst of events never queues
// up noise. With no sound device or no player the request is silent at once.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace pelmar {

class SoundPlayer {
  public:
    // program: the player looked up in PATH. deviceFolder: where ALSA's device nodes live; a
    // folder without a "pcm…" node means there is no sound card. PELMAR_ALSA_DEVICE, when set,
    // names the ALSA device to play on (tests use "null") and skips the device check.
    explicit SoundPlayer(std::string program = "aplay",
                         std::filesystem::path deviceFolder = "/dev/snd");
    ~SoundPlayer();  // waits for the sound that plays (they are short), leaving nothing behind
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing the file in the background. False when a sound is still playing, the
    // file is missing, there is no sound device or the player cannot be started.
    bool play(const std::filesystem::path& file);
    bool playing() const { return busy_.load(); }
    // Waits until the current sound has ended.
    void waitUntilQuiet();

  private:
    bool hasSoundDevice() const;

    std::string program_;
    std::filesystem::path deviceFolder_;
    std::mutex mutex_;
    std::thread waiter_;
    std::atomic<bool> busy_{false};
};

}  // namespace pelmar
