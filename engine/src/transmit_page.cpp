// The transmitter's pages: preparing and streaming each page, and the post-page exchange.
#include <thread>
#include <utility>

#include "pelmar/engine/transmit_tables.h"
#include "pelmar/engine/transmit_texts.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/imaging/transmit_preparation.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/dle_codes.h"

namespace pelmar::engine {

using std::chrono::milliseconds;

namespace {

// The most written at once, so that Stop is seen soon even where the queue cannot be read.
constexpr size_t kLargestWrite = 1024;
constexpr milliseconds kQueuePoll{10};

uint8_t kindOf(const ReceivedFrame& frame) {
    return frameKind(frame.fcf());
}

}  // namespace

// Writes the data with at most `queueAhead` of it waiting in the output queue. Where the
// driver cannot tell the queue (pseudo-terminals read 0), the writes wait for room instead.
bool Transmitter::streamPage(const std::string& bytes) {
    line::LineAccess& line = engine_.line();
    size_t ahead =
        static_cast<size_t>(bitsPerSecond(rate_) / 8 * config_.timings.queueAhead.count() / 1000);
    ahead = std::clamp<size_t>(ahead, 64, kLargestWrite * 4);
    size_t sent = 0;
    queueStalled_ = false;
    // A modem that holds CTS low never drains its queue: the page is given up when the queue
    // has not moved for the stall limit.
    auto stallDeadline = std::chrono::steady_clock::now() + config_.timings.queueStall;
    size_t lastQueued = SIZE_MAX;
    while (sent < bytes.size()) {
        if (stopped())
            return false;  // the data is ended where the stop is handled
        size_t queued = line.outputQueued();
        if (queued != lastQueued) {
            lastQueued = queued;
            stallDeadline = std::chrono::steady_clock::now() + config_.timings.queueStall;
        }
        if (queued >= ahead) {
            if (std::chrono::steady_clock::now() >= stallDeadline) {
                queueStalled_ = true;
                trace(" < The modem took no page data for " +
                      std::to_string(config_.timings.queueStall.count()) + " ms");
                return false;
            }
            std::this_thread::sleep_for(kQueuePoll);
            continue;
        }
        size_t chunk = std::min({ahead - queued, bytes.size() - sent, kLargestWrite});
        size_t wrote = line.writeComm(std::string_view(bytes).substr(sent, chunk));
        if (wrote == 0)
            return false;
        sent += wrote;
    }
    return true;
}

bool Transmitter::waitDataSent() {
    if (!engine_.waitModemReply(ReplyLimit::after(config_.timings.dataResultWait)))
        return false;
    dataOpen_ = false;
    return engine_.lastResult() == ResultWord::ok;
}

// After a Stop in the page data: what is still queued is dropped and the data ended at once.
// The queue may have been cut inside a DLE pair, so a plain byte goes first: after a lone DLE
// it makes an ignored pair, otherwise it is one more fill byte.
void Transmitter::endDataAtOnce() {
    line::LineAccess& line = engine_.line();
    line.commAction(line::kClearOutput);
    line.writeComm(std::string(1, '\0') + std::string(kDleEtx));
    engine_.waitModemReply(ReplyLimit::after(config_.timings.dataResultWait), true);
    dataOpen_ = false;
}

bool Transmitter::SendPage() {
    bool english = engine_.settings().english;
    imaging::TransmitPage request;
    request.document = job_.document;
    // The header line's text is in the page coder's code page.
    std::string header = english ? "FROM: " : "ОТ:   ";
    if (!config_.sender.empty())
        header += config_.sender + ",   ";
    header += english ? "FAX №  " : "ФАКС № ";
    header += config_.identity.countryCode + "-" + config_.identity.cityCode + "-" +
              config_.identity.faxNumber;
    request.headerText = headerLineCp1251(header);
    request.resolution = fine_ ? 7 : 3;
    request.pageIndex = page_;
    request.minBytesPerLine = minimumLineBytes(scanMilliseconds_, rate_);
    request.dateFormat = config_.dateFormat;
    request.moment = processClock().localNow();
    imaging::PreparedPage prepared;
    if (!imaging::prepareTransmitPage(request, prepared)) {
        engine_.showEngineError(transmitText(TransmitText::errorInProgram, english), 1);
        return false;
    }
    // Only the engine's own work file is replaced; other programs' "~" files stay.
    if (!config_.workFolder.empty())
        imaging::writeTransmitFile(config_.workFolder, prepared.bytes);

    host_.showStatus(std::string(transmitText(TransmitText::transmissionPage, english)) +
                         std::to_string(page_ + 1),
                     StatusColour::normal, false);
    field(TransmitField::page, std::to_string(page_ + 1) + "/" + std::to_string(pageCount_));
    if (!link_.openPageData(Direction::transmit, pageDataRate(rate_)))
        return false;
    dataOpen_ = true;
    if (!streamPage(prepared.bytes))
        return false;
    trace(" > Image");
    return true;
}

Transmitter::Step Transmitter::sendPages() {
    EngineState& state = engine_.state();
    while (page_ < pageCount_) {
        enter(T30State::sendingPage);
        if (!SendPage() || !waitDataSent()) {
            if (stopped()) {
                endStopped();
                return Step::ended;
            }
            if (std::exchange(queueStalled_, false)) {
                // A modem that takes no data will not take a new call either: the page data
                // is ended, the remote hears DCN, and the call ends.
                endDataAtOnce();
                lastFailure_ = FailureKind::other;
                CloseWithDcn(kEndFailure);
                return Step::ended;
            }
            lastFailure_ = FailureKind::other;
            return mode_ == TransmitMode::dial ? Step::redial : Step::fail;
        }
        bool last = page_ + 1 == pageCount_;
        enter(T30State::sendingPostPage);
        ReceivedFrame reply;
        bool answered = false;
        for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
            if (stopped())
                break;
            if (!link_.openHdlc(3, Direction::transmit) ||
                !link_.sendFrame(last ? frames_.eop : frames_.mps, frames_.identityText))
                continue;
            answered = readReply(reply, 1);
        }
        if (stopped()) {
            endStopped();
            return Step::ended;
        }
        if (!answered) {
            CloseWithDcn(kEndFailure);
            return Step::ended;
        }
        switch (kindOf(reply)) {
            case fcf::kMcf:
            case fcf::kPip:
            case fcf::kRtp:
                ++page_;
                pagesConfirmed_ = page_;
                state.session.pages = page_;
                state.session.lastPageConfirmed = last;
                resendsUsed_ = 0;
                // RTP: the page is good but the remote wants a new training for the next.
                if (kindOf(reply) == fcf::kRtp && !last)
                    return Step::pages;
                break;
            case fcf::kRtn:
            case fcf::kPin:
                // The page was not received well: train again and send it once more, a few times.
                if (++resendsUsed_ > config_.pageResends) {
                    refused_ = true;
                    CloseWithDcn(kEndFailure);
                    return Step::ended;
                }
                return Step::pages;
            case fcf::kDcnFromReceiver:
                refused_ = true;
                engine_.endSession(kEndFailure);
                return Step::ended;
            default:
                CloseWithDcn(kEndFailure);
                return Step::ended;
        }
    }
    bool english = engine_.settings().english;
    if (mode_ == TransmitMode::manual) {
        host_.showStatus(transmitText(TransmitText::pressStop, english), StatusColour::normal,
                         false);
        if (link_.openHdlc(0, Direction::transmit))
            link_.sendFrame(frames_.dcn, frames_.identityText);
        // The user hangs up the telephone set and presses Stop; a Stop that does not come
        // cannot hold the line: the session ends anyway.
        engine_.waitForStop(config_.timings.manualStopWait);
        engine_.state().cancel = false;
        engine_.endSession(kEndCancelledOrCompleted);
        return Step::ended;
    }
    host_.showStatus(transmitText(TransmitText::closingSession, english), StatusColour::normal,
                     false);
    CloseWithDcn(kEndCompleted);
    return Step::ended;
}

}  // namespace pelmar::engine
