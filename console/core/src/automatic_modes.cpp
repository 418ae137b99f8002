#include "pelmar/console/automatic_modes.h"

#include "pelmar/console/automatic_texts.h"
#include "pelmar/console/delivery_moments.h"

namespace pelmar::console {

namespace s = pelmar::setting;

AutomaticModes::AutomaticModes(const Settings& settings, records::RecordStore& store,
                               AutomaticHost& host, const Clock& clock)
    : settings_(settings), host_(host), clock_(clock), sending_(settings, store, host, clock) {
    sending_.setAnsweringArmed([this] { return armed_; });
}

void AutomaticModes::start() {
    armed_ = settings_.get(s::ARMOn);
    sending_.start();
}

void AutomaticModes::armAnswering(bool on) {
    if (on) {
        armed_ = true;
        ending_ = false;
        announced_ = false;
    } else if (armed_) {
        ending_ = true;
    }
}

LineMode AutomaticModes::lineMode() const {
    return settings_.get(s::TAPICOM) > 0 ? LineMode::SerialPort : LineMode::Telephony;
}

PeriodPhase AutomaticModes::currentPhase() {
    PeriodPhase phase = periodPhase(settings_.get(s::AnswerPeriodBegin),
                                    settings_.get(s::AnswerPeriodEnd), clock_.localNow());
    if (phase == PeriodPhase::Unreadable)
        disarm(AutomaticText::periodUnreadable);
    else if (phase == PeriodPhase::EndsBeforeBegin)
        disarm(AutomaticText::periodEndsBeforeBegin);
    return phase;
}

void AutomaticModes::disarm(AutomaticText reason) {
    // Said once: from here on the period is not looked at until it is armed again.
    armed_ = false;
    ending_ = false;
    releaseLine();
    host_.showStatus(automaticText(reason, english()), true);
}

bool AutomaticModes::deliveryDue() const {
    return deliveryCheckDue(settings_, clock_.localNow());
}

void AutomaticModes::tick() {
    if (deliveryRunning_)
        return;  // the delivery cycle owns the modem until it returns
    PeriodPhase phase = armed_ ? currentPhase() : PeriodPhase::NotBegun;
    if (armed_ && phase == PeriodPhase::Over)
        ending_ = true;
    bool taskDue = sending_.taskWaiting();

    if (host_.modemBusy()) {
        // A session holds the modem and took the telephony line with it; the line is waited on
        // again once it has ended. Only an idle serial-port wait gives way.
        lineHeld_ = false;
        rings_ = 0;
        reopenAt_.reset();
        if (host_.idleSerialWait() && (ending_ || taskDue || (armed_ && deliveryDue())))
            host_.endIdleWait();
        return;
    }
    if (ending_)
        endWaitingMode();

    if (taskDue && rings_ == 0) {
        releaseLine();  // the task dials on the line we were watching
        if (sending_.runDueTask())
            return;
    }
    if (!armed_ || phase != PeriodPhase::Running)
        return;

    if (!announced_) {
        // The period has begun.
        announced_ = true;
        host_.showWindow();
        host_.playSound("Bell.wav");
    }
    if (lineMode() == LineMode::SerialPort) {
        if (deliveryDue())
            runDelivery();
        else
            host_.startSerialWait();
        return;
    }
    checkRingGap();
    if (reopenAt_) {
        if (clock_.steadyNow() < *reopenAt_)
            return;
        reopenAt_.reset();
    }
    if (lineHeld_ && rings_ == 0 && deliveryDue()) {
        runDelivery();
        return;
    }
    if (!lineHeld_)
        holdLine();
}

bool AutomaticModes::holdLine() {
    if (!host_.openLine()) {
        // Still armed: the next tick tries again.
        if (!tapiErrorShown_)
            host_.showStatus(automaticText(AutomaticText::tapiError, english()), true);
        tapiErrorShown_ = true;
        return false;
    }
    tapiErrorShown_ = false;
    lineHeld_ = true;
    rings_ = 0;
    host_.showStatus(automaticText(AutomaticText::waitingForCall, english()), false);
    return true;
}

void AutomaticModes::releaseLine() {
    if (lineHeld_)
        host_.closeLine();
    lineHeld_ = false;
    rings_ = 0;
}

void AutomaticModes::checkRingGap() {
    if (!lineHeld_ || rings_ == 0 || clock_.steadyNow() - lastRing_ < kRingGap)
        return;
    // The caller gave up before the set ring: start afresh on a reopened line.
    releaseLine();
    reopenAt_ = clock_.steadyNow() + kLineReopenPause;
}

void AutomaticModes::ring() {
    if (!armed_ || !lineHeld_ || deliveryRunning_ || host_.modemBusy())
        return;  // rings during a session belong to nobody
    ++rings_;
    lastRing_ = clock_.steadyNow();
    host_.showStatus(automaticText(AutomaticText::ring, english()), false);
    if (rings_ < settings_.get(s::WaitCalls))
        return;
    // The set ring: the session takes the call over from the watched line.
    rings_ = 0;
    lineHeld_ = false;
    host_.startAnswer();
}

void AutomaticModes::sessionEnded(bool journalled) {
    sending_.sessionEnded(journalled);
    lineHeld_ = false;  // the session closed the line: the next free tick waits on it again
    rings_ = 0;
}

void AutomaticModes::runDelivery() {
    releaseLine();
    // Moved whatever the cycle does, so a server with nothing to do never holds the line
    // every second.
    moveDeliveryMoment(settings_, clock_.localNow());
    deliveryRunning_ = host_.startDeliveryCycle();
}

void AutomaticModes::deliveryEnded() {
    deliveryRunning_ = false;
    lineHeld_ = false;  // reopened (and checked) on the next tick
}

void AutomaticModes::endWaitingMode() {
    releaseLine();
    reopenAt_.reset();
    armed_ = false;
    ending_ = false;
    announced_ = false;
    settings_.set(s::ARMOn, false);
    settings_.clear(s::AnswerPeriodBegin);
    settings_.clear(s::AnswerPeriodEnd);
    switchDeliveryServer(settings_, false, clock_.localNow());
    host_.lampsOff();
    if (sending_.on())
        host_.setSendingLamp(true);
    host_.showStatus(automaticText(AutomaticText::portClosed, english()), false);
    host_.playSound("Complete.wav");
    host_.answeringEnded();
}

}  // namespace pelmar::console
