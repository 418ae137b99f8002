// Everything the engine needs from outside: the status line, the trace, sounds, notifications
// and the journal. The console hands these to its UI thread, the command-line tool prints
// them, tests record them. Calls arrive on the engine thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelmar::engine {

enum class StatusColour { normal, red };

// A session's record for the journal.
struct JournalEntry {
    std::string documentPath;
    std::string fileName;
    std::string date;   // in the "DateFormat" form
    std::string time;   // "hh:mm:ss"
    std::string pages;  // empty below 1
    std::string quality;
    std::string result;
    std::string remote;
    std::string note;
    char kind = '4';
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
    virtual void appendJournal(const JournalEntry& /*entry*/) {}
    // A strip of the live preview of a page being received: `grey` holds `rowsFilled` of its
    // rows of 352 grey pixels (0 black, 255 white), to be painted at row 3 × stripIndex;
    // strips arrive in order.
    virtual void previewStrip(int /*pageIndex*/, int /*stripIndex*/, int /*rowsFilled*/,
                              std::span<const uint8_t> /*grey*/) {}
    // A session ended with this code (after the port was closed).
    virtual void sessionEnded(int /*code*/) {}
};

}  // namespace pelmar::engine
