// Everything the engine needs from outside: the status line, the trace, sounds, notifications
// and the journal. The console hands these to its UI thread, the command-line tool prints
// them, tests record them. Calls arrive on the engine thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar::engine {

enum class StatusColour { normal, red };

// What a fax session reports to its host for the journal: data, never words. The host turns
// it into a journal record in its own language (the records library holds the words).
enum class SessionKind { faxReceived, faxSent, voiceRecorded };
enum class SessionOutcome { completed, cancelled, failed };

struct SessionReport {
    SessionKind kind = SessionKind::faxSent;
    SessionOutcome outcome = SessionOutcome::failed;
    int pages = 0;  // pages confirmed (sent) or stored in this file (received)
    bool highQuality = false;
    LocalDateTime moment;        // the session's end, from the process clock
    std::string remoteIdentity;  // the remote station's identity, cleaned; may be empty
    std::string dialledNumber;   // the number dialled, or the caller's number
    std::string documentPath;    // the document sent or the file stored
    std::string recipientName;   // sending: the recipient's name
    int badLines = 0;            // receiving: coded lines that were replaced
    int lostPage = 0;            // receiving: a page that arrived and was not kept; 0 none
};

class EngineHost {
  public:
    virtual ~EngineHost() = default;

    // Shows a status text; an empty text clears the line. `transient` texts are cleared by the
    // host's status-text timer.
    virtual void showStatus(std::string_view text, StatusColour colour, bool transient) = 0;
    // Whole trace lines, each ending with CR LF.
    virtual void trace(std::string_view lines) = 0;
    // A sound file of the sounds folder ("Bell.wav"); asked only when sounds are on.
    virtual void playSound(std::string_view fileName) = 0;

    // Ring number `count` of the current wait.
    virtual void ring(int /*count*/) {}
    // The caller's identity for the number field (cleaned, at most 79 characters).
    virtual void callerIdentified(std::string_view /*text*/) {}
    // The number field, remote identity, quality and speed fields are to be cleared.
    virtual void clearSessionFields() {}
    // The automatic answering period is over (the waiting mode ends).
    virtual void answeringPeriodEnded() {}
    // The outcome of a fax session, once per session (a reception once per stored file).
    virtual void appendJournal(const SessionReport& /*report*/) {}
    // A strip of the live preview of a page being received: `grey` holds `rowsFilled` of its
    // rows of 352 grey pixels (0 black, 255 white), to be painted at row 3 × stripIndex;
    // strips arrive in order.
    virtual void previewStrip(int /*pageIndex*/, int /*stripIndex*/, int /*rowsFilled*/,
                              std::span<const uint8_t> /*grey*/) {}
    // A session ended with this code (after the port was closed).
    virtual void sessionEnded(int /*code*/) {}

    // Voice calls. A key the caller pressed (0-9, *, #, A-D), as it arrives.
    virtual void keyPressed(char /*key*/) {}
    // The running seconds of a recording (once a second while it lasts).
    virtual void recordingSeconds(int /*seconds*/) {}
    // The play and record indicators: on while a sound plays into the line or a message is
    // recorded.
    virtual void playIndicator(bool /*on*/) {}
    virtual void recordIndicator(bool /*on*/) {}
};

}  // namespace pelmar::engine
