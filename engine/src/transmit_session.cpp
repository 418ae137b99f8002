// The transmitter's call: attempts, phase B, the training and its fallback.
#include <thread>

#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/transmit_tables.h"
#include "pelmar/engine/transmit_texts.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/imaging/transmit_preparation.h"
#include "pelmar/platform/dle_codes.h"

namespace pelmar::engine {

using std::chrono::steady_clock;

namespace {

// Repeats of one command or frame read after the first before the call is given up: T.30
// repeats a command up to three times.
constexpr int kCommandRepeats = t30::kCommandRepeats;
// Trainings after which a further FTT ends the call: one at each rate down to 2400 and more.
constexpr int kTrainingAttempts = 7;
constexpr std::chrono::milliseconds kSilenceBeforeTraining{75};

uint8_t kindOf(const ReceivedFrame& frame) {
    return frameKind(frame.fcf());
}

}  // namespace

// link_ is given the member traceClock_, not the moved-from parameter. Members are initialised in
// declaration order, so link_ must stay declared after traceClock_ and config_, whose timings it
// also reads.
Transmitter::Transmitter(Engine& engine, EngineHost& host, TransmitJob job, TransmitConfig config,
                         Engine::TraceClock traceClock)
    : engine_(engine),
      host_(host),
      job_(std::move(job)),
      config_(std::move(config)),
      traceClock_(std::move(traceClock)),
      link_(engine, host, traceClock_, config_.timings.hdlc) {}

// State changes in this file go through here so that t30Path_ records the call's path.
void Transmitter::enter(T30State state) {
    t30Path_.enter(state);
}

// The field callback is optional; without one nothing is shown.
void Transmitter::field(TransmitField which, std::string_view text) {
    if (config_.showField)
        config_.showField(which, text);
}

void Transmitter::show(std::string_view text) {
    host_.showStatus(text, StatusColour::normal, false);
}

// Trace events are built only when the trace is switched on, and they are stamped with the
// injected clock.
void Transmitter::trace(std::string_view event) {
    if (engine_.settings().showTrace)
        host_.trace(eventLine(traceClock_(), event));
}

// Runs the page preparer without a header only to learn how many pages the document has; a
// document of no pages counts as a failure.
bool Transmitter::prepareDocument() {
    imaging::TransmitPage request;
    request.document = job_.document;
    request.header = false;
    imaging::PreparedPage prepared;
    if (!imaging::prepareTransmitPage(request, prepared))
        return false;
    pageCount_ = prepared.pagesInDocument;
    return pageCount_ > 0;
}

// A Stop ends the call properly: the remote hears DCN, the line is hung up, the journal says
// the fax was cancelled (or sent, when the last page had been confirmed).
void Transmitter::endStopped() {
    userStopped_ = true;
    EngineState& state = engine_.state();
    state.cancel = false;
    // Page data still open is ended first, before any frame carrier is touched.
    if (dataOpen_)
        endDataAtOnce();
    // A DCN is sent only when there is an open carrier or an open port to send it on.
    if (state.hdlcCarrierOn || state.portOpen) {
        // An HDLC carrier that is still on is ended with DLE ETX, and its reply is awaited before
        // a new transmit carrier is opened for the DCN.
        if (state.hdlcCarrierOn) {
            engine_.line().writeComm(kDleEtx);
            engine_.waitModemReply(ReplyLimit::after(kCarrierEndWait), true);
            state.hdlcCarrierOn = false;
        }
        if (link_.openHdlc(0, Direction::transmit))
            link_.sendFrame(frames_.dcn, frames_.identityText);
    }
    enter(T30State::callFinished);
    engine_.endSession(kEndCancelledOrCompleted);
}

TransmitOutcome Transmitter::outcome() const {
    // All pages confirmed wins over every other outcome: a Stop after the last page's confirmation
    // still reports sent.
    if (pageCount_ > 0 && pagesConfirmed_ == pageCount_)
        return TransmitOutcome::sent;
    if (userStopped_)
        return TransmitOutcome::stopped;
    if (refused_)
        return TransmitOutcome::refused;
    if (lastFailure_ == FailureKind::busy)
        return TransmitOutcome::busy;
    if (lastFailure_ == FailureKind::noAnswer)
        return TransmitOutcome::noAnswer;
    return TransmitOutcome::failed;
}

// Only busy and no-answer failures carry a status text for the session's end.
std::optional<StatusText> Transmitter::callFailureText() const {
    if (lastFailure_ == FailureKind::busy)
        return StatusText::lineBusy;
    if (lastFailure_ == FailureKind::noAnswer)
        return StatusText::noAnswer;
    return std::nullopt;
}

bool Transmitter::TransmitFax(TransmitMode mode) {
    EngineState& state = engine_.state();
    // When a call is already in progress, this one is not started and success is reported; a
    // closed port fails at once.
    if (state.sending || state.receiving)
        return true;
    if (!state.portOpen)
        return false;
    state.sending = true;
    mode_ = mode;
    bool english = engine_.settings().english;
    state.numberField = job_.number;
    state.session.documentPath = job_.document.string();
    state.session.fileName = job_.document.filename().string();
    state.session.note = job_.recipientName;
    state.session.highQuality = job_.fineWanted;

    if (!prepareDocument()) {
        engine_.showEngineError(transmitText(TransmitText::errorInProgram, english), 1);
        engine_.endSession(kEndFailure);
        return false;
    }
    FrameSettings frameSettings;
    frameSettings.role = StationRole::transmitter;
    // A profile without a best rate is taken as 14400.
    frameSettings.bestRate = state.profile.bestFaxRate > 0 ? state.profile.bestFaxRate : kRate14400;
    frameSettings.recipientLimit = job_.recipientRateLimit;
    frameSettings.maxFaxSpeed = config_.maxFaxSpeed;
    frameSettings.fine = job_.fineWanted;
    frameSettings.identity = config_.identity;
    frames_ = BuildFrames(frameSettings);

    // Each pass is one call attempt. The page counters and refusal flag are reset so that an
    // earlier attempt's progress does not count.
    for (;;) {
        if (stopped()) {
            endStopped();
            return false;
        }
        page_ = 0;
        pagesConfirmed_ = 0;
        refused_ = false;
        state.session.pages = 0;
        state.session.lastPageConfirmed = false;
        field(TransmitField::page, "1/" + std::to_string(pageCount_));
        show(transmitText(TransmitText::connecting, english));
        ++attempts_;
        enter(T30State::dialling);
        bool replied;
        if (mode_ == TransmitMode::dial) {
            replied = DialNumber();
        } else if (mode_ == TransmitMode::afterVoice) {
            replied = attempts_ == 1;  // the one call there is; never dialled again
        } else {
            engine_.sendModemCommand(config_.pulseDialling ? "ATS6=1X3DP" : "ATS6=1X3DT");
            replied = engine_.waitModemReply(ReplyLimit::after(config_.timings.dialWait));
        }
        // A dial or command reply that does not arrive ends the session without redialling.
        if (!replied) {
            if (stopped())
                endStopped();
            else
                engine_.endSession(kEndFailure);
            return false;
        }
        std::optional<ResultWord> result = engine_.lastResult();
        Step step;
        // Handed over from voice, the call is there whichever word the switch ended with.
        if (result == ResultWord::connect || mode_ == TransmitMode::afterVoice) {
            step = phaseB();
        } else {
            // An OK with no CONNECT is treated as no answer.
            if (result == ResultWord::busy)
                lastFailure_ = FailureKind::busy;
            else if (result == ResultWord::noAnswer || result == ResultWord::ok)
                lastFailure_ = FailureKind::noAnswer;
            else
                lastFailure_ = FailureKind::other;
            if (mode_ != TransmitMode::dial) {
                // No call to end with DCN: the line was never taken as a fax call.
                engine_.endSession(kEndFailure, callFailureText());
                return false;
            }
            step = Step::redial;
        }
        // Success is measured by confirmed pages, not by how the step ended.
        if (step == Step::ended)
            return pageCount_ > 0 && pagesConfirmed_ == pageCount_;
        // fail comes only from the modes that cannot make a new call, so the call is closed with
        // DCN instead of retried.
        if (step == Step::fail) {
            CloseWithDcn(kEndFailure);
            return false;
        }
        // RetryCall uses up one retry of the last failure's kind, hangs up, pauses and initialises
        // the modem again; when it declines, the session ends here.
        if (!RetryCall(lastFailure_)) {
            if (stopped())
                endStopped();
            else if (engine_.state().portOpen)
                engine_.endSession(kEndFailure, callFailureText());
            return false;
        }
    }
}

// Runs phase B as the caller: it reads the remote's capabilities, fits the DCS to them, then
// trains and sends the pages.
Transmitter::Step Transmitter::phaseB() {
    bool english = engine_.settings().english;
    enter(T30State::awaitingDis);
    show(transmitText(TransmitText::definingParameters, english));
    if (engine_.settings().playSound)
        host_.playSound("Rsp.wav");
    std::optional<RemoteDis> dis;
    // Both a missing DIS within T1 and a DCN from the remote arrive here.
    if (!readCapabilities(dis) || !dis) {
        if (stopped()) {
            endStopped();
            return Step::ended;
        }
        lastFailure_ = FailureKind::other;
        return mode_ == TransmitMode::dial ? Step::redial : Step::fail;
    }
    applyDis(*dis);
    return negotiate();
}

// Reads the remote's NSF, CSI and DIS up to the final frame, within T1.
bool Transmitter::readCapabilities(std::optional<RemoteDis>& dis) {
    EngineState& state = engine_.state();
    auto deadline = steady_clock::now() + config_.timings.t1;
    int failedReads = 0;
    dis.reset();
    while (steady_clock::now() < deadline) {
        ReceivedFrame frame;
        if (!link_.readFrame(frame)) {
            // Up to kCommandRepeats failed reads are tolerated, each followed by a new receive
            // carrier.
            if (stopped() || ++failedReads > kCommandRepeats)
                return false;
            link_.openHdlc(0, Direction::receive);
            continue;
        }
        std::string text;
        FrameDefine(frame.bytes, text);
        link_.traceFrame(frame.fcf(), text);
        // The trace shows the frame's OK after the decoded frame itself.
        if (engine_.settings().showTrace)
            host_.trace(replyLine(traceClock_(), "OK"));
        switch (kindOf(frame)) {
            case fcf::kCsi:
                state.session.remoteIdentity = text;
                field(TransmitField::remoteIdentity, "№: " + text);
                break;
            case fcf::kDis:
                dis = readRemoteDis(frame.bytes);
                break;
            case fcf::kDcnFromReceiver:
                return false;
            default:
                break;
        }
        // Returns only on a final frame once a DIS has been seen; a final frame before any DIS
        // keeps the loop reading until T1 runs out.
        if (frame.final() && dis)
            return true;
        if (!link_.openHdlc(0, Direction::receive) &&
            (stopped() || ++failedReads > kCommandRepeats))
            return false;
    }
    return false;
}

void Transmitter::applyDis(const RemoteDis& dis) {
    bool english = engine_.settings().english;
    // Fine resolution is used only when the job wants it and the remote's DIS offers it.
    fine_ = job_.fineWanted && dis.fine;
    rate_ = rateForDis(dis.rateBits, frames_.rate);
    ScanTime scan = scanTimeForDis(dis.scanTimeBits);
    scanBits_ = scan.dcsBits;
    scanMilliseconds_ = scan.milliseconds;
    lengthBits_ = dcsLengthForDis(dis.lengthBits);
    // The DCS is rebuilt at once so that the next sendTsiAndDcs carries the values just agreed.
    rewriteDcs(frames_, rate_, fine_, scanBits_, lengthBits_);
    engine_.state().session.highQuality = fine_;
    field(TransmitField::quality,
          transmitText(fine_ ? TransmitText::highQuality : TransmitText::normalQuality, english));
    field(TransmitField::speed, speedText(rate_));
}

// TSI and DCS go out in one transmit carrier. A failed open or send starts the pair over, up to
// kCommandRepeats + 1 tries.
bool Transmitter::sendTsiAndDcs() {
    enter(T30State::sendingDcs);
    for (int attempt = 0; attempt <= kCommandRepeats; ++attempt) {
        if (stopped())
            return false;
        if (!link_.openHdlc(3, Direction::transmit))
            continue;
        if (!link_.sendFrame(frames_.tsi, frames_.identityText))
            continue;
        if (link_.sendFrame(frames_.dcs, frames_.identityText))
            return true;
    }
    return false;
}

bool Transmitter::sendTrainingCheck() {
    // T.30: 75 ms of silence between the DCS and the training, so that the remote's receiver
    // can turn from the frame modem to the page modem.
    std::this_thread::sleep_for(kSilenceBeforeTraining);
    enter(T30State::sendingTcf);
    if (stopped() || !link_.openPageData(Direction::transmit, rate_))
        return false;
    dataOpen_ = true;
    // T.30: 1.5 s of zeros at the rate of the training, then the end of the data.
    std::string check(static_cast<size_t>(trainingCheckBytes(rate_)), '\0');
    // DLE ETX ends the data within the same stream, so streamPage's writes close the training and
    // waitDataSent then waits for the modem's result.
    check += kDleEtx;
    if (!streamPage(check))
        return false;
    trace(" > TCF Frame");
    return waitDataSent();
}

// Each read opens a fresh receive carrier, and the first frame read is returned whatever its kind.
bool Transmitter::readReply(ReceivedFrame& frame, int reads) {
    for (int read = 0; read < reads; ++read) {
        if (stopped())
            return false;
        if (!link_.openHdlc(3, Direction::receive))
            continue;
        if (link_.readFrame(frame)) {
            std::string text;
            FrameDefine(frame.bytes, text);
            link_.traceFrame(frame.fcf(), text);
            if (engine_.settings().showTrace)
                host_.trace(replyLine(traceClock_(), "OK"));
            return true;
        }
    }
    return false;
}

Transmitter::Step Transmitter::negotiate() {
    // trainingsLeft is not reset after pages, so FTTs across the whole call count together: the
    // eighth one ends the call, and each earlier one lowers the rate by one step.
    int trainingsLeft = kTrainingAttempts;
    int repeatedCapabilities = 0;
    for (;;) {
        bool trained = sendTsiAndDcs() && sendTrainingCheck();
        if (trained)
            enter(T30State::awaitingCfr);
        ReceivedFrame reply;
        // The reply to the training gets kCommandRepeats + 1 reads.
        if (!trained || !readReply(reply, kCommandRepeats + 1)) {
            if (stopped()) {
                endStopped();
                return Step::ended;
            }
            lastFailure_ = FailureKind::other;
            // A lost DCS or training exchange redials in dial mode; the other modes cannot call
            // again.
            return mode_ == TransmitMode::dial ? Step::redial : Step::fail;
        }
        switch (kindOf(reply)) {
            case fcf::kCfr: {
                Step step = sendPages();
                if (step != Step::pages)
                    return step;
                break;  // a new training is asked for (RTN, RTP)
            }
            case fcf::kFtt:
                if (trainingsLeft == 0) {
                    CloseWithDcn(kEndFailure);
                    return Step::ended;
                }
                --trainingsLeft;
                rate_ = fallbackRate(rate_);
                // The DCS is rewritten with the lower rate so that the next training uses it.
                rewriteDcs(frames_, rate_, fine_, scanBits_, lengthBits_);
                field(TransmitField::speed, speedText(rate_));
                break;
            case fcf::kNsf:
            case fcf::kCsi:
            case fcf::kDis: {
                // The remote did not hear our DCS and offers its capabilities again.
                if (++repeatedCapabilities > kCommandRepeats) {
                    CloseWithDcn(kEndFailure);
                    return Step::ended;
                }
                std::optional<RemoteDis> dis;
                if (kindOf(reply) == fcf::kDis)
                    dis = readRemoteDis(reply.bytes);
                // A non-final capability frame means more frames follow. They are read up to the
                // final one, and a failure there gives up the call as a lost phase B.
                if (!reply.final() &&
                    (!link_.openHdlc(0, Direction::receive) || !readCapabilities(dis) || !dis)) {
                    lastFailure_ = FailureKind::other;
                    return mode_ == TransmitMode::dial ? Step::redial : Step::fail;
                }
                // A final NSF or CSI brings no DIS, so the previous DCS is sent again.
                if (dis)
                    applyDis(*dis);
                break;
            }
            case fcf::kDcnFromReceiver:
                refused_ = true;
                // Outside dial mode there is no new call to make, so the session ends without
                // sending DCN, since the remote has already sent one.
                if (mode_ != TransmitMode::dial) {
                    engine_.endSession(kEndFailure);
                    return Step::ended;
                }
                lastFailure_ = FailureKind::other;
                return Step::redial;
            // Any other reply is taken as a failed negotiation.
            default:
                lastFailure_ = FailureKind::other;
                return mode_ == TransmitMode::dial ? Step::redial : Step::fail;
        }
    }
}

}  // namespace pelmar::engine
