// The calling fax station: dials (or takes over a call dialled by hand), runs phase B with
// the remote's DIS, our TSI, DCS and the training check, sends the pages and their post-page
// messages, redials after busy, no answer and other failures, and ends with DCN. It runs on
// the engine thread after InitModem, and ends the session itself (EndSession and the journal).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/engine/dial_string.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/hdlc_link.h"
#include "pelmar/engine/station_identity.h"
#include "pelmar/engine/t30_frames.h"
#include "pelmar/engine/t30_states.h"
#include "pelmar/engine/t30_timers.h"

namespace pelmar::engine {

// dial: the transmitter dials; manual: the user dialled on the telephone set; afterVoice: a
// voice call was handed to fax (the modem already reported CONNECT), so phase B starts at once.
enum class TransmitMode { dial = 0, manual = 1, afterVoice = 2 };

// The failure kinds with their own redial counters.
enum class FailureKind { busy = 0, noAnswer = 1, other = 2 };

// What the console sets before a transmission.
struct TransmitJob {
    std::filesystem::path document;  // ".pmx" or TIFF
    std::string number;              // the number field's text
    NumberSource numberSource = NumberSource::user;
    bool fineWanted = false;
    int recipientRateLimit = 0;  // rate code, 0 = none
    std::string recipientName;   // journal note
};

// How a transmission ended, for callers that report it (exit codes, scheduled retries).
enum class TransmitOutcome { sent, busy, noAnswer, refused, failed, stopped };

// The fields the console shows beside the status line.
enum class TransmitField { quality, speed, remoteIdentity, page };

// T.30's timers and the transmitter's bounds, named after what they limit.
// The modem's OK after ATH0 between attempts, and after DLE ETX ends a frame's carrier.
inline constexpr std::chrono::milliseconds kHangUpWait{5000};
inline constexpr std::chrono::milliseconds kCarrierEndWait{3000};

struct TransmitTimings {
    // T1: how long the calling station looks for a remote DIS after the call is connected.
    std::chrono::milliseconds t1 = t30::kT1;
    // The modem's result after a dial.
    std::chrono::milliseconds dialWait{60000};
    // The modem's OK once the training check or a page has left it.
    std::chrono::milliseconds dataResultWait{30000};
    // Output queued ahead of the modem while a page streams: enough to ride over a delay of
    // the engine thread, little enough for Stop to take effect soon.
    std::chrono::milliseconds queueAhead{400};
    // A page whose output queue does not move for this long is given up (a modem holding CTS
    // low): as long as T2, the longest a receiver waits on its own without a word.
    std::chrono::milliseconds queueStall = t30::kT2;
    // In manual mode, how long the user has to hang up and press Stop after the last page.
    std::chrono::milliseconds manualStopWait{60000};
    HdlcTimings hdlc;
};

struct TransmitConfig {
    DialSettings dial;
    bool pulseDialling = false;  // "TonePulse"
    int secondsBeforeNext = 0;   // "SecBeforeNext"
    int maxFaxSpeed = 0;         // "MaxFaxSpeed" in bit/s, 0 = none
    StationIdentitySettings identity;
    std::string sender;  // "Sender", UTF-8
    std::filesystem::path workFolder;
    std::string dateFormat = "dd.mm.yyyy";
    TransmitTimings timings;
    // How many times a page the remote rejected (RTN, PIN) is sent again after a new training.
    int pageResends = 2;
    // Waits between attempts; returns false when stopped. Tests replace it with a clock of
    // their own.
    std::function<bool(std::chrono::seconds)> pause;
    std::function<void(TransmitField, std::string_view)> showField;
};

class Transmitter {
  public:
    Transmitter(Engine& engine, EngineHost& host, TransmitJob job, TransmitConfig config,
                Engine::TraceClock traceClock = traceTimeNow);

    // True when the last page was confirmed. The session is ended when it returns.
    bool TransmitFax(TransmitMode mode);

    // The digits to dial for the job's number.
    std::string BuildDialString() const;
    // ATD with tone or pulse; the result of the wait for its reply.
    bool DialNumber();
    // One attempt of this kind used; true when the modem is ready for the next call.
    bool RetryCall(FailureKind kind);
    // Sends the current page; true when its data went out.
    bool SendPage();
    // Sends DCN and ends the session with the code.
    void CloseWithDcn(int endCode);

    int pagesConfirmed() const { return pagesConfirmed_; }
    int pageCount() const { return pageCount_; }
    int rate() const { return rate_; }
    int attemptsMade() const { return attempts_; }
    TransmitOutcome outcome() const;
    // The places of the T.30 flow the call passed, in order (a repeat of the same place is
    // kept once), and the last one.
    const std::vector<T30State>& t30Path() const { return t30Path_.states(); }
    T30State t30State() const { return t30Path_.current(); }

  private:
    enum class Step { pages, redial, fail, ended };

    bool prepareDocument();
    // The status of a call that found the line busy or unanswered at its last attempt.
    std::optional<StatusText> callFailureText() const;
    bool dialAttempt();
    Step phaseB();
    bool readCapabilities(std::optional<RemoteDis>& dis);
    void applyDis(const RemoteDis& dis);
    Step negotiate();
    bool sendTsiAndDcs();
    bool sendTrainingCheck();
    bool readReply(ReceivedFrame& frame, int reads);
    Step sendPages();
    bool streamPage(const std::string& bytes);
    bool waitDataSent();
    void endDataAtOnce();
    bool stopped() const { return engine_.state().cancel; }
    void endStopped();
    void field(TransmitField which, std::string_view text);
    void show(std::string_view text);
    bool pauseBetweenAttempts();
    void trace(std::string_view event);
    void enter(T30State state);

    Engine& engine_;
    EngineHost& host_;
    TransmitJob job_;
    TransmitConfig config_;
    Engine::TraceClock traceClock_;
    HdlcLink link_;
    FrameSet frames_;
    TransmitMode mode_ = TransmitMode::dial;
    FailureKind lastFailure_ = FailureKind::other;
    int pageCount_ = 0;
    int page_ = 0;  // 0-based
    int pagesConfirmed_ = 0;
    int rate_ = kRate2400;
    bool fine_ = false;
    uint8_t scanBits_ = kScanTime0;
    uint8_t lengthBits_ = kLengthA4;
    int scanMilliseconds_ = 0;
    int attempts_ = 0;
    bool userStopped_ = false;
    int resendsUsed_ = 0;        // of the current page
    bool dataOpen_ = false;      // page data or training check not yet confirmed by the modem
    bool queueStalled_ = false;  // the modem stopped taking page data
    bool refused_ = false;       // the remote hung up or rejected the page too often
    T30Path t30Path_;
};

}  // namespace pelmar::engine
