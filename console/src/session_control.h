// The console's engine: one Engine over one line, its own thread, and the sessions the keys
// start on it (identification, sending, receiving). Sessions run one at a time; the UI thread
// only reads the engine's atomics and calls stop().
#pragma once

#include <atomic>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

#include "console_host.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/engine_thread.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/line/line_access.h"
#include "pelmar/platform/settings.h"

namespace pelmar::console {

class SessionControl {
  public:
    SessionControl(const Settings& settings, ConsoleHost& host);
    ~SessionControl();  // stops a running session and waits for it

    // Identification at program start, on the engine thread; the host's identified() signal
    // says when it has ended.
    bool identify();
    // Sends the document (Dial: dialling the number; Start: manual, on the call the user took).
    bool send(engine::TransmitJob job, engine::TransmitMode mode);
    // Answers the call the user has picked up and receives (Start without a document).
    bool receive();
    // The modem's description for the pop-up menu, traced into the protocol window.
    bool modemInformation();

    bool busy() const { return thread_->busy(); }
    // The engine is initialising, sending or receiving (keys that would start a session are
    // ignored meanwhile).
    bool sessionActive() const;
    // A fax session runs (not only the identification at program start): its document, number
    // and journal note must stay as they are.
    bool faxSessionRunning() const { return busy() && !identifying_; }
    // Automatic answering waits for calls on a serial port.
    bool waitingOnSerialPort() const;
    // That wait has seen no ring and no call yet (it may give way to a due task).
    bool idleSerialWait() const;
    // Runs a session of the automatic modes on the engine thread; false when one runs.
    bool run(std::function<void(engine::Engine&)> session);
    // The line the engine uses (the automatic modes watch it for rings).
    line::LineAccess& line() { return line_; }
    const engine::ModemProfile& profile() const { return engine_->state().profile; }

    // The telephony line watched between sessions (automatic answering waits on it). Opened
    // and closed from the UI thread, only while no session runs; its notifications reach the
    // host's lineNotified signal.
    bool lineOpen() const { return line_.isLineOpen(); }
    Status openLine();  // the line device of the settings
    void closeLine();
    void stop() { thread_->stop(); }
    // An idle wait for calls gives way without a trace (see idleSerialWait()).
    void yieldWait() { engine_->yieldWait(); }
    // Stops a running session and waits for it to end.
    void stopAndWait();

  private:
    engine::EngineSettings engineSettings() const;
    engine::TransmitConfig transmitConfig() const;
    engine::ReceiveSettings receiveSettings() const;

    const Settings& settings_;
    ConsoleHost& host_;
    line::LineAccess line_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<engine::EngineThread> thread_;
    std::atomic<bool> identifying_{false};
};

}  // namespace pelmar::console
