// The console's side of the automatic modes: runs the Qt-free state machine on the window's
// one-second clock (one wake-up a second for the whole console), passes the line's rings to it from
// the watcher thread as queued calls, starts its sessions on the engine thread, and tells it when
// each session has ended and whether it wrote a journal record.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "console_host.h"
#include "pelmar/console/automatic_modes.h"
#include "pelmar/console/delivery_moments.h"
#include "pelmar/records/record_store.h"
#include "session_control.h"

namespace pelmar::console {

// What the window does for the automatic modes.
struct AutomaticPanel {
    std::function<void(const QString& text, bool red)> status;
    std::function<void(const QString& fileName)> sound;
    std::function<void()> showWindow;
    std::function<void(const QString& text)> trayMessage;
    std::function<void(bool on)> sendingLamp;
    std::function<void()> lampsOff;
    std::function<void()> answeringEnded;
    std::function<void(const QString& number)> showNumber;
    // The window is in the tray (or minimised), and puts it back there.
    std::function<bool()> inTray;
    std::function<void()> backToTray;
};

class AutomaticDriver : public QObject, public AutomaticHost {
    Q_OBJECT
  public:
    AutomaticDriver(const Settings& settings, SessionControl& sessions, ConsoleHost& host,
                    AutomaticPanel panel, QObject* parent = nullptr);
    ~AutomaticDriver() override;

    // Starts the modes (answering armed by "ARMOn", the task list) with a first tick.
    void start();
    // Once a second, from the window's clock.
    void tick();
    AutomaticModes& modes() { return *modes_; }

    // AutomaticHost
    bool modemBusy() const override;
    bool idleSerialWait() const override;
    void endIdleWait() override;
    bool openLine() override;
    void closeLine() override;
    bool startAnswer() override;
    bool startSerialWait() override;
    bool startFaxTask(const TaskCall& call) override;
    bool startVoiceTask(const TaskCall& call) override;
    bool startDeliveryCycle() override;
    void showStatus(std::string_view text, bool red) override;
    void playSound(std::string_view fileName) override;
    void showWindow() override;
    void trayMessage(std::string_view text) override;
    void setSendingLamp(bool on) override;
    void lampsOff() override;
    void answeringEnded() override;

    // The number a delivery cycle serves, shown in the number field.
    void showNumberNow(const QString& number);

  private:
    // Starts a session and reports its end to the modes, with whether it wrote a journal
    // record.
    bool runSession(std::function<void(engine::Engine&)> session);
    bool receiveWith(engine::InitOptions options);

    const Settings& settings_;
    SessionControl& sessions_;
    ConsoleHost& host_;
    AutomaticPanel panel_;
    records::RecordStore store_;
    std::unique_ptr<AutomaticModes> modes_;
    std::unique_ptr<DeliveryRun> delivery_;
    int journalRecords_ = 0;  // written since the current session began
    bool trayBeforeDelivery_ = false;  // the window goes back there after the cycle
    std::optional<std::chrono::steady_clock::time_point> lastRing_;
};

}  // namespace pelmar::console
