/*
 * Plays one sound file at a time through an external player program. A waiter thread reaps the
 * player and then marks the player free again. play refuses while busy_ is set. The destructor and
 * waitUntilQuiet join the waiter, so the thread, which uses this, never outlives the object.
 */
#include "pelmar/platform/sound_player.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "pelmar/platform/process.h"

namespace pelmar {
namespace {

// No event sound lasts this long; a player that hangs is stopped.
constexpr std::chrono::seconds kLongestSound{30};

}  // namespace

SoundPlayer::SoundPlayer(std::string program, std::filesystem::path deviceFolder)
    : program_(std::move(program)), deviceFolder_(std::move(deviceFolder)) {}

SoundPlayer::~SoundPlayer() {
    waitUntilQuiet();
}

void SoundPlayer::waitUntilQuiet() {
    std::lock_guard lock(mutex_);
    if (waiter_.joinable())
        waiter_.join();
}

bool SoundPlayer::hasSoundDevice() const {
    std::error_code code;
    // Any entry in the device folder whose name starts with "pcm" counts as a sound device.
    for (std::filesystem::directory_iterator it(deviceFolder_, code), end; !code && it != end;
         it.increment(code))
        if (it->path().filename().string().starts_with("pcm"))
            return true;
    return false;
}

bool SoundPlayer::play(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    if (busy_.load())
        return false;
    // Assigning to a joinable std::thread terminates the program, so the finished waiter is joined
    // first.
    if (waiter_.joinable())
        waiter_.join();  // the last sound has ended; its waiter is done
    std::error_code code;
    if (!std::filesystem::is_regular_file(file, code))
        return false;
    std::vector<std::string> argv{program_, "-q"};
    // PELMAR_ALSA_DEVICE picks the device and skips the device folder check.
    if (const char* device = std::getenv("PELMAR_ALSA_DEVICE"); device && *device) {
        argv.push_back("-D");
        argv.push_back(device);
    } else if (!hasSoundDevice()) {
        return false;
    }
    argv.push_back(file.string());
    std::string error;
    std::optional<pid_t> pid = startProcess(argv, &error);
    if (!pid)
        return false;
    busy_.store(true);
    waiter_ = std::thread([this, child = *pid] {
        // A player still running after kLongestSound is killed and reaped, so busy_ always clears.
        if (!waitProcess(child, kLongestSound)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        busy_.store(false);
    });
    return true;
}

}  // namespace pelmar
