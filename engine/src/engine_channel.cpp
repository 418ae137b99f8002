// Commands, result waits, information replies and the trace of the dialogue.
#include <algorithm>
#include <chrono>
#include <utility>

#include "pelmar/engine/engine.h"
#include "pelmar/engine/reply_tidy.h"
#include "pelmar/line/caller_identity.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/dle_codes.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

Engine::Engine(EngineHost& host, line::LineAccess& line, EngineSettings settings,
               TraceClock traceClock)
    : host_(host),
      line_(line),
      settings_(std::move(settings)),
      traceClock_(std::move(traceClock)) {}

// Raising the wake signal lets a wait that is blocked in readUntil notice the cancel without
// waiting for more bytes.
void Engine::stop() {
    state_.cancel = true;
    wake_.raise();
}

void Engine::wake() {
    wake_.raise();
}

// The flag ends only a wait for calls, because the over check in waitModemReply tests it together
// with waitingForCalls.
void Engine::yieldWait() {
    state_.yieldWait = true;
    wake_.raise();
}

// The wait is scaled by fixedWaitScale and never drops below 2 ms. For example, 1000 ms at scale
// 0.5 gives 500 ms, and 1 ms at scale 0.5 gives 0, which is raised to 2.
ReplyLimit Engine::fixedWait(int milliseconds) const {
    return ReplyLimit::after(std::chrono::milliseconds(
        std::max(2, static_cast<int>(milliseconds * settings_.fixedWaitScale))));
}

void Engine::traceText(const std::string& lines) {
    if (traceOn())
        host_.trace(lines);
}

bool Engine::sendModemCommand(std::string_view command, bool noTrace, std::string_view display) {
    if (cancelled())
        return false;
    std::string line(command);
    line += '\r';
    // A short write marks the command as unsent. The next waitModemReply then returns false at
    // once and clears the mark, so it never waits for a reply to a command the modem did not get.
    commandUnsent_ = line_.writeComm(line) != line.size();
    if (commandUnsent_)
        lastError_ = std::string(settings_.english ? "the modem did not take the command "
                                                   : "модем не принял команду ") +
                     std::string(display.empty() ? command : display);
    if (!noTrace)
        traceText(commandLine(traceClock_(), display.empty() ? command : display));
    return !commandUnsent_;
}

bool Engine::answeringPeriodOver() const {
    if (!settings_.answeringEnd)
        return false;
    // One moment, date and time together: the mode ends at its end, not up to a day later.
    return secondsSinceEpoch(processClock().localNow()) >=
           secondsSinceEpoch(*settings_.answeringEnd);
}

void Engine::noteLineErrors() {
    line::LineErrorCounts errors = line_.lineErrors();
    // The counts are cumulative, so only a total above the last reported one produces a trace
    // line. An unchanged or lower total is ignored.
    if (errors.total() <= reportedLineErrors_)
        return;
    reportedLineErrors_ = errors.total();
    traceText(eventLine(traceClock_(), " < LINE ERRORS: overrun " +
                                           std::to_string(errors.overruns) + ", framing " +
                                           std::to_string(errors.framing) + ", parity " +
                                           std::to_string(errors.parity) + ", break " +
                                           std::to_string(errors.breaks)));
}

void Engine::countRing(std::string_view ringText, bool& ringLimitReached, bool noTrace) {
    int count = ++state_.ringCount;
    // Only the first ring of a call clears the stored identity, and only when one is held, so the
    // host is told "" once per new call.
    if (count == 1 && !state_.numberField.empty()) {
        // A new call: the last caller's identity is not this one's.
        state_.numberField.clear();
        host_.callerIdentified("");
    }
    if (!noTrace)
        traceText(eventLine(traceClock_(), std::string(" < ") + std::string(ringText)));
    host_.ring(count);
    // The limit is reached on the ring that brings the count to waitCalls. With waitCalls 3, the
    // third ring ends the wait.
    if (count >= settings_.waitCalls)
        ringLimitReached = true;
}

void Engine::watchEvents(std::string_view fresh, bool& ringLimitReached, bool noTrace) {
    // Rings are counted only in serial mode while waiting for calls. Tone and DTMF events are
    // taken in every wait.
    bool countRings = settings_.serialMode && state_.waitingForCalls;
    std::string data;
    std::string events;
    // feed stops just after a DLE ETX and reports what it consumed. The loop carries on from
    // there, so bytes after an ETX in the same read are still decoded.
    for (std::string_view rest = fresh; !rest.empty();) {
        DleReader::Result result = dle_.feed(rest, data, events);
        rest.remove_prefix(result.consumed);
    }
    for (char event : events) {
        if (event == dle_event::kFaxCallingTone)
            state_.faxToneSeen = true;
        else if (event == dle_event::kBusyTone)
            state_.busyToneSeen = true;
        else if (countRings && event == dle_event::kRing)
            countRing("10 52", ringLimitReached, noTrace);
        else if (countRings && event == dle_event::kRingAlt)
            countRing("10 72", ringLimitReached, noTrace);
        else if (state_.dtmfCollection && dle_event::isKey(event))
            state_.dtmfDigits += event;
    }
    if (state_.callerIdentityExpected) {
        // The identity is looked for in the whole accumulated reply rather than the fresh bytes
        // alone, because it may arrive spread over several reads.
        if (std::optional<line::CallerIdentity> identity = line::findCallerIdentity(state_.reply)) {
            state_.numberField = identity->text();
            host_.callerIdentified(state_.numberField);
            state_.callerIdentityExpected = false;
        }
    }
    if (!countRings)
        return;
    bool counted = false;
    // ringScanFrom_ moves past each RING it finds, so a RING already counted in an earlier read is
    // not counted again.
    for (size_t at = state_.reply.find("RING", ringScanFrom_); at != std::string::npos;
         at = state_.reply.find("RING", ringScanFrom_)) {
        ringScanFrom_ = at + 4;
        countRing("RING", ringLimitReached, noTrace);
        counted = true;
    }
    // The next scan starts at most three bytes before the end, so a "RING" split across reads is
    // still found. For example, a 10-byte reply with no RING in it is scanned again from offset 7.
    ringScanFrom_ = std::max(ringScanFrom_, state_.reply.size() < 3 ? 0 : state_.reply.size() - 3);
    // The reply is dropped after counted rings unless a caller identity is still awaited, since
    // findCallerIdentity reads state_.reply and the identity can come between rings.
    if (counted && !state_.callerIdentityExpected) {
        state_.reply.clear();
        ringScanFrom_ = 0;
    }
}

// The call resets the reply buffers, the ring scan and the DLE decoder, then reads until a result
// word, the ring limit, cancellation or the deadline. It returns true only when readUntil reports
// done.
bool Engine::waitModemReply(ReplyLimit limit, bool noTrace) {
    if (settings_.serialMode)
        state_.ringCount = 0;
    state_.reply.clear();
    state_.leftover.clear();
    state_.receivedCount = 0;
    lastResult_.reset();
    if (std::exchange(commandUnsent_, false))
        return false;  // a command cut short has no reply to wait for
    ringScanFrom_ = 0;
    dle_.reset();

    // The wait ends early on cancel, or while waiting for calls on a yield request or the end of
    // the answering period. The period's end also switches waiting off and tells the host.
    auto over = [&] {
        if (cancelled())
            return true;
        if (state_.waitingForCalls && state_.yieldWait)
            return true;
        if (state_.waitingForCalls && answeringPeriodOver()) {
            state_.waitingForCalls = false;
            host_.answeringPeriodEnded();
            return true;
        }
        return false;
    };
    auto take = [&](std::string_view fresh) {
        // Before bytes are appended, a reply grown past kReplyTrimThreshold keeps only its last
        // kReplyKeptOnTrim bytes. The ring scan offset is shifted by the same cut.
        if (state_.reply.size() > kReplyTrimThreshold) {
            // Keep the tail: a result line may have begun just before the cut.
            size_t cut = state_.reply.size() - kReplyKeptOnTrim;
            state_.reply.erase(0, cut);
            ringScanFrom_ = ringScanFrom_ > cut ? ringScanFrom_ - cut : 0;
        }
        state_.reply += fresh;
        bool ringLimitReached = false;
        watchEvents(fresh, ringLimitReached, noTrace);
        if (ringLimitReached)
            return true;
        std::optional<ResultMatch> match = findResultWord(state_.reply);
        if (!match)
            return false;
        // Bytes after the result word go to leftover, and the reply becomes the result word's
        // canonical text, which is what the trace and receivedCount then reflect.
        state_.leftover = state_.reply.substr(match->end);
        state_.reply = std::string(resultWordText(match->word));
        lastResult_ = match->word;
        if (!noTrace)
            traceText(replyLine(traceClock_(), state_.reply));
        return true;
    };
    // The answering period's end is a wall-clock moment; the clock is looked at once a second.
    std::optional<milliseconds> lookEvery;
    if (state_.waitingForCalls && settings_.answeringEnd)
        lookEvery = milliseconds(1000);
    ReadDeadline deadline = limit.deadline();
    ReadEnd end = readUntil(deadline, take, over, lookEvery);
    if (end == ReadEnd::portFailed)
        lastError_ = settings_.english ? "the modem's port failed while waiting for a reply"
                                       : "порт модема отказал во время ожидания ответа";
    noteLineErrors();
    state_.receivedCount = state_.reply.size();
    return end == ReadEnd::done;
}

void Engine::traceModemReply(bool noTrace) {
    TidiedReply tidied = tidyReply(state_.reply);
    // A frame found by tidyReply is kept in leftover even when tracing is off, so later reading
    // still gets it.
    if (tidied.frame)
        state_.leftover = *tidied.frame;
    if (noTrace || !traceOn())
        return;
    std::string text = traceSafeText(tidied.text);
    if (text.starts_with("\r\n"))
        text.erase(0, 2);
    // Every following line gets its own time, so a long listing reads as it arrived.
    std::string stamp = stampOf(traceClock_()) + " ";
    // Each search resumes past the stamp just inserted. For example, with a 13-character stamp, a
    // break at offset 10 has the stamp put at 12, and the next search starts at 25.
    for (size_t lineEnd = text.find("\r\n"); lineEnd != std::string::npos;
         lineEnd = text.find("\r\n", lineEnd + 2 + stamp.size()))
        text.insert(lineEnd + 2, stamp);
    host_.trace(replyLine(traceClock_(), text));
}

// The call sends an information command and collects the text until findInfoReplyEnd sees an end
// or the time limit passes. With continuePaused, it resends the command on each "Strike a key"
// pause, up to kMaxContinuations times.
InfoReply Engine::readInfoReply(std::string_view command, bool traceCommand, bool continuePaused) {
    InfoReply info;
    size_t pauseScanFrom = 0;
    int continuations = 0;
    state_.reply.clear();
    state_.leftover.clear();
    if (!sendModemCommand(command, !traceCommand)) {
        // The unsent mark is cleared here because no waitModemReply follows to consume it.
        commandUnsent_ = false;
        return info;  // no end: counts as ERROR
    }
    ReadDeadline deadline = steady_clock::now() + settings_.infoReplyLimit;
    size_t scannedTo = 0;
    auto take = [&](std::string_view fresh) {
        state_.reply += fresh;
        // The collected text is capped at kInfoReplyLimit by keeping its tail. Both scan offsets
        // move back by the cut, and are clamped at 0.
        if (state_.reply.size() > kInfoReplyLimit) {
            size_t cut = state_.reply.size() - kInfoReplyLimit;
            state_.reply.erase(0, cut);
            scannedTo = scannedTo > cut ? scannedTo - cut : 0;
            pauseScanFrom = pauseScanFrom > cut ? pauseScanFrom - cut : 0;
        }
        // Search only what is new, with room for a line that began in the last read.
        size_t from = scannedTo > 8 ? scannedTo - 8 : 0;
        info.end = findInfoReplyEnd(std::string_view(state_.reply).substr(from));
        scannedTo = state_.reply.size();
        if (continuePaused && info.end == InfoEnd::none && continuations < kMaxContinuations) {
            // A modem that pauses its listing ("Strike a key") goes on when the command comes
            // again.
            size_t pause =
                state_.reply.find("trike a key", std::min(pauseScanFrom, state_.reply.size()));
            if (pause != std::string::npos) {
                // The next pause search starts one byte past this match, so the same prompt never
                // triggers a second resend.
                pauseScanFrom = pause + 1;
                ++continuations;
                sendModemCommand(command, true);
                // Each continuation restarts the time limit, so a long paused listing is not cut
                // off by the first deadline.
                deadline = steady_clock::now() + settings_.infoReplyLimit;
            }
        }
        return info.end != InfoEnd::none;
    };
    // No end in time counts as ERROR: a modem that never says OK cannot hang start-up.
    info.cancelled = readUntil(deadline, take) == ReadEnd::stopped;
    noteLineErrors();
    info.text = state_.reply;
    state_.receivedCount = state_.reply.size();
    if (!info.cancelled)
        traceModemReply();
    return info;
}

}  // namespace pelmar::engine
