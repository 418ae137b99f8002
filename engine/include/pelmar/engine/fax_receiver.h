// The called station of a fax call: answers (or takes over a call already connected), sends
// CSI and DIS, takes the caller's TSI and DCS, checks the training, receives every page
// through the receive worker, confirms it, and keeps the received document in "InBox" with a
// journal record. A page that arrived is kept, whatever happens to the call afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pelmar/engine/engine.h"
#include "pelmar/engine/hdlc_link.h"
#include "pelmar/engine/station_identity.h"
#include "pelmar/engine/t30_frames.h"
#include "pelmar/engine/t30_states.h"
#include "pelmar/imaging/receive_worker.h"

namespace pelmar::engine {

struct ReceiveSettings {
    std::filesystem::path inBox;  // the installation folder's "InBox"
    bool tiff = false;            // "FaxDocFormat": received documents as TIFF
    StationIdentitySettings identity;
    // No page byte for this long means the caller is gone (carrier lost without DLE ETX or a
    // result): what arrived is stored and the call ends.
    std::chrono::milliseconds pageSilenceLimit{10000};
    // After the rings the modem answers by itself; it must connect within this time.
    std::chrono::milliseconds autoAnswerLimit{60000};
    HdlcTimings timings;
};

// Whether a page's end left it in the received document, and why not.
struct PageStored {
    bool stored = false;
    std::string reason;  // why not: the file could not be reserved or written, too little data
};

// What a reception left behind.
struct ReceivedFile {
    std::filesystem::path path;
    int pages = 0;
};

// How a reception begins: the engine answers the call, or the voice functions have already
// connected the line and hand it over.
enum class ReceiveMode { answer, takeOver };

// What the voice functions made of a call they answered.
enum class VoiceAnswer {
    failed,        // the call is lost
    fax,           // a fax machine: the reception goes on
    messageTaken,  // the call was handled (a message was recorded)
    runAgain,      // the voice dialogue starts over (a new menu round)
};

class FaxReceiver {
  public:
    // The voice functions' answering, asked to answer the call itself (ReceiveMode::answer)
    // or to go on with a line it connected (ReceiveMode::takeOver).
    using VoiceAnswering = std::function<VoiceAnswer(ReceiveMode mode)>;
    // "Run again" is followed at most this often in one call: a voice dialogue that never
    // decides cannot hold the line for ever.
    static constexpr int kMaxVoiceRounds = 20;

    FaxReceiver(Engine& engine, EngineHost& host, ReceiveSettings settings,
                Engine::TraceClock traceClock = traceTimeNow);

    // ReceiveMode::answer answers the call: "ATA", or, waiting for calls on a serial port,
    // the modem answers by itself after the rings. ReceiveMode::takeOver takes over a line
    // already connected by the voice functions. True when the reception ended normally (or
    // the voice functions completed the call); true at once when a transmission or reception
    // is running.
    bool receiveFax(ReceiveMode mode);
    // Finishes the current page into the received document. A page that was not stored is
    // never confirmed: the caller is asked to send it again (RTN).
    PageStored storePage();

    void setVoiceAnswering(VoiceAnswering answering) { voiceAnswering_ = std::move(answering); }

    const std::vector<ReceivedFile>& receivedFiles() const { return files_; }
    int pagesStored() const { return pagesStored_; }
    int badLines() const { return badLines_; }
    // The page lost by this reception (0: none): one that arrived but could not be stored.
    int lostPage() const { return lostPage_; }
    const std::string& remoteIdentity() const { return remoteIdentity_; }
    // The places of the T.30 flow the call passed, in order (a repeat kept once).
    const std::vector<T30State>& t30Path() const { return t30Path_.states(); }

  private:
    enum class Step { phaseB, frames, training, confirm, pages, done };
    enum class PageEnd { ended, cancelled, lost };

    bool answer(ReceiveMode mode);
    bool answerByVoice(ReceiveMode mode);
    Step sendIdentification();
    Step readCommandFrames();
    Step checkTraining();
    Step confirmTraining();
    Step receivePages();
    PageEnd readPageData();
    void awaitPageResult(std::string_view tail);
    bool readPostPageFrame(ReceivedFrame& frame);
    bool sendReply(const std::string& frame);
    void takeFrame(const ReceivedFrame& frame);
    bool finishCall(int code);
    bool closeWithDcn(int code);
    void journal(int code);
    void status(std::string_view text, StatusColour colour = StatusColour::normal);
    void traceEvent(std::string_view text);
    bool cancelled() const { return engine_.state().cancel; }

    // Hands the worker's preview strips to the host.
    class HostPreview : public imaging::PreviewSink {
      public:
        explicit HostPreview(EngineHost& host) : host_(host) {}
        void previewStrip(const imaging::PreviewStrip& strip) override;

      private:
        EngineHost& host_;
    };

    Engine& engine_;
    EngineHost& host_;
    ReceiveSettings settings_;
    Engine::TraceClock traceClock_;
    HdlcLink link_;
    FrameSet frames_;
    VoiceAnswering voiceAnswering_;
    imaging::ReceiveWorker worker_;
    HostPreview preview_;

    ReceiveMode mode_ = ReceiveMode::answer;
    int tries_ = 3;
    int fttSent_ = 0;
    int rate_ = 0;
    bool rateAccepted_ = false;
    bool dcsSeen_ = false;
    bool completed_ = false;
    bool fine_ = false;
    int page_ = 1;
    int pagesStored_ = 0;
    int badLines_ = 0;
    int lostPage_ = 0;    // a page that arrived and could not be stored, 0 none
    int rtnForPage_ = 0;  // RTN answered for the current page
    std::string remoteIdentity_;
    std::filesystem::path receivedPath_;
    std::vector<ReceivedFile> files_;
    T30Path t30Path_;
};

}  // namespace pelmar::engine
