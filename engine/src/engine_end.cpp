// Ending a session and showing engine errors.
#include <algorithm>

#include "pelmar/engine/engine.h"
#include "pelmar/platform/date_text.h"

namespace pelmar::engine {

// The journal records only sending or receiving sessions. A received fax with no page is never
// recorded, and failure codes are recorded only for sending.
void Engine::writeJournal(int code) {
    bool sending = state_.sending;
    bool receiving = state_.receiving;
    if (!sending && !receiving)
        return;  // only fax sessions have a record
    const SessionRecord& session = state_.session;
    SessionReport report;
    report.kind = sending ? SessionKind::faxSent : SessionKind::faxReceived;
    report.documentPath = session.documentPath;
    report.moment = processClock().localNow();
    report.pages = std::max(0, session.pages);
    report.highQuality = session.highQuality;
    report.remoteIdentity = session.remoteIdentity;
    report.dialledNumber = state_.numberField;
    report.recipientName = session.note;

    // A cancel code still counts as completed when the last page was already confirmed.
    bool completed =
        code == kEndCompleted || (code == kEndCancelledOrCompleted && session.lastPageConfirmed);
    if (completed) {
        if (receiving && session.pages < 1)
            return;
        report.outcome = SessionOutcome::completed;
    } else if (code == kEndCancelledOrCompleted) {
        if (receiving && session.pages < 1)
            return;
        report.outcome = SessionOutcome::cancelled;
    } else if (code == kEndNoReplyInTime || code == kEndFailure || code == kEndAbnormal) {
        if (!sending)
            return;
        report.outcome = SessionOutcome::failed;
    } else {
        return;
    }
    host_.appendJournal(report);
}

void Engine::endSession(int code, std::optional<StatusText> failure) {
    // The guard stops endSession from running again while it is already in progress.
    if (state_.sessionEnding)
        return;
    if (!state_.portOpen) {
        // Nothing of a session to end, but never leave a line or port behind.
        line_.closeLine();
        state_.initialising = false;
        return;
    }
    // A Stop that came before must not keep the hang-up from being sent.
    state_.sessionEnding = true;

    // Pending writes are dropped and input is cleared, so the hang-up goes out promptly and its
    // reply is not mixed with stale bytes.
    line_.commAction(line::kAbortWrites | line::kClearInput);
    if (state_.hdlcCarrierOn) {
        // DLE ETX ends the HDLC transmission before the modem is told to hang up.
        line_.writeComm(std::string{static_cast<char>(kDleByte), static_cast<char>(kEtxByte)});
        waitModemReply(fixedWait(1000), true);
        state_.hdlcCarrierOn = false;
    }
    // A modem found silent at initialisation is sent no commands, which avoids waiting on replies
    // that cannot come.
    if (!modemSilent_) {
        sendModemCommand("ATH0");
        waitModemReply(fixedWait(1000));
    }
    host_.clearSessionFields();
    state_.cancel = true;

    writeJournal(code);
    bool completed = code == kEndCompleted ||
                     (code == kEndCancelledOrCompleted && state_.session.lastPageConfirmed);
    if (completed) {
        status(StatusText::endOfSession, StatusColour::normal);
        sound("Complete.wav");
    } else if (code == kEndCancelledOrCompleted) {
        status(StatusText::sessionCancelled, StatusColour::normal);
        sound("Complete.wav");
    } else if (code == kEndNoReplyInTime) {
        status(StatusText::waitTimeIsOver, StatusColour::red);
        sound("Error.wav");
    } else if (code == kEndFailure || code == kEndAbnormal) {
        // A failure without a given text is shown as abnormal termination.
        status(failure.value_or(StatusText::abnormalTermination), StatusColour::red);
        sound("Error.wav");
    } else if (code == kEndPortClosed) {
        status(StatusText::portClosed, StatusColour::normal);
        sound("Complete.wav");
    }

    if (!modemSilent_) {
        sendModemCommand("ATZ");
        waitModemReply(fixedWait(1000));
    }
    closePort();
    traceText(sessionEndLine(traceClock_()));

    state_.sending = false;
    state_.receiving = false;
    state_.waitingForCalls = false;
    state_.dtmfCollection = false;
    state_.ringCount = 0;
    state_.initialising = false;
    // sessionEnding is cleared only after everything else is reset, and before the host is told,
    // so a new session can start from sessionEnded.
    state_.sessionEnding = false;
    host_.sessionEnded(code);
}

// A number of 0 is left out of the text. For example, "no dial tone" with 5 becomes "no dial tone
// #5".
void Engine::showEngineError(std::string_view message, int number) {
    std::string text(message);
    if (number != 0)
        text += " #" + std::to_string(number);
    host_.showStatus(text, StatusColour::red, true);
    sound("Error.wav");
}

}  // namespace pelmar::engine
