// An engine talking to a scripted modem on a pseudo-terminal, with a host that records what
// the engine shows, traces and reports.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "pelmar/engine/engine.h"
#include "pelmar/line/scripted_modem.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::engine {

// Each callback appends under the one mutex, because the engine reports from its own thread while
// the test reads; the fields are public, so a test reading the vectors while the engine still runs
// has to take mutex itself, and periodEnded is an atomic set without it.
class RecordingHost : public EngineHost {
  public:
    // Every status is stored, empty ones too, but lastColour follows only non-empty text, so
    // clearing the status line keeps the colour of the last message shown.
    void showStatus(std::string_view text, StatusColour colour, bool) override {
        std::lock_guard lock(mutex);
        statuses.emplace_back(text);
        if (!text.empty())
            lastColour = colour;
    }
    void trace(std::string_view lines) override {
        std::lock_guard lock(mutex);
        traced += lines;
    }
    void playSound(std::string_view file) override {
        std::lock_guard lock(mutex);
        sounds.emplace_back(file);
    }
    void ring(int count) override {
        std::lock_guard lock(mutex);
        rings.push_back(count);
    }
    void callerIdentified(std::string_view text) override {
        std::lock_guard lock(mutex);
        callers.emplace_back(text);
    }
    void answeringPeriodEnded() override { periodEnded = true; }
    void appendJournal(const SessionReport& report) override {
        std::lock_guard lock(mutex);
        journal.push_back(report);
    }
    void sessionEnded(int code) override {
        std::lock_guard lock(mutex);
        endCodes.push_back(code);
    }
    // Walks statuses from the newest back past empty entries, so {"Dialling", "", ""} gives
    // "Dialling"; with no non-empty status it returns "".
    std::string lastStatus() {
        std::lock_guard lock(mutex);
        for (auto it = statuses.rbegin(); it != statuses.rend(); ++it)
            if (!it->empty())
                return *it;
        return "";
    }

    std::mutex mutex;
    std::vector<std::string> statuses;
    StatusColour lastColour = StatusColour::normal;
    std::string traced;
    std::vector<std::string> sounds;
    std::vector<int> rings;
    std::vector<std::string> callers;
    std::atomic<bool> periodEnded{false};
    std::vector<SessionReport> journal;
    std::vector<int> endCodes;
};

// 12:00:00.000 on Saturday 12 December 2026, every time.
inline TraceTime fixedTraceTime() {
    return {{2026, 12, 12, 12, 0, 0}, 0};
}

class EngineTest : public ::testing::Test {
  protected:
    // line_ is built from lineConfig(), which reads temp_ and modem_; both are declared before
    // line_, so they are already constructed here.
    EngineTest() : line_(lineConfig()) {
        // Any command without its own script answers ERROR and the listed set-up commands answer
        // OK, so a test scripts only what its case needs.
        modem_.otherwise(pelmar::testing::reply("\r\nERROR\r\n"));
        for (const char* command : {"AT&F", "ATQ0V1E0X4", "ATZ", "ATH0", "AT+FCLASS=8", "AT#CLS=8",
                                    "AT&D2&K3S7=58", "AT+FCLASS=1"})
            modem_.on(command, pelmar::testing::reply("\r\nOK\r\n"));
    }

    // The line access knows one device, the scripted modem's, and keeps its port locks inside the
    // temporary folder.
    line::LineAccessConfig lineConfig() const {
        line::LineAccessConfig config;
        config.lockFolders = lockFolders();
        config.lineDevices = {{modem_.devicePath(), "Test Line"}};
        return config;
    }
    // lineConfig() and portIsFree() use this same pair of folders, so the probe sees the locks the
    // engine takes.
    line::PortLockFolders lockFolders() const { return {temp_ / "lock", temp_ / "fallback"}; }

    EngineSettings settings() const {
        EngineSettings s;
        s.serialMode = true;
        s.comPort = 1;
        s.portDevice = modem_.devicePath();
        s.showTrace = true;
        s.playSound = true;
        // A short reply limit keeps tests quick; the start-up test bounds its run time on this 400
        // ms.
        s.infoReplyLimit = std::chrono::milliseconds(400);
        s.fixedWaitScale = 0.05;
        return s;
    }
    // emplace destroys any engine this test made before and builds a new one on the fixture's host
    // and line access with the fixed clock.
    Engine& engine(EngineSettings s) {
        engine_.emplace(host_, line_, std::move(s), fixedTraceTime);
        return *engine_;
    }
    Engine& engine() { return engine(settings()); }

    // Whether another program could take the modem's port now.
    bool portIsFree() {
        // A fresh port opened on the modem's device under the same lock folders; ok() means
        // nothing held the port.
        line::SerialPort probe;
        return probe.open(modem_.devicePath(), lockFolders()).ok();
    }

    pelmar::testing::TempFolder temp_;
    pelmar::testing::ScriptedModem modem_;
    RecordingHost host_;
    line::LineAccess line_;
    // Optional, so a test picks its settings before the engine exists; declared last, it is
    // destroyed before line_ and host_, which it refers to.
    std::optional<Engine> engine_;
};

}  // namespace pelmar::engine
