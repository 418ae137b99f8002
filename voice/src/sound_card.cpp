/*
 * Plays and records sound by running external player and recorder programs as child processes, one
 * child at a time, tracked through pid_. busy() polls and reaps the child without waiting, and
 * waitUntilDone() waits up to a limit. stop() sends SIGINT, waits a grace period, then sends
 * SIGKILL. A wave file whose format is not PCM is first decoded to one fixed copy in the work
 * folder, and the destructor removes that copy.
 */
#include "pelmar/voice/sound_card.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pelmar/platform/process.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_convert.h"
#include "pelmar/voice/wave_file.h"

namespace pelmar::voice {
namespace {

// The decoded copy of a file aplay cannot play as it is.
constexpr const char* kDecodedCopy = "~sndcard.wav";
// How long stop() waits after SIGINT before it sends SIGKILL.
constexpr std::chrono::seconds kStopGrace{3};

// A missing or unreadable folder sets the error code, which ends the loop, so the result is false.
bool hasPcmNode(const std::filesystem::path& folder) {
    std::error_code code;
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
         it.increment(code))
        if (it->path().filename().string().starts_with("pcm"))
            return true;
    return false;
}

}  // namespace

SoundCard::SoundCard(std::string device, std::filesystem::path workFolder, std::string player,
                     std::string recorder, std::filesystem::path deviceFolder)
    : device_(std::move(device)),
      workFolder_(std::move(workFolder)),
      player_(std::move(player)),
      recorder_(std::move(recorder)),
      deviceFolder_(std::move(deviceFolder)) {}

// Stops any running child before removing the decoded copy; a failure to remove it is ignored.
SoundCard::~SoundCard() {
    stop();
    std::error_code ignored;
    std::filesystem::remove(workFolder_ / kDecodedCopy, ignored);
}

// A non-empty PELMAR_ALSA_DEVICE replaces the configured device and skips the pcm-node check. An
// empty device adds no -D, so the program uses its default device.
bool SoundCard::deviceArguments(std::vector<std::string>& argv) {
    std::string device = device_;
    if (const char* forced = std::getenv("PELMAR_ALSA_DEVICE"); forced && *forced) {
        device = forced;
    } else if (!hasPcmNode(deviceFolder_)) {
        lastError_ = "no sound device";
        return false;
    }
    if (!device.empty()) {
        argv.push_back("-D");
        argv.push_back(device);
    }
    return true;
}

bool SoundCard::start(std::vector<std::string> argv) {
    std::optional<pid_t> pid = startProcess(argv, &lastError_);
    // On failure pid_ keeps its old value, so the card still counts as idle.
    if (!pid)
        return false;
    pid_ = *pid;
    return true;
}

bool SoundCard::startPlaying(const std::filesystem::path& file) {
    lastError_.clear();
    // busy() also reaps a child that has already ended, so a finished playback does not block this
    // call.
    if (busy()) {
        lastError_ = "the sound card is busy";
        return false;
    }
    std::vector<std::string> argv{player_, "-q"};
    if (!deviceArguments(argv))
        return false;
    auto bytes = readVoiceFile(file);
    auto info = bytes ? readWaveHeader(*bytes) : std::nullopt;
    if (!info) {
        lastError_ = "not a wave file: " + file.string();
        return false;
    }
    std::filesystem::path playable = file;
    // Every non-PCM file decodes to the same path, overwriting the copy from any earlier playback.
    if (info->formatTag != kTagPcm) {
        playable = workFolder_ / kDecodedCopy;
        WaveConversion decoded = convertWaveFile(file, playable, kTagPcm);
        if (!decoded.ok()) {
            lastError_ = "cannot decode " + file.string() + " " + decoded.detail;
            return false;
        }
    }
    argv.push_back(playable.string());
    return start(std::move(argv));
}

bool SoundCard::startRecording(const std::filesystem::path& target, int seconds) {
    lastError_.clear();
    if (busy()) {
        lastError_ = "the sound card is busy";
        return false;
    }
    std::vector<std::string> argv{recorder_, "-q"};
    if (!deviceArguments(argv))
        return false;
    // Out-of-range lengths are pulled into range, so 0 seconds becomes 1. The fixed arguments
    // below ask for an 8-bit unsigned, mono, 8000 Hz wave file.
    seconds = std::clamp(seconds, 1, kSoundCardMaxSeconds);
    for (const char* arg : {"-t", "wav", "-f", "U8", "-c", "1", "-r", "8000", "-d"})
        argv.push_back(arg);
    argv.push_back(std::to_string(seconds));
    argv.push_back(target.string());
    return start(std::move(argv));
}

void SoundCard::reap(int status) {
    lastStatus_ = status;
    // A pid_ of -1 marks the card idle for busy(), waitUntilDone() and stop().
    pid_ = -1;
}

bool SoundCard::busy() {
    if (pid_ <= 0)
        return false;
    // A zero wait only polls: while the child runs, no status comes back and pid_ stays set.
    if (std::optional<int> status = waitProcess(pid_, std::chrono::milliseconds(0)))
        reap(*status);
    return pid_ > 0;
}

// Returns true when no child runs or the child ended within the limit. On a timeout it returns
// false and leaves pid_ set.
bool SoundCard::waitUntilDone(std::chrono::milliseconds limit) {
    if (pid_ <= 0)
        return true;
    std::optional<int> status = waitProcess(pid_, limit);
    if (!status)
        return false;
    reap(*status);
    return true;
}

void SoundCard::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGINT);
    if (waitUntilDone(kStopGrace))
        return;
    ::kill(pid_, SIGKILL);
    // After SIGKILL a blocking waitpid collects the child, so no zombie is left.
    int ignored = 0;
    ::waitpid(pid_, &ignored, 0);
    // Records the status in the shell's form, 128 plus the signal number, in place of the real
    // status.
    reap(128 + SIGKILL);
}

}  // namespace pelmar::voice
