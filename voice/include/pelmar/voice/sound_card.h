// Playing and recording voice files on the PC's sound card with ALSA's aplay and arecord, started
// by argument list. One sound at a time; the caller never waits on the card unless it asks to.
// A missing device or program leaves the card silent, with the reason kept for the trace.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace pelmar::voice {

// The longest recording the card makes: the recording limit's maximum, so a device that
// delivers samples faster than real time (ALSA's "null") still gives a bounded file.
inline constexpr int kSoundCardMaxSeconds = 600;

class SoundCard {
  public:
    // device: the ALSA device of the settings ("" for ALSA's default); PELMAR_ALSA_DEVICE, when
    // set, overrides it and skips the check for sound hardware. workFolder holds the decoded copy
    // of a file that aplay cannot play as it is. deviceFolder: where ALSA's nodes live.
    SoundCard(std::string device, std::filesystem::path workFolder, std::string player = "aplay",
              std::string recorder = "arecord", std::filesystem::path deviceFolder = "/dev/snd");
    ~SoundCard();  // stops what still plays or records
    SoundCard(const SoundCard&) = delete;
    SoundCard& operator=(const SoundCard&) = delete;

    // Starts playing a wave file of the suite's formats (A-law, µ-law, IMA ADPCM and GSM are
    // decoded to 8-bit PCM first). False, with lastError(), when nothing plays.
    bool startPlaying(const std::filesystem::path& file);
    // Starts recording 8-bit PCM mono at 8000 samples/s into `target`, for at most `seconds`
    // (capped at kSoundCardMaxSeconds). False, with lastError(), when nothing records.
    bool startRecording(const std::filesystem::path& target, int seconds = kSoundCardMaxSeconds);
    // Waits until the play or recording ends by itself; false when it still runs at the limit.
    bool waitUntilDone(std::chrono::milliseconds limit);
    // Ends the play or recording now. A recording is ended by SIGINT, so that arecord writes
    // the wave header's lengths; one that does not end in a few seconds is killed.
    void stop();
    bool busy();
    // The exit status of the last program that ended (0 when it did its work).
    int lastStatus() const { return lastStatus_; }
    const std::string& lastError() const { return lastError_; }

  private:
    bool start(std::vector<std::string> argv);
    bool deviceArguments(std::vector<std::string>& argv);
    void reap(int status);

    std::string device_;
    std::filesystem::path workFolder_;
    std::string player_;
    std::string recorder_;
    std::filesystem::path deviceFolder_;
    pid_t pid_ = -1;
    int lastStatus_ = 0;
    std::string lastError_;
};

}  // namespace pelmar::voice
