// The called station's call: answering, phase B, the training check and the page loop.
#include <thread>

#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/receive_rules.h"
#include "pelmar/engine/receive_texts.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// CSI and DIS are sent at most this often when no command comes back.
constexpr int kPhaseBTries = 3;
// After this many FTT the receiver stops answering a bad training and only listens.
constexpr int kMaxFtt = 6;
// CFR and FTT are written at most this often.
constexpr int kReplyTries = 4;
// Reads of the post-page message.
constexpr int kPostPageReads = 3;
// A backstop on frames in one command sequence (a caller that sends frames without end).
constexpr int kMaxFramesInSequence = 16;
// The training check lasts 1.5 s; its carrier is over well within this.
constexpr milliseconds kTrainingLimit{5000};
// The modem's result after the end of page or training data.
constexpr milliseconds kDataResultWait{3000};
// A Stop is seen within this time while data is read.
constexpr milliseconds kCancelPoll{50};
// Before the first command frame, the caller's turn-around.
constexpr milliseconds kTurnAround{100};
// Any character from the computer ends the modem's +FRM and brings "OK".
constexpr char kAbortByte = 0x18;
// RTC is six EOLs in a row: five times an EOL follows an EOL with no line between.
constexpr int kRtcEolPairs = 5;
// After RTC only the end of the data is awaited; a modem that delivers more than this is cut
// off (at 14400 bit/s, about 18 s).
constexpr size_t kMaxBytesAfterRtc = 32 * 1024;

bool isFrame(uint8_t fcf, uint8_t code) {
    return (fcf & 0xFE) == (code & 0xFE);
}

// Post-page messages, with and without the procedure interrupt request.
constexpr uint8_t kEop = 0x2E, kPriEop = 0x3E, kMps = 0x4E, kPriMps = 0x5E, kEom = 0x8E,
                  kPriEom = 0x9E;

std::span<const uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

void FaxReceiver::HostPreview::previewStrip(const imaging::PreviewStrip& strip) {
    host_.previewStrip(strip.pageIndex, strip.index, strip.rowsFilled, strip.grey);
}

FaxReceiver::FaxReceiver(Engine& engine, EngineHost& host, ReceiveSettings settings,
                         Engine::TraceClock traceClock)
    : engine_(engine),
      host_(host),
      settings_(std::move(settings)),
      traceClock_(traceClock),
      link_(engine, host, traceClock, settings_.timings),
      preview_(host) {}

void FaxReceiver::status(std::string_view text, StatusColour colour) {
    host_.showStatus(text, colour, colour == StatusColour::red);
}

void FaxReceiver::traceEvent(std::string_view text) {
    if (engine_.settings().showTrace)
        host_.trace(eventLine(traceClock_(), text));
}

bool FaxReceiver::receiveFax(int mode) {
    EngineState& state = engine_.state();
    if (state.sending || state.receiving)
        return true;
    state.receiving = true;
    state.session = {};
    mode_ = mode;
    tries_ = kPhaseBTries;
    fttSent_ = 0;
    rate_ = 0;
    rateAccepted_ = false;
    fine_ = false;
    completed_ = false;
    page_ = 1;
    pagesStored_ = 0;
    badLines_ = 0;
    remoteIdentity_.clear();
    receivedPath_.clear();
    files_.clear();
    worker_.resetDocuments();

    if (!answer(mode))
        return completed_;

    status(receiveText(ReceiveText::definingParameters, engine_.settings().english));
    if (engine_.settings().playSound)
        host_.playSound("Rsp.wav");
    FrameSettings frameSettings;
    frameSettings.role = StationRole::receiver;
    int best = state.profile.bestFaxRate;
    frameSettings.bestRate = best >= kRate2400 ? best : kRate9600;
    frameSettings.identity = settings_.identity;
    frames_ = BuildFrames(frameSettings);

    Step step = Step::phaseB;
    while (step != Step::done) {
        switch (step) {
            case Step::phaseB:
                step = sendIdentification();
                break;
            case Step::frames:
                step = readCommandFrames();
                break;
            case Step::training:
                step = checkTraining();
                break;
            case Step::confirm:
                step = confirmTraining();
                break;
            case Step::pages:
                step = receivePages();
                break;
            case Step::done:
                break;
        }
    }
    return completed_;
}

// False when the session already ended (or the voice functions completed the call).
bool FaxReceiver::answer(int mode) {
    EngineState& state = engine_.state();
    const EngineSettings& s = engine_.settings();
    bool voiceAnswers = mode != 0 || (state.waitingForCalls && !s.serialMode &&
                                      state.profile.voiceUsable && voiceAnswering_);
    if (mode == 0) {
        if (!cancelled())
            status(receiveText(ReceiveText::waitingForCall, s.english));
    }
    if (mode == 0 && !voiceAnswers) {
        // Waiting for calls on a serial port, the modem answers by itself after the rings.
        bool modemAnswers = state.waitingForCalls && s.serialMode;
        if (!modemAnswers)
            engine_.sendModemCommand("ATA");
        std::optional<steady_clock::time_point> deadline;
        for (;;) {
            int limit = 1;  // no limit
            if (deadline) {
                auto left =
                    std::chrono::duration_cast<milliseconds>(*deadline - steady_clock::now());
                limit = std::max(2, static_cast<int>(left.count()));
            }
            bool got = engine_.waitModemReply(limit);
            std::optional<ResultWord> result = engine_.lastResult();
            if (!got) {
                if (cancelled()) {
                    finishCall(kEndCancelledOrCompleted);
                    return false;
                }
                {
                    finishCall(deadline ? kEndNoReplyInTime : kEndPortClosed);
                    return false;
                }
            }
            if (!result) {
                // The rings reached "WaitCalls": the modem is answering.
                state.waitingForCalls = false;
                deadline = steady_clock::now() + settings_.autoAnswerLimit;
                continue;
            }
            if (*result == ResultWord::connect)
                break;
            if (*result == ResultWord::noCarrier) {
                finishCall(kEndNoReplyInTime);
                return false;
            }
            if (*result == ResultWord::error) {
                status(receiveText(ReceiveText::noCarrier, s.english), StatusColour::red);
                if (s.playSound)
                    host_.playSound("Error.wav");
                {
                    finishCall(kEndFailure);
                    return false;
                }
            }
            // Anything else is not the answer yet.
            if (!deadline)
                deadline = steady_clock::now() + settings_.autoAnswerLimit;
        }
        state.waitingForCalls = false;
        return true;
    }
    state.waitingForCalls = false;
    if (!voiceAnswering_)
        return true;  // no voice functions: the connected line is taken as a fax call
    for (;;) {
        int result = voiceAnswering_(mode != 0 ? 2 : 0);
        if (result == 2) {
            completed_ = true;
            state.receiving = false;
            return false;
        }
        if (result == 3 && !cancelled())
            continue;
        if (result == 0 || result == 3) {
            state.receiving = false;
            return false;
        }
        return true;
    }
}

FaxReceiver::Step FaxReceiver::sendIdentification() {
    // Having answered, the modem sends HDLC flags: the CSI goes straight out.
    engine_.state().hdlcCarrierOn = true;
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

FaxReceiver::Step FaxReceiver::readCommandFrames() {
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
        if (isFrame(frame.fcf(), fcf::kDcnFromTransmitter)) {
            finishCall(kEndFailure);
            return Step::done;
        }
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

FaxReceiver::Step FaxReceiver::checkTraining() {
    EngineState& state = engine_.state();
    bool good = false;
    if (rateAccepted_) {
        int rate = longTrainRate(rate_);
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
        auto deadline = steady_clock::now() + kTrainingLimit;
        bool ended = false;
        std::string chunk = seen;
        for (;;) {
            if (!chunk.empty()) {
                DleReader::Result fed = dle.feed(chunk, data, events);
                if (fed.ended) {
                    ended = true;
                    chunk.erase(0, fed.consumed);
                    break;
                }
                chunk.clear();
            }
            if (cancelled()) {
                finishCall(kEndCancelledOrCompleted);
                return Step::done;
            }
            if (engine_.line().inputQueued() == 0) {
                auto now = steady_clock::now();
                if (now >= deadline)
                    break;
                if (engine_.line().port().waitReadable(std::min(deadline, now + kCancelPoll), -1) ==
                    line::WaitResult::failed)
                    break;
                continue;
            }
            chunk.resize(kReadChunk);
            chunk.resize(engine_.line().readComm(
                std::as_writable_bytes(std::span(chunk.data(), chunk.size()))));
        }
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
    if (fttSent_ >= kMaxFtt)
        return Step::frames;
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

FaxReceiver::Step FaxReceiver::confirmTraining() {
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

bool FaxReceiver::sendReply(const std::string& frame) {
    return link_.openHdlc(0, Direction::transmit) && link_.sendFrame(frame, {});
}

// Follows the page in a decoding of its own, byte by byte, for the count of bad lines and to
// find RTC; true when the page's data is over (DLE ETX). `useful` is how much of the chunk
// belongs to the page: all of it, or up to the end of RTC. Whatever a modem delivers after
// RTC (the demodulator's noise as the carrier drops) is not part of the page.
bool FaxReceiver::measure(std::span<const uint8_t> chunk, size_t& useful, size_t& consumed) {
    useful = rtcSeen_ ? 0 : chunk.size();
    consumed = chunk.size();
    for (size_t i = 0; i < chunk.size(); ++i) {
        DleReader::Item item = meterDle_.step(chunk[i]);
        if (item.kind == DleReader::Kind::end) {
            consumed = i + 1;
            if (!rtcSeen_)
                useful = consumed;
            return true;
        }
        if (rtcSeen_ || item.kind == DleReader::Kind::pending)
            continue;
        uint8_t bytes[2] = {kDleByte, item.byte};
        if (item.kind == DleReader::Kind::data)
            meter_->feed(std::span(bytes + 1, 1));
        else
            meter_->feed(std::span(bytes, 2));
        if (meter_->rows() != rowsAtEol_) {
            rowsAtEol_ = meter_->rows();
            eolsAtRow_ = meter_->consecutiveEols();
        } else if (meter_->consecutiveEols() - eolsAtRow_ >= kRtcEolPairs) {
            rtcSeen_ = true;
            useful = i + 1;
        }
    }
    return false;
}

FaxReceiver::PageEnd FaxReceiver::readPageData() {
    EngineState& state = engine_.state();
    // Page data that came together with CONNECT belongs to the page.
    std::string chunk = std::move(state.leftover);
    state.leftover.clear();
    auto deadline = steady_clock::now() + settings_.pageSilenceLimit;
    for (;;) {
        if (!chunk.empty()) {
            size_t useful = 0, consumed = 0;
            bool over = measure(bytesOf(chunk), useful, consumed);
            bool workerEnded = false;
            if (useful > 0) {
                imaging::ReceiveWorker::FeedResult fed = worker_.feed(bytesOf(chunk).first(useful));
                workerEnded = fed.status == imaging::kPageDataEnded;
                if (workerEnded)
                    consumed = std::max(consumed, fed.consumed);
            }
            if (rtcSeen_ && !over)
                afterRtcBytes_ += chunk.size() - useful;
            // A page at the worker's bound, or a carrier that goes on long after RTC: the
            // modem is still delivering, and one byte ends its +FRM.
            bool endless =
                !over &&
                ((workerEnded && worker_.storedBytes() >= imaging::kMaxReceivedPageBytes) ||
                 afterRtcBytes_ > kMaxBytesAfterRtc);
            if (endless)
                engine_.line().writeComm(std::string(1, kAbortByte));
            if (over || workerEnded || endless) {
                awaitPageResult(std::string_view(chunk).substr(std::min(consumed, chunk.size())));
                return PageEnd::ended;
            }
            chunk.clear();
        }
        if (cancelled())
            return PageEnd::cancelled;
        if (engine_.line().inputQueued() == 0) {
            auto now = steady_clock::now();
            if (now >= deadline) {
                traceEvent(" < No page data for " +
                           std::to_string(settings_.pageSilenceLimit.count() / 1000) + " s");
                engine_.line().writeComm(std::string(1, kAbortByte));
                awaitPageResult({});
                return PageEnd::lost;
            }
            if (engine_.line().port().waitReadable(std::min(deadline, now + kCancelPoll), -1) ==
                line::WaitResult::failed)
                return PageEnd::lost;
            continue;
        }
        chunk.resize(kReadChunk);
        chunk.resize(
            engine_.line().readComm(std::as_writable_bytes(std::span(chunk.data(), chunk.size()))));
        if (!chunk.empty())
            deadline = steady_clock::now() + settings_.pageSilenceLimit;
    }
}

// Waits for the modem's result after page or training data, so that it cannot be taken for
// the answer to the next command.
void FaxReceiver::awaitPageResult(std::string_view tail) {
    std::string seen(tail);
    auto deadline = steady_clock::now() + kDataResultWait;
    std::string fresh;
    while (!findResultWord(seen)) {
        if (cancelled())
            return;
        if (engine_.line().inputQueued() == 0) {
            auto now = steady_clock::now();
            if (now >= deadline)
                return;
            if (engine_.line().port().waitReadable(std::min(deadline, now + kCancelPoll), -1) ==
                line::WaitResult::failed)
                return;
            continue;
        }
        fresh.resize(kReadChunk);
        fresh.resize(
            engine_.line().readComm(std::as_writable_bytes(std::span(fresh.data(), fresh.size()))));
        seen += fresh;
        if (seen.size() > 2 * kReadChunk)
            seen.erase(0, seen.size() - kReadChunk);
    }
}

bool FaxReceiver::readPostPageFrame(ReceivedFrame& frame) {
    for (int read = 0; read < kPostPageReads; ++read) {
        if (cancelled())
            return false;
        engine_.line().commAction(line::kClearInput);
        engine_.state().leftover.clear();
        if (!link_.openHdlc(read == 0 ? 3 : 0, Direction::receive))
            return false;
        if (link_.readFrame(frame)) {
            takeFrame(frame);
            return true;
        }
    }
    return false;
}

FaxReceiver::Step FaxReceiver::receivePages() {
    bool english = engine_.settings().english;
    for (;;) {
        if (!worker_.begin(page_ - 1, fine_ ? imaging::kFineResolution : imaging::kNormalResolution,
                           &preview_)) {
            status(receiveText(ReceiveText::outOfMemory, english), StatusColour::red);
            closeWithDcn(kEndFailure);
            return Step::done;
        }
        meter_ = std::make_unique<imaging::t4::ReceivedPageDecoder>();
        meterDle_.reset();
        rtcSeen_ = false;
        afterRtcBytes_ = 0;
        rowsAtEol_ = 0;
        eolsAtRow_ = 0;
        status(std::string(receiveText(ReceiveText::receivingPage, english)) +
               std::to_string(page_));
        if (!link_.openPageData(Direction::receive, shortTrainRate(rate_))) {
            worker_.finish({}, settings_.tiff);
            if (cancelled()) {
                finishCall(kEndCancelledOrCompleted);
                return Step::done;
            }
            closeWithDcn(kEndFailure);
            return Step::done;
        }
        PageEnd end = readPageData();
        if (end == PageEnd::cancelled) {
            storePage();
            finishCall(kEndCancelledOrCompleted);
            return Step::done;
        }
        if (end == PageEnd::lost) {
            storePage();
            closeWithDcn(kEndFailure);
            return Step::done;
        }
        ReceivedFrame post;
        bool got = readPostPageFrame(post);
        storePage();
        traceEvent(" < Image");
        traceEvent("< OK");
        if (!got) {
            if (cancelled()) {
                finishCall(kEndCancelledOrCompleted);
                return Step::done;
            }
            closeWithDcn(kEndFailure);
            return Step::done;
        }
        uint8_t message = post.fcf() & 0xFE;
        if (message == kEop || message == kPriEop) {
            if (!sendReply(frames_.mcf)) {
                closeWithDcn(kEndFailure);
                return Step::done;
            }
            if (mode_ == 0)
                status(receiveText(ReceiveText::closingSession, english));
            ReceivedFrame dcn;
            if (link_.openHdlc(0, Direction::receive) && link_.readFrame(dcn))
                takeFrame(dcn);
            engine_.state().session.lastPageConfirmed = true;
            finishCall(kEndCompleted);
            return Step::done;
        }
        if (message == kMps || message == kPriMps) {
            if (!sendReply(frames_.mcf)) {
                closeWithDcn(kEndFailure);
                return Step::done;
            }
            ++page_;
            continue;
        }
        if (message == kEom || message == kPriEom) {
            // The page is confirmed; the next document of the call starts with phase B.
            if (!sendReply(frames_.mcf) || !link_.openHdlc(0, Direction::transmit)) {
                closeWithDcn(kEndFailure);
                return Step::done;
            }
            ++page_;
            tries_ = kPhaseBTries;
            return Step::phaseB;
        }
        if (isFrame(post.fcf(), fcf::kDcnFromTransmitter)) {
            finishCall(kEndFailure);
            return Step::done;
        }
        closeWithDcn(kEndFailure);
        return Step::done;
    }
}

}  // namespace pelmar::engine
