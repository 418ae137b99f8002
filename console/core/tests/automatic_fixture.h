// A fake console for the automatic modes: a line that opens or fails on demand, a modem that
// is busy while the test says so, and a log of everything shown, played and started. The
// settings and the task list are real files in a temporary installation folder; time is a
// ManualClock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pelmar/console/automatic_modes.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console::testing_support {

// Implements AutomaticHost by appending each call to log as a string and answering from the public
// flags. Tests change those flags between ticks to steer AutomaticModes and then match exact log
// entries.
class FakeConsole : public AutomaticHost {
  public:
    bool modemBusy() const override { return busy; }
    // An idle serial wait is reported only while a session is busy and idleWait is also set.
    bool idleSerialWait() const override { return busy && idleWait; }
    void endIdleWait() override { log.push_back("endIdleWait"); }
    // Returns lineOpens and logs "openLine failed" when it is false, so retries can be counted
    // tick by tick.
    bool openLine() override {
        log.push_back(lineOpens ? "openLine" : "openLine failed");
        return lineOpens;
    }
    void closeLine() override { log.push_back("closeLine"); }
    bool startAnswer() override { return session("answer"); }
    bool startSerialWait() override { return session("serialWait"); }
    // Every fax task is recorded in calls. When taskStarts is false the logged name ends in
    // "failed", which session() treats as a start that did not happen.
    bool startFaxTask(const TaskCall& call) override {
        calls.push_back(call);
        return session(taskStarts ? "fax " + call.number : "fax failed");
    }
    // Voice tasks are recorded but never start and never mark the modem busy.
    bool startVoiceTask(const TaskCall& call) override {
        calls.push_back(call);
        log.push_back("voice");
        return false;
    }
    bool startDeliveryCycle() override {
        log.push_back(deliveryInstalled ? "delivery" : "delivery missing");
        return deliveryInstalled;
    }
    // Red messages get the prefix "red " and others "status ", so tests match whole strings such
    // as "red TAPI ERROR".
    void showStatus(std::string_view text, bool red) override {
        log.push_back(std::string(red ? "red " : "status ") + std::string(text));
    }
    void playSound(std::string_view file) override { log.push_back("sound " + std::string(file)); }
    void showWindow() override { log.push_back("showWindow"); }
    void trayMessage(std::string_view) override { log.push_back("tray"); }
    void setSendingLamp(bool on) override { sendingLamp = on; }
    void lampsOff() override { log.push_back("lampsOff"); }
    void answeringEnded() override { log.push_back("answeringEnded"); }

    // Counts only whole-entry matches, so "fax" does not match "fax 123".
    int count(std::string_view entry) const {
        return static_cast<int>(std::ranges::count(log, std::string(entry)));
    }
    bool has(std::string_view entry) const { return count(entry) > 0; }

    bool busy = false;
    bool idleWait = false;
    bool lineOpens = true;
    bool taskStarts = true;
    bool deliveryInstalled = true;
    bool sendingLamp = false;
    std::vector<std::string> log;
    std::vector<TaskCall> calls;

  private:
    // A started session sets busy, and busy stays set until endSession clears it. A name ending in
    // "failed" is logged but leaves busy as it was.
    bool session(std::string name) {
        log.push_back(name);
        if (name.ends_with("failed"))
            return false;
        busy = true;
        return true;
    }
};

// Unless month and year are given, the moment falls in December 2026; seconds are always zero.
inline LocalDateTime at(int day, int hour, int minute, int month = 12, int year = 2026) {
    return {year, month, day, hour, minute, 0};
}

class AutomaticTest : public ::testing::Test {
  protected:
    // The settings and the record store share the temporary "home" folder, and the store reads the
    // same manual clock that the modes use.
    AutomaticTest()
        : settings_(dir_ / "home", UserConfig(dir_ / "config")), store_(dir_ / "home", &clock_) {
        EXPECT_TRUE(prepareInstallFolder(dir_ / "home").ok());
        EXPECT_TRUE(settings_.config().ensureFolder().ok());
        EXPECT_TRUE(settings_.set(setting::Language, 1).ok());
    }

    // Both ends are stored before ARMOn, and every write must succeed or the test stops there.
    void setPeriod(const LocalDateTime& begin, const LocalDateTime& end) {
        ASSERT_TRUE(settings_.set(setting::AnswerPeriodBegin, begin).ok());
        ASSERT_TRUE(settings_.set(setting::AnswerPeriodEnd, end).ok());
        ASSERT_TRUE(settings_.set(setting::ARMOn, true).ok());
    }
    // A fresh console started at `now` (a restart keeps the files).
    AutomaticModes& startAt(const LocalDateTime& now) {
        // The clock is set before the modes are built, so start() already sees the wanted moment.
        clock_.setLocal(now);
        modes_ = std::make_unique<AutomaticModes>(settings_, store_, fake_, clock_);
        modes_->start();
        return *modes_;
    }
    // Each tick runs before the clock moves, so the n-th tick sees the start time plus n−1
    // seconds.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            modes_->tick();
            clock_.advance(std::chrono::seconds(1));
        }
    }
    // The session the fake started has ended.
    void endSession(bool journalled = true) {
        fake_.busy = false;
        modes_->sessionEnded(journalled);
    }

    ::pelmar::testing::TempFolder dir_;
    ManualClock clock_;
    Settings settings_;
    records::RecordStore store_;
    FakeConsole fake_;
    std::unique_ptr<AutomaticModes> modes_;
};

}  // namespace pelmar::console::testing_support
