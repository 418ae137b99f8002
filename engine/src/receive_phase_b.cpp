// Phase B of the called station: CSI and DIS, the caller's TSI and DCS, the training check
// and its answer (CFR or FTT).
#include <thread>

#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/receive_rules.h"
#include "pelmar/engine/receive_texts.h"
#include "pelmar/platform/dle_reader.h"
#include "receive_limits.h"

namespace pelmar::engine {

using namespace receive;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Sends CSI and then DIS on the carrier that is already open. On failure it reopens HDLC transmit
// and tries again while tries_ lasts. tries_ is shared with readCommandFrames, and receiveFax, an
// RTN and an EOM set it back to kPhaseBTries.
FaxReceiver::Step FaxReceiver::sendIdentification() {
    // Having answered, the modem sends HDLC flags: the CSI goes straight out.
    engine_.state().hdlcCarrierOn = true;
    t30Path_.enter(T30State::sendingDis);
    for (;;) {
        if (cancelled()) {
            finishCall(kEndCancelledOrCompleted);
            return Step::done;
        }
        if (link_.sendFrame(frames_.csi, frames_.identityText) &&
            link_.sendFrame(frames_.dis, frames_.identityText))
            return Step::frames;
        if (cancelled()) {
            finishCall(kEndCancelledOrCompleted);
            return Step::done;
        }
        if (--tries_ <= 0 || !link_.openHdlc(0, Direction::transmit)) {
            closeWithDcn(kEndFailure);
            return Step::done;
        }
    }
}

// Traces every command frame and keeps what later steps need. A TSI sets the remote identity in
// the receiver and in the session record. A DCS that readRemoteDcs can parse sets the resolution
// and the rate. Any other frame, or a DCS that does not parse, is only traced.
void FaxReceiver::takeFrame(const ReceivedFrame& frame) {
    FrameDescription description = describeFrame(frame.bytes);
    link_.traceFrame(frame.fcf(), description.text);
    bool english = engine_.settings().english;
    if (isFrame(frame.fcf(), fcf::kTsi)) {
        remoteIdentity_ = description.text;
        engine_.state().session.remoteIdentity = remoteIdentity_;
        return;
    }
    if (!isFrame(frame.fcf(), fcf::kDcs))
        return;
    std::optional<RemoteDcs> dcs = readRemoteDcs(frame.bytes);
    if (!dcs)
        return;
    dcsSeen_ = true;
    fine_ = dcs->fine;
    engine_.state().session.highQuality = fine_;
    std::optional<int> accepted;
    // A DCS without a rate, or with one that acceptedRate refuses, leaves rateAccepted_ false and
    // rate_ at its previous value. checkTraining then refuses the training.
    if (dcs->rate)
        accepted = acceptedRate(*dcs->rate, engine_.state().profile.bestFaxRate);
    rateAccepted_ = accepted.has_value();
    if (accepted)
        rate_ = *accepted;
    std::string shown(
        receiveText(fine_ ? ReceiveText::highQuality : ReceiveText::normalQuality, english));
    if (accepted)
        shown += "  " + receivedSpeedText(rate_);
    status(shown);
}

// Reads one sequence of command frames up to its final frame. Training follows only when that
// sequence held a parsed DCS. An empty sequence, a sequence without DCS, or one that never reaches
// a final frame spends a try and goes back to CSI and DIS.
FaxReceiver::Step FaxReceiver::readCommandFrames() {
    // Reset so that only a DCS in this sequence counts.
    dcsSeen_ = false;
    std::this_thread::sleep_for(kTurnAround);
    for (int frames = 0; frames < kMaxFramesInSequence; ++frames) {
        ReceivedFrame frame;
        bool read = link_.openHdlc(0, Direction::receive) && link_.readFrame(frame);
        if (!read) {
            if (cancelled()) {
                finishCall(kEndCancelledOrCompleted);
                return Step::done;
            }
            break;
        }
        takeFrame(frame);
        // A DCN ends the call at once, without our own DCN.
        if (isFrame(frame.fcf(), fcf::kDcnFromTransmitter)) {
            t30Path_.enter(T30State::disconnecting);
            finishCall(kEndFailure);
            return Step::done;
        }
        // Non-final frames keep the loop reading. After kMaxFramesInSequence frames without a
        // final one, the sequence counts as failed.
        if (frame.final()) {
            if (dcsSeen_)
                return Step::training;
            break;
        }
    }
    // Nothing (or no DCS) came: the caller may not have heard the DIS.
    if (--tries_ <= 0 || !link_.openHdlc(0, Direction::transmit)) {
        closeWithDcn(kEndFailure);
        return Step::done;
    }
    return Step::phaseB;
}

// Receives the training check at the long-train form of the accepted rate, strips the DLE
// shielding up to DLE ETX, and judges the zeros against the rate. Good training goes on to CFR.
// Otherwise FTT is sent, at most kMaxFtt times per call, and the receiver returns to reading
// command frames.
FaxReceiver::Step FaxReceiver::checkTraining() {
    EngineState& state = engine_.state();
    bool good = false;
    t30Path_.enter(T30State::receivingTcf);
    if (rateAccepted_) {
        int rate = longTrainRate(rate_);
        // If the data carrier does not open, the caller's next commands are read again instead of
        // ending the call.
        if (!link_.openPageData(Direction::receive, rate)) {
            if (cancelled()) {
                finishCall(kEndCancelledOrCompleted);
                return Step::done;
            }
            return Step::frames;
        }
        // Everything up to the end of the training carrier, unshielded.
        std::string data, events;
        DleReader dle;
        std::string seen = std::move(state.leftover);
        state.leftover.clear();
        std::string chunk;
        bool ended = false;
        // Everything up to DLE ETX; what follows it (the result) is kept for the result wait.
        auto take = [&](std::string_view fresh) {
            DleReader::Result fed = dle.feed(fresh, data, events);
            if (fed.ended) {
                ended = true;
                chunk = std::string(fresh.substr(fed.consumed));
            }
            return fed.ended;
        };
        // Leftover bytes that came with CONNECT are fed first. The read below runs only when they
        // did not already hold DLE ETX.
        if (seen.empty() || !take(seen)) {
            ReadDeadline deadline = steady_clock::now() + kTrainingLimit;
            // Only a cancel ends the call here. A timeout or a port failure falls through to the
            // count below with whatever arrived.
            if (engine_.readUntil(deadline, take, [this] { return cancelled(); }) ==
                ReadEnd::stopped) {
                finishCall(kEndCancelledOrCompleted);
                return Step::done;
            }
        }
        // Without DLE ETX the modem is still receiving, so the abort byte stops it before its
        // result is drained.
        if (!ended)
            engine_.line().writeComm(std::string(1, kAbortByte));
        awaitPageResult(ended ? chunk : std::string());
        TrainingBytes counted = countTrainingBytes(data);
        good = trainingIsGood(counted, rate);
        traceEvent(" < TCF Frame");
        traceEvent(" < TCF: " + std::to_string(counted.bytes) + " bytes, " +
                   std::to_string(counted.zeros) + " zero");
    } else {
        // A rate this modem cannot take: let the training pass, then refuse it.
        std::this_thread::sleep_for(milliseconds(1500));
        traceEvent(" < TCF Frame");
    }
    if (good)
        return Step::confirm;
    // After kMaxFtt refusals no FTT is sent, and the receiver only waits for the caller's next
    // commands.
    if (fttSent_ >= kMaxFtt)
        return Step::frames;
    t30Path_.enter(T30State::sendingFtt);
    // Makes up to kReplyTries attempts at opening the carrier and sending FTT. fttSent_ counts
    // only the FTTs that were actually sent.
    for (int attempt = 0; attempt < kReplyTries; ++attempt) {
        if (cancelled())
            break;
        if (link_.openHdlc(0, Direction::transmit) && link_.sendFrame(frames_.ftt, {})) {
            ++fttSent_;
            return Step::frames;
        }
    }
    if (cancelled()) {
        finishCall(kEndCancelledOrCompleted);
        return Step::done;
    }
    closeWithDcn(kEndFailure);
    return Step::done;
}

// Sends CFR up to kReplyTries times and then moves on to page reception. A failed send is retried
// with a new carrier, but a carrier that does not open stops the attempts at once.
FaxReceiver::Step FaxReceiver::confirmTraining() {
    t30Path_.enter(T30State::sendingCfr);
    for (int attempt = 0; attempt < kReplyTries; ++attempt) {
        if (cancelled())
            break;
        if (!link_.openHdlc(0, Direction::transmit))
            break;
        if (link_.sendFrame(frames_.cfr, {}))
            return Step::pages;
    }
    if (cancelled()) {
        finishCall(kEndCancelledOrCompleted);
        return Step::done;
    }
    closeWithDcn(kEndFailure);
    return Step::done;
}

}  // namespace pelmar::engine
