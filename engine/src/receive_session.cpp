// The called station's call: its state and the order of its steps.
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/receive_texts.h"
#include "receive_limits.h"

namespace pelmar::engine {

using namespace receive;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Forwards each preview strip from the worker to the host, field by field.
void FaxReceiver::HostPreview::previewStrip(const imaging::PreviewStrip& strip) {
    host_.previewStrip(strip.pageIndex, strip.index, strip.rowsFilled, strip.grey);
}

// link_ reads settings_.timings from the member, so settings_ must be declared before link_ for
// the moved-in settings to be in place.
FaxReceiver::FaxReceiver(Engine& engine, EngineHost& host, ReceiveSettings settings,
                         Engine::TraceClock traceClock)
    : engine_(engine),
      host_(host),
      settings_(std::move(settings)),
      traceClock_(traceClock),
      link_(engine, host, traceClock, settings_.timings),
      preview_(host) {}

// The host's third argument is true only for a red status.
void FaxReceiver::status(std::string_view text, StatusColour colour) {
    host_.showStatus(text, colour, colour == StatusColour::red);
}

void FaxReceiver::traceEvent(std::string_view text) {
    if (engine_.settings().showTrace)
        host_.trace(eventLine(traceClock_(), text));
}

// Runs one call as the called station. It resets the per-call state, answers the line, builds the
// frames from the modem's best rate and the identity, and then lets each step return the next
// until one returns done. It returns true at once, without starting, if a send or a receive is
// already running; otherwise it returns completed_, which finishCall sets.
bool FaxReceiver::receiveFax(ReceiveMode mode) {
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
    lostPage_ = 0;
    rtnForPage_ = 0;
    remoteIdentity_.clear();
    receivedPath_.clear();
    files_.clear();
    t30Path_.clear();
    worker_.resetDocuments();

    // If answering fails, the result is completed_: false from the reset above, unless answer
    // changed it.
    if (!answer(mode))
        return completed_;

    status(receiveText(ReceiveText::definingParameters, engine_.settings().english));
    if (engine_.settings().playSound)
        host_.playSound("Rsp.wav");
    FrameSettings frameSettings;
    frameSettings.role = StationRole::receiver;
    int best = state.profile.bestFaxRate;
    // A best rate below kRate2400 is replaced by kRate9600 for the frames built here.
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

}  // namespace pelmar::engine
