// Page reception: the page data through the receive worker, the post-page message and its
// answer.
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/receive_rules.h"
#include "pelmar/engine/receive_texts.h"
#include "receive_limits.h"

namespace pelmar::engine {

using namespace receive;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Marks the post-page reply in the T30 path, then opens an HDLC transmit carrier and sends the
// frame. It returns false if either step fails, and every caller then ends the call with DCN.
bool FaxReceiver::sendReply(const std::string& frame) {
    t30Path_.enter(T30State::sendingPostPageReply);
    return link_.openHdlc(0, Direction::transmit) && link_.sendFrame(frame, {});
}

// Feeds page data to the receive worker until the worker reports the end of the page, the silence
// limit runs out, the port fails or the call is cancelled. The returned PageEnd tells receivePages
// whether to read the post-page message or to end the call.
FaxReceiver::PageEnd FaxReceiver::readPageData() {
    EngineState& state = engine_.state();
    // Takes a chunk of page data; true once the page is over.
    auto take = [&](std::string_view chunk) {
        imaging::ReceiveWorker::FeedResult fed = worker_.feed(bytesOf(chunk));
        bool dataEnded = fed.status == imaging::kPageDataEnded;
        // A page at the worker's bound, or a carrier that goes on long after RTC: the modem is
        // still delivering, and one byte ends its +FRM.
        bool endless = (dataEnded && worker_.storedBytes() >= imaging::kMaxReceivedPageBytes) ||
                       worker_.bytesAfterRtc() > kMaxBytesAfterRtc;
        if (endless)
            engine_.line().writeComm(std::string(1, kAbortByte));
        if (!dataEnded && !endless)
            return false;
        // The worker may stop inside the chunk, and what follows the bytes it consumed can already
        // hold the modem's result word. std::min keeps substr in range if consumed reports more
        // than the chunk holds.
        awaitPageResult(chunk.substr(std::min(fed.consumed, chunk.size())));
        return true;
    };
    // Page data that came together with CONNECT belongs to the page.
    std::string first = std::move(state.leftover);
    // A moved-from string is only valid, not surely empty, so it is cleared to keep these bytes
    // from being taken a second time.
    state.leftover.clear();
    if (!first.empty() && take(first))
        return PageEnd::ended;
    // The silence limit starts again with every chunk.
    ReadDeadline deadline = steady_clock::now() + settings_.pageSilenceLimit;
    auto takeAndWait = [&](std::string_view chunk) {
        deadline = steady_clock::now() + settings_.pageSilenceLimit;
        return take(chunk);
    };
    // readUntil ends with done once takeAndWait returns true, and with stopped once cancelled()
    // turns true.
    switch (engine_.readUntil(deadline, takeAndWait, [this] { return cancelled(); })) {
        case ReadEnd::done:
            return PageEnd::ended;
        case ReadEnd::stopped:
            return PageEnd::cancelled;
        case ReadEnd::portFailed:
            return PageEnd::lost;
        case ReadEnd::timedOut:
            break;
    }
    // count() / 1000 turns the millisecond count into whole seconds, so a limit of 30000 is traced
    // as "30 s".
    traceEvent(" < No page data for " + std::to_string(settings_.pageSilenceLimit.count() / 1000) +
               " s");
    // As in take, one abort byte stops the modem's reception. The result the modem then gives is
    // read and dropped before the page is reported lost.
    engine_.line().writeComm(std::string(1, kAbortByte));
    awaitPageResult({});
    return PageEnd::lost;
}

// Waits for the modem's result after page or training data, so that it cannot be taken for
// the answer to the next command.
void FaxReceiver::awaitPageResult(std::string_view tail) {
    // The tail left after the page data is searched first, since the result word may have come in
    // the same read.
    std::string seen(tail);
    if (findResultWord(seen))
        return;
    ReadDeadline deadline = steady_clock::now() + kDataResultWait;
    auto take = [&](std::string_view fresh) {
        seen += fresh;
        if (findResultWord(seen))
            return true;
        // Once the buffer grows past two read chunks, only the last chunk's worth is kept. This
        // bounds memory while a result word split across two reads can still be found; with a
        // 256-byte chunk, a 600-byte buffer is cut to its last 256 bytes.
        if (seen.size() > 2 * kReadChunk)
            seen.erase(0, seen.size() - kReadChunk);
        return false;
    };
    // The wait just returns whether a result word was found or the deadline, a cancel or a port
    // failure ended it, and callers do not learn which.
    engine_.readUntil(deadline, take, [this] { return cancelled(); });
}

// Tries up to kPostPageReads times to read the post-page message. Each try first drops unread
// input and leftover bytes, so stale page data cannot be parsed as an HDLC frame. Only the first
// try passes 3 to openHdlc; later tries pass 0.
bool FaxReceiver::readPostPageFrame(ReceivedFrame& frame) {
    t30Path_.enter(T30State::awaitingPostPage);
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

// Receives pages one after another. Each page is begun in the worker, read as page data at the
// short-train form of the accepted rate, stored, and answered according to the post-page message.
// MPS stays in the loop, EOM returns to phase B, a page that was not kept goes back to reading
// command frames, and EOP or any failure ends the call.
FaxReceiver::Step FaxReceiver::receivePages() {
    bool english = engine_.settings().english;
    for (;;) {
        // The worker's page index is zero-based, while page_ starts at 1.
        if (!worker_.begin(page_ - 1, fine_ ? imaging::kFineResolution : imaging::kNormalResolution,
                           &preview_)) {
            status(receiveText(ReceiveText::outOfMemory, english), StatusColour::red);
            closeWithDcn(kEndFailure);
            return Step::done;
        }
        status(std::string(receiveText(ReceiveText::receivingPage, english)) +
               std::to_string(page_));
        t30Path_.enter(T30State::receivingPage);
        if (!link_.openPageData(Direction::receive, shortTrainRate(rate_))) {
            // Closes the page begun above, with an empty path, before the call ends.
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
            // What arrived before the cancel or the loss is still stored, so the journal written
            // by finishCall can count it.
            storePage();
            finishCall(kEndCancelledOrCompleted);
            return Step::done;
        }
        if (end == PageEnd::lost) {
            storePage();
            closeWithDcn(kEndFailure);
            return Step::done;
        }
        // The post-page frame is read before the page is stored. Whether storing worked then
        // chooses between MCF and RTN.
        ReceivedFrame post;
        bool got = readPostPageFrame(post);
        PageStored kept = storePage();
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
        // Clearing bit 0 makes a frame that differs only in that bit match the same message.
        uint8_t message = post.fcf() & 0xFE;
        bool postPage = message == kEop || message == kPriEop || message == kMps ||
                        message == kPriMps || message == kEom || message == kPriEom;
        if (postPage && !kept.stored) {
            // Never confirmed what was not kept: the caller trains again and sends the page
            // once more, a few times; then the call ends.
            lostPage_ = page_;
            // Counts the refusals of this page. Past kMaxRtnPerPage the RTN is not sent at all,
            // and the call ends with DCN. lostPage_ stays set unless a later store of the same
            // page number clears it, so the journal marks the reception failed.
            if (++rtnForPage_ > kMaxRtnPerPage || !sendReply(makeFrame(kControlFinal, fcf::kRtn))) {
                closeWithDcn(kEndFailure);
                return Step::done;
            }
            // Gives a fresh set of tries to the command frames and training that follow the RTN.
            tries_ = kPhaseBTries;
            return Step::frames;
        }
        // A kept page resets the refusal count for the next page.
        if (postPage)
            rtnForPage_ = 0;
        if (message == kEop || message == kPriEop) {
            if (!sendReply(frames_.mcf)) {
                closeWithDcn(kEndFailure);
                return Step::done;
            }
            if (mode_ == ReceiveMode::answer)
                status(receiveText(ReceiveText::closingSession, english));
            ReceivedFrame dcn;
            t30Path_.enter(T30State::disconnecting);
            // The caller's DCN is read if it comes. The call counts as completed either way,
            // because the last page was already confirmed.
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
            // MPS keeps the accepted rate and resolution, so the next page is read without a new
            // phase B.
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
        // A DCN from the caller ends the call without sending our own DCN.
        if (isFrame(post.fcf(), fcf::kDcnFromTransmitter)) {
            t30Path_.enter(T30State::disconnecting);
            finishCall(kEndFailure);
            return Step::done;
        }
        // Any other frame ends the call with our DCN.
        closeWithDcn(kEndFailure);
        return Step::done;
    }
}

}  // namespace pelmar::engine
