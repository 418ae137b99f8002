// The phases of a T.30 call and the places of the Recommendation's flow diagrams a session
// passes, one enum each, with printable names, so that a session can be followed against the
// diagrams (and a failure said in their terms).
#pragma once

#include <string_view>
#include <vector>

namespace pelmar::engine {

// Phase A call set-up, B pre-message procedure, C message transmission, D post-message
// procedure, E call release.
enum class T30Phase { idle, a, b, c, d, e };

enum class T30State {
    idle,
    // Phase A
    dialling,   // the calling station has dialled and waits for the answer
    answering,  // the called station has answered and sends its answer tone
    // Phase B, calling station (transmitter)
    awaitingDis,  // T: NSF, CSI, DIS awaited within T1
    sendingDcs,   // D: TSI and DCS
    sendingTcf,   // D: the training check after DCS
    awaitingCfr,  // D: CFR or FTT awaited after the training check
    // Phase B, called station (receiver)
    sendingDis,    // R: NSF/CSI/DIS sent, a command awaited
    receivingTcf,  // F: the training check after a DCS
    sendingCfr,    // F: the training was good
    sendingFtt,    // F: the training was bad
    // Phase C
    sendingPage,    // I: page data sent
    receivingPage,  // F: page data received
    // Phase D
    sendingPostPage,       // II: MPS, EOM or EOP sent, the response awaited
    awaitingPostPage,      // III: the post-page message awaited after the page
    sendingPostPageReply,  // III: MCF, RTP or RTN sent
    // Phase E
    disconnecting,  // DCN sent or received
    callFinished,
};

// The places a session passed, in order: a repeat of the same place is kept once, and a call
// that goes round its loops without end keeps a bounded path.
class T30Path {
  public:
    static constexpr size_t kMaxLength = 512;
    void enter(T30State state) {
        if ((states_.empty() || states_.back() != state) && states_.size() < kMaxLength)
            states_.push_back(state);
    }
    void clear() { states_.clear(); }
    const std::vector<T30State>& states() const { return states_; }
    T30State current() const { return states_.empty() ? T30State::idle : states_.back(); }

  private:
    std::vector<T30State> states_;
};

T30Phase phaseOf(T30State state);
std::string_view phaseName(T30Phase phase);  // "A" ... "E", "idle"
std::string_view stateName(T30State state);  // "awaiting DIS", "sending DCS" ...

}  // namespace pelmar::engine
