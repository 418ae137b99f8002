/*
 * Wraps one sound card so that only one sound runs at a time: play() and record() each stop
 * whatever runs before starting. record() first reserves a new empty file in "OutBox" and records
 * into it. The recording flag is cleared only when recording() is called and finds the card no
 * longer busy.
 */
#include "sound_card_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/dated_file_name.h"

namespace pelmar::console {

namespace fs = std::filesystem;

namespace {

// A new, empty "<stem>.wav" of the folder, made exclusively so no recording replaces another.
std::optional<fs::path> reserveWaveFile(const fs::path& folder, const std::string& stem) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Tries "<stem>.wav", then "<stem>_2.wav" up to "<stem>_99.wav"; with all 99 taken it gives
    // up.
    for (int n = 1; n < 100; ++n) {
        fs::path candidate =
            folder / (stem + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".wav");
        // O_EXCL makes the open fail with EEXIST when the name exists, so an existing file is
        // never reused.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Any other error, such as a folder that could not be made, ends the search at once.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

SoundCardKeys::SoundCardKeys(std::string device, fs::path installFolder)
    : installFolder_(std::move(installFolder)),
      card_(std::move(device), installFolder_ / names::kWorkFolder) {}

SoundCardKeys::Outcome SoundCardKeys::play(const fs::path& file) {
    stop();
    if (card_.startPlaying(file))
        return Outcome::Started;
    const std::string& why = card_.lastError();
    // Only these two error prefixes count as a bad format; any other failure is NoSound.
    if (why.starts_with("not a wave file") || why.starts_with("cannot decode"))
        return Outcome::UnacceptableFormat;
    return Outcome::NoSound;
}

SoundCardKeys::Outcome SoundCardKeys::record(const LocalDateTime& moment, DateOrder order) {
    stop();
    std::optional<fs::path> target =
        reserveWaveFile(installFolder_ / names::kOutBox, datedFileStem(moment, order));
    if (!target)
        return Outcome::NoSound;
    if (!card_.startRecording(*target)) {
        std::error_code ec;
        fs::remove(*target, ec);  // nothing was recorded into it
        return Outcome::NoSound;
    }
    recordingFile_ = *target;
    recording_ = true;
    return Outcome::Started;
}

bool SoundCardKeys::recording() {
    // A recording that stopped at its limit leaves the card idle.
    if (recording_ && !card_.busy())
        recording_ = false;
    return recording_;
}

void SoundCardKeys::stop() {
    card_.stop();
    recording_ = false;
}

}  // namespace pelmar::console
