// What the automatic modes need from the program that runs them: the modem and its line, the
// sessions on the engine thread, and the window's status line, sounds and lamps. The console
// implements it over its engine thread and window; tests implement it with a fake line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pelmar/records/task_record.h"

namespace pelmar::console {

enum class LineMode { Telephony, SerialPort };

// A due task ready to be dialled: its number cleaned for dialling and its speed limit.
struct TaskCall {
    records::TaskRecord task;
    std::string number;
    std::optional<int> speedLimit;  // Class 1 modulation code
};

class AutomaticHost {
  public:
    virtual ~AutomaticHost() = default;

    // --- the modem ---
    // Another owner holds the modem: a session on the engine thread (also the serial port's
    // waiting reception), a recording.
    virtual bool modemBusy() const = 0;
    // The running session is a serial port's wait for calls with no ring and no call yet.
    virtual bool idleSerialWait() const = 0;
    // Ends that wait without a trace in the journal (end code 6); modemBusy() turns false when
    // the session has ended.
    virtual void endIdleWait() = 0;
    // Telephony: opens the line and watches it for rings; false when it will not open.
    virtual bool openLine() = 0;
    virtual void closeLine() = 0;

    // --- sessions (each returns false when it could not be started) ---
    // Telephony: initialise with "answer now" and receive the offered call.
    virtual bool startAnswer() = 0;
    // Serial port: initialise waiting for calls (the modem answers after "WaitCalls" rings)
    // and receive.
    virtual bool startSerialWait() = 0;
    virtual bool startFaxTask(const TaskCall& call) = 0;
    virtual bool startVoiceTask(const TaskCall& call) = 0;
    // Runs the registered delivery cycle; false when none is installed.
    virtual bool startDeliveryCycle() = 0;

    // --- what the user sees and hears ---
    virtual void showStatus(std::string_view text, bool red) = 0;
    // Plays a file of the sounds folder; the host leaves it out when sounds are off.
    virtual void playSound(std::string_view fileName) = 0;
    virtual void showWindow() = 0;
    virtual void trayMessage(std::string_view text) = 0;
    virtual void setSendingLamp(bool on) = 0;
    virtual void lampsOff() = 0;
    // The answering period has ended (the answering machine's dialog shows it off).
    virtual void answeringEnded() = 0;
};

}  // namespace pelmar::console
