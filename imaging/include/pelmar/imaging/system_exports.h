// The imaging library's system helpers for the programs: sounds, starting programs and
// switching the computer off. Plain functions over the platform layer; no UI toolkit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/platform/app_launch.h"

namespace pelmar::imaging {

// Plays a sound in the background: 0 "MenuPopup.wav", 1 "Default.wav", 2 "Exclamation.wav",
// 3 "Question.wav", 5 "Minimize.wav", 6 "Maximize.wav" from the installation's "Tonel"
// folder (copied there from the shipped sounds when missing), 4 the given file ("\Tonel\..."
// inside the installation folder, or a native path). Any other number plays nothing. One
// sound at a time: a request while one plays is dropped. 1 when a sound started, else 0.
int PS(int number, std::string_view fileName);
// Waits until the sound that plays has ended (for programs that exit, and tests).
void WaitForSound();

// Starts a program by argument list and waits until it ends or waitMs has passed; the handle
// reaps it in any case. `maximized` is accepted for the callers' sake: on Linux the window
// manager places a new window and no launcher can ask it portably.
std::optional<LaunchedApp> LaunchApp(const std::vector<std::string>& argv, int waitMs,
                                     int maximized, std::string* error = nullptr);

// Switches the computer off with "systemctl poweroff" when the setting "PowerOffAllowed" of
// [COMMON] is 1. 1 when the request was accepted; 0 when refused or it failed, with the text
// for the user in LastPowerOffMessage().
int PCOFF();
const std::string& LastPowerOffMessage();

}  // namespace pelmar::imaging
