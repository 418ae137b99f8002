// The settings the modem command channel reads, gathered once per session.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"

namespace pelmar {
class Settings;
}

namespace pelmar::engine {

struct EngineSettings {
    bool english = true;
    DateOrder dateOrder = DateOrder::DayFirst;
    bool serialMode = true;            // "TAPICOM" above 0; else the telephony shim
    int comPort = 1;                   // "ComPort"
    std::filesystem::path portDevice;  // the device behind "COM" + comPort
    // The port as the user named it, shown while the modem is set up; empty: "COMM" + comPort.
    std::string portName;
    int lineDevice = 0;                // "TAPIDevice"
    std::string deviceName;            // "TAPIDeviceName"
    std::string resetCommand = "AT&F";
    int waitCalls = 1;
    int hangUpIn = 58;  // S7: seconds to wait for the answer; 0 leaves it to the modem
    bool useVoiceForAnswering = true;  // "GetUseVoice"
    int connectTries[3] = {1, 1, 1};
    bool playSound = false;
    bool showTrace = false;  // "ShowPWindow" above 0
    std::optional<LocalDateTime> answeringEnd;
    // Limit for information replies (a modem that never says OK or ERROR).
    std::chrono::milliseconds infoReplyLimit{10000};
    // Scales the fixed result waits of initialisation and session end (5000, 10000, 1000 ms);
    // tests of the command flow shorten them.
    double fixedWaitScale = 1.0;
};

// Reads them from the suite's settings; the port device comes from the port table.
EngineSettings readEngineSettings(const Settings& settings);

}  // namespace pelmar::engine
