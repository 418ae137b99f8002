// The engine's lowest layer: opening and initialising the modem for a session, writing AT
// commands and waiting for their results, the trace of the dialogue, identifying the modem, and
// ending the session. Its operations run on the engine thread; stop() and wake() may be called
// from any thread and end any wait at once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/engine/engine_host.h"
#include "pelmar/engine/engine_settings.h"
#include "pelmar/engine/engine_state.h"
#include "pelmar/engine/modem_capabilities.h"
#include "pelmar/engine/result_word.h"
#include "pelmar/engine/status_texts.h"
#include "pelmar/engine/trace_format.h"
#include "pelmar/line/line_access.h"
#include "pelmar/line/wake_signal.h"
#include "pelmar/platform/dle_reader.h"

namespace pelmar::engine {

// Limits of the reply buffers: a reply with no result word is cut back to its last bytes, so
// a modem that floods the line cannot grow memory.
inline constexpr size_t kReplyTrimThreshold = 1000;
inline constexpr size_t kReplyKeptOnTrim = 16;
inline constexpr size_t kInfoReplyLimit = 64 * 1024;
inline constexpr size_t kReadChunk = 4096;
inline constexpr int kMaxContinuations = 32;

// How long a wait for the modem's reply may last. Stop and a failed port end any wait; so
// does the end of the answering period while calls are awaited.
class ReplyLimit {
  public:
    using Clock = std::chrono::steady_clock;
    // No deadline: waiting for calls, for hours if need be.
    static ReplyLimit none() { return ReplyLimit(std::nullopt); }
    static ReplyLimit after(std::chrono::milliseconds wait) {
        return ReplyLimit(Clock::now() + wait);
    }
    static ReplyLimit until(Clock::time_point deadline) { return ReplyLimit(deadline); }

    std::optional<Clock::time_point> deadline() const { return deadline_; }

  private:
    explicit ReplyLimit(std::optional<Clock::time_point> deadline) : deadline_(deadline) {}
    std::optional<Clock::time_point> deadline_;
};

// How a read of the modem's port ended.
enum class ReadEnd { done, timedOut, stopped, portFailed };

// A read's deadline; nothing: none (waiting for calls). What the read takes may move it (a
// silence limit that starts again with every chunk).
using ReadDeadline = std::optional<std::chrono::steady_clock::time_point>;

// An information reply (ATI, +FCLASS=?, ...): its text and how it ended.
struct InfoReply {
    std::string text;
    InfoEnd end = InfoEnd::none;  // none: no OK or ERROR in time (counts as ERROR)
    bool cancelled = false;
    bool failed() const { return end != InfoEnd::ok; }
};

class Engine {
  public:
    using TraceClock = std::function<TraceTime()>;
    // Runs the voice initialisation of a session; false when it fails.
    using VoiceInitialiser = std::function<bool(Engine&)>;

    Engine(EngineHost& host, line::LineAccess& line, EngineSettings settings,
           TraceClock traceClock = traceTimeNow);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // From any thread: the user's Stop; every wait ends at once and every loop gives up.
    void stop();
    // From any thread: makes a wait look at the clock again (the answering period).
    void wake();
    // From any thread: a wait for calls that is not answering yet ends silently (end code 6),
    // so that the console can use the modem for something else and wait again afterwards.
    // A session past that point is left alone.
    void yieldWait();

    EngineState& state() { return state_; }
    const EngineSettings& settings() const { return settings_; }
    void setSettings(EngineSettings settings) { settings_ = std::move(settings); }
    void setVoiceInitialiser(VoiceInitialiser initialiser) {
        voiceInitialiser_ = std::move(initialiser);
    }
    line::LineAccess& line() { return line_; }
    // What went wrong last, in detail (device errors); for tools that print it.
    const std::string& lastError() const { return lastError_; }
    std::optional<ResultWord> lastResult() const { return lastResult_; }

    // False when the modem's port did not take the whole command line; the wait for its
    // reply that follows then fails at once instead of waiting for a reply to nothing.
    bool sendModemCommand(std::string_view command, bool noTrace = false,
                          std::string_view display = {});
    // Waits for the modem's result word (or the ring limit while waiting for calls).
    bool waitModemReply(ReplyLimit limit, bool noTrace = false);
    // Reads what the modem sends until `take`, given each fresh chunk, says it has what it
    // wanted; or the deadline passes (looked at before every read, so a modem that never stops
    // sending cannot hold the read); or `over` says the wait is over (by default the Stop); or
    // the port fails. Waits poll the port beside the engine's wake-up, so stop() and wake() end
    // them at once; `lookEvery` bounds each wait so that `over` can look at a clock.
    ReadEnd readUntil(ReadDeadline& deadline, const std::function<bool(std::string_view)>& take,
                      const std::function<bool()>& over = {},
                      std::optional<std::chrono::milliseconds> lookEvery = std::nullopt);
    // Waits until the Stop or the end of `limit`; true when the Stop came.
    bool waitForStop(std::chrono::milliseconds limit);
    void traceModemReply(bool noTrace = false);
    // Sends the command and reads its several-line reply until OK or ERROR, within the
    // information reply limit; the reply is left in the reply buffer and traced.
    // With continuePaused, a listing that stops at "Strike a key" is asked to go on (at most
    // kMaxContinuations times).
    InfoReply readInfoReply(std::string_view command, bool traceCommand = true,
                            bool continuePaused = false);

    bool initModem(const InitOptions& options);
    bool identifyModem();
    bool detectVoiceCommandSet();
    void listModemInfo();
    // Ends the session with its end code. `failure` names a failed call's cause in the status
    // (busy, no answer) instead of the abnormal termination.
    void endSession(int code, std::optional<StatusText> failure = std::nullopt);
    void showEngineError(std::string_view message, int number = 0);
    // The identify-only cycle of program start; leaves the port closed.
    bool identifyAtProgramStart();
    // Identifies the modem as at program start and asks what it can do (classes, Class 1
    // rates, maker and model); the port is closed afterwards. False when identification
    // failed or was stopped.
    bool describeModem(ModemCapabilities& capabilities);

  private:
    // A fixed wait of the command flow, scaled by the settings (tests shorten them).
    ReplyLimit fixedWait(int milliseconds) const;
    bool cancelled() const { return state_.cancel && !state_.sessionEnding; }
    bool traceOn() const { return settings_.showTrace; }
    void traceText(const std::string& lines);
    void status(StatusText text, StatusColour colour, std::string_view suffix = {});
    void sound(std::string_view fileName);
    bool openPort(const InitOptions& options);
    bool failSession();
    void closePort();
    bool answeringPeriodOver() const;
    void watchEvents(std::string_view fresh, bool& ringLimitReached, bool noTrace);
    void countRing(std::string_view traceText, bool& ringLimitReached, bool noTrace);
    void noteLineErrors();
    void writeJournal(int code);

    EngineHost& host_;
    line::LineAccess& line_;
    EngineSettings settings_;
    TraceClock traceClock_;
    VoiceInitialiser voiceInitialiser_;
    line::WakeSignal wake_;
    EngineState state_;
    DleReader dle_;
    size_t ringScanFrom_ = 0;
    long reportedLineErrors_ = 0;
    std::string lastError_;
    std::optional<ResultWord> lastResult_;
    bool commandUnsent_ = false;  // the last command line was not written whole
    bool modemSilent_ = false;    // nothing answered the set-up: the session ends without commands
};

}  // namespace pelmar::engine
