/*
 * Process-wide entry points for playing sounds, waiting for them to end, launching programs and
 * switching the computer off. PS and WaitForSound share one SoundPlayer. PCOFF checks a user
 * setting, runs systemctl poweroff and keeps a message that LastPowerOffMessage returns.
 */
#include "pelmar/imaging/system_exports.h"

#include <algorithm>

#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/process.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/platform/sound_player.h"

namespace pelmar::imaging {
namespace {

constexpr std::chrono::seconds kPowerOffCommandLimit{30};

// Created on first use and shared by every PS and WaitForSound call.
SoundPlayer& processSoundPlayer() {
    static SoundPlayer player;
    return player;
}

// Holds the text of the last PCOFF failure and is cleared after a success; LastPowerOffMessage
// returns a reference to it, so a later PCOFF call changes what earlier callers see.
std::string& powerOffMessage() {
    static std::string message;
    return message;
}

// Number 4 is handled by PS as a file given by the caller; numbers with no name give an empty
// view, and PS rejects those.
std::string_view windowSoundName(int number) {
    switch (number) {
        case 0:
            return "MenuPopup.wav";
        case 1:
            return "Default.wav";
        case 2:
            return "Exclamation.wav";
        case 3:
            return "Question.wav";
        case 5:
            return "Minimize.wav";
        case 6:
            return "Maximize.wav";
        default:
            return {};
    }
}

}  // namespace

// Returns 1 when the player accepted the file, and 0 for an unknown number, an unresolvable path
// or a failed play.
int PS(int number, std::string_view fileName) {
    const std::filesystem::path install = locateInstallFolder();
    std::filesystem::path file;
    if (number == 4) {
        std::optional<std::filesystem::path> resolved =
            resolveStoredPath(install, std::string(fileName));
        if (!resolved)
            return 0;
        file = *resolved;
    } else {
        std::string_view name = windowSoundName(number);
        if (name.empty())
            return 0;
        file = install / names::kSounds / name;
        std::error_code code;
        // The error_code overload turns a failed check into "missing" instead of throwing; a
        // missing sound reinstalls the default sounds before playing.
        if (!std::filesystem::exists(file, code))
            installDefaultSounds(install, shippedDataFolder() / "sounds");
    }
    return processSoundPlayer().play(file) ? 1 : 0;
}

void WaitForSound() {
    processSoundPlayer().waitUntilQuiet();
}

std::optional<LaunchedApp> LaunchApp(const std::vector<std::string>& argv, int waitMs,
                                     int /*maximized*/, std::string* error) {
    // A negative wait becomes zero, and the maximized flag is ignored.
    return launchApp(argv, std::chrono::milliseconds(std::max(waitMs, 0)), error);
}

int PCOFF() {
    const Settings settings = Settings::forCurrentUser();
    const bool russian = !settings.english();
    // Only the value 1 allows switching off.
    if (settings.get(setting::PowerOffAllowed) != 1) {
        powerOffMessage() = russian
                                ? "Выключение компьютера запрещено в настройках (PowerOffAllowed)"
                                : "Switching the computer off is not allowed in the settings "
                                  "(PowerOffAllowed)";
        return 0;
    }
    std::string error;
    std::optional<int> status =
        runProcess({"systemctl", "poweroff"}, kPowerOffCommandLimit, &error);
    // Having no exit status and having a non-zero exit both count as failure; with no error text,
    // the message names the command.
    if (!status || *status != 0) {
        powerOffMessage() = (russian ? "Не удалось выключить компьютер: "
                                     : "The computer could not be switched off: ") +
                            (error.empty() ? "systemctl poweroff" : error);
        return 0;
    }
    powerOffMessage().clear();
    return 1;
}

const std::string& LastPowerOffMessage() {
    return powerOffMessage();
}

}  // namespace pelmar::imaging
