// The console's unattended modes as one state machine without a UI toolkit: the answering
// period (the line held for calls, rings counted on a telephony line, answered on the set
// ring), scheduled sending, and the delivery server's moments. Driven by a one-second tick and
// by ring events, both on the console's thread; it reads the injected clock and acts through
// an AutomaticHost. One modem owner at a time: while a session, a recording or the delivery
// cycle holds the modem, a tick or a ring does nothing but wait for it, except that an idle
// serial-port wait yields to a due task or delivery check and is resumed after it.
#pragma once

#include <chrono>
#include <optional>

#include "pelmar/console/answering_period.h"
#include "pelmar/console/automatic_host.h"
#include "pelmar/console/automatic_texts.h"
#include "pelmar/console/scheduled_sending.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_store.h"

namespace pelmar::console {

// No ring for this long: the call is gone, the count starts again.
inline constexpr std::chrono::seconds kRingGap{7};
// The pause between closing and reopening the line after a ring burst.
inline constexpr std::chrono::seconds kLineReopenPause{1};

class AutomaticModes {
  public:
    AutomaticModes(const Settings& settings, records::RecordStore& store, AutomaticHost& host,
                   const Clock& clock);

    // Program start: answering armed when "ARMOn" is true; scheduled sending picks up its
    // list and any running copy left by a crash.
    void start();
    // The answering machine's form arms or disarms the period live. Disarming ends the
    // waiting mode once the modem is free.
    void armAnswering(bool on);
    bool answeringArmed() const { return armed_; }

    void tick();
    // A ring on the watched telephony line (on the console's thread).
    void ring();
    // Any session on the engine thread has ended; `journalled` says whether it wrote a
    // journal record.
    void sessionEnded(bool journalled);
    // The delivery cycle has returned.
    void deliveryEnded();

    ScheduledSending& sending() { return sending_; }
    bool lineHeld() const { return lineHeld_; }
    int ringCount() const { return rings_; }
    bool deliveryRunning() const { return deliveryRunning_; }

  private:
    bool english() const { return settings_.english(); }
    LineMode lineMode() const;
    PeriodPhase currentPhase();
    void disarm(AutomaticText reason);
    void endWaitingMode();
    bool holdLine();
    void releaseLine();
    void checkRingGap();
    bool deliveryDue() const;
    void runDelivery();

    const Settings& settings_;
    AutomaticHost& host_;
    const Clock& clock_;
    ScheduledSending sending_;

    bool armed_ = false;
    bool ending_ = false;    // the period is over or disarmed: end once the modem is free
    bool lineHeld_ = false;  // telephony: the line is open and watched for our calls
    bool tapiErrorShown_ = false;
    bool announced_ = false;  // the window shown and Bell.wav played for this period
    bool deliveryRunning_ = false;
    int rings_ = 0;
    Clock::SteadyTime lastRing_{};
    std::optional<Clock::SteadyTime> reopenAt_;
};

}  // namespace pelmar::console
