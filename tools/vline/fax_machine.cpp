/*
 * Drives one SpanDSP fax terminal as an endpoint of the switchboard. ring answers at the set ring,
 * answered and connected start a session as answerer or caller, and transmit and receive move
 * audio blocks through the terminal. SpanDSP reports back through the phase D handler, which adds
 * each received page's bad rows, and the phase E handler, which keeps the first completion code.
 * Once a code is held, poll hangs up and ends the session; a far-end hang-up can also force one.
 * endSession writes the result line and frees the terminal, and a calling machine also dials from
 * poll after its delay.
 */
#include "fax_machine.h"

#include <cstdio>

#include "result_line.h"
#include "spandsp_api.h"
#include "vline_log.h"

namespace vline {

namespace {

// Runs at the end of each received page and passes that page's bad_rows on to the machine. It is
// installed for receiving machines only.
int onPhaseD(t30_state_t* t30, void* user, int) {
    t30_stats_t stats{};
    t30_get_transfer_statistics(t30, &stats);
    static_cast<FaxMachine*>(user)->pageEnded(stats.bad_rows);
    return T30_ERR_OK;
}

// Passes the code that ends the T.30 session to sessionEnded, which keeps only the first code it
// sees.
void onPhaseE(t30_state_t*, void* user, int completionCode) {
    static_cast<FaxMachine*>(user)->sessionEnded(completionCode);
}

const char* roleName(MachineRole role) {
    switch (role) {
        case MachineRole::receive:
            return "receive";
        case MachineRole::send:
            return "send";
        case MachineRole::call:
            return "call";
    }
    // Reached only when role holds a value outside the enum.
    return "?";
}

// T.4 vertical resolutions in rows per metre: standard 3850, fine 7700, superfine 15400.
const char* resolutionName(int rowsPerMetre) {
    // A non-positive count means unknown. The cut-offs fall between the listed values, so 7700
    // (under 10000) reads fine.
    if (rowsPerMetre <= 0)
        return "-";
    if (rowsPerMetre < 5000)
        return "normal";
    if (rowsPerMetre < 10000)
        return "fine";
    return "superfine";
}

}  // namespace

FaxMachine::FaxMachine(Switchboard& board, MachineSettings settings)
    : board_(board), settings_(std::move(settings)) {}

// endSession normally frees the terminal; this covers a machine destroyed while a session is still
// open.
FaxMachine::~FaxMachine() {
    if (fax_)
        fax_free(fax_);
}

// An empty number shows as "-", as in "machine - (call)".
std::string FaxMachine::label() const {
    return std::string("machine ") + (settings_.number.empty() ? "-" : settings_.number) + " (" +
           roleName(settings_.role) + ")";
}

// calling picks the originating side of T.30. answered passes false and connected passes true.
void FaxMachine::startSession(bool calling) {
    fax_ = fax_init(nullptr, calling ? 1 : 0);
    // With no terminal, the result line says failed and carries no statistics, because fax_ is
    // null; the line is then released.
    if (!fax_) {
        report("failed", std::nullopt);
        board_.hangUp(*this);
        return;
    }
    // Keeps fax_tx producing samples between signals.
    fax_set_transmit_on_idle(fax_, 1);
    t30_state_t* t30 = fax_get_t30_state(fax_);
    span_log_set_level(fax_get_logging_state(fax_), spandspLogLevel());
    span_log_set_level(t30_get_logging_state(t30), spandspLogLevel());
    t30_set_tx_ident(t30, settings_.ident.c_str());
    t30_set_supported_modems(t30, settings_.modems);
    // Standard and R8 resolutions are always offered; fine is added only when settings_.fine is
    // set.
    int resolutions = T30_SUPPORT_STANDARD_RESOLUTION | T30_SUPPORT_R8_RESOLUTION;
    if (settings_.fine)
        resolutions |= T30_SUPPORT_FINE_RESOLUTION;
    t30_set_supported_resolutions(t30, resolutions);
    t30_set_minimum_scan_line_time(t30, settings_.minScanLineMs);
    t30_set_ecm_capability(t30, settings_.ecm ? 1 : 0);
    if (settings_.role == MachineRole::receive)
        t30_set_rx_file(t30, settings_.file.c_str(), -1);
    else
        t30_set_tx_file(t30, settings_.file.c_str(), -1, -1);
    t30_set_phase_e_handler(t30, onPhaseE, this);
    // Only receivers sum bad rows page by page; senders report bad_rows from the final statistics.
    if (settings_.role == MachineRole::receive)
        t30_set_phase_d_handler(t30, onPhaseD, this);
    // Clears what an earlier session on this machine left behind, so an old completion code cannot
    // end the new session on the first poll.
    completion_.reset();
    badRows_ = 0;
    callStart_ = std::chrono::steady_clock::now();
    logLine(label() + ": session started");
}

// Keeps the first code, so a later phase E, for example one caused by t30_terminate, does not
// replace it.
void FaxMachine::sessionEnded(int completionCode) {
    if (!completion_)
        completion_ = completionCode;
}

// Returns when no session is open, so a second end of the same call writes no second result line.
void FaxMachine::endSession(const char* status) {
    if (!fax_)
        return;
    // The report must come before fax_free, because it reads statistics from the live terminal.
    report(status, completion_);
    fax_free(fax_);
    fax_ = nullptr;
    done_ = true;
}

// Statistics are added only while a terminal exists. Busy, no-answer and no-dialtone lines carry
// just machine, role and status.
void FaxMachine::report(const char* status, std::optional<int> completionCode) {
    ResultLine line;
    line.add("machine", settings_.number)
        .add("role", roleName(settings_.role))
        .add("status", status);
    if (fax_) {
        t30_state_t* t30 = fax_get_t30_state(fax_);
        t30_stats_t stats{};
        t30_get_transfer_statistics(t30, &stats);
        bool receiving = settings_.role == MachineRole::receive;
        // Pages and bad rows follow the direction of transfer; a receiver's bad rows are the
        // per-page sum held in badRows_.
        line.add("pages", receiving ? stats.pages_rx : stats.pages_tx)
            .add("rate", stats.bit_rate)
            .add("resolution", resolutionName(stats.y_resolution))
            .add("width", stats.width)
            .add("bad_rows", receiving ? badRows_ : stats.bad_rows)
            .add("ecm", stats.error_correcting_mode ? "on" : "off");
        // The far end's identity is cleaned and quoted; it is empty text when T.30 has none.
        const char* remote = t30_get_rx_ident(t30);
        line.quoted("remote_ident", remote ? remote : "");
        // Call time is measured from startSession, not from ringing or dialling.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - callStart_);
        line.add("call_ms", static_cast<long>(ms.count()));
    }
    if (completionCode) {
        line.add("t30", *completionCode)
            .quoted("t30_text", t30_completion_code_to_str(*completionCode));
    }
    writeResult(line.text(), settings_.resultFile);
}

// Calling machines never answer. Other roles answer only on the ring whose number equals
// answerAfterRings.
void FaxMachine::ring(int ring) {
    if (settings_.role != MachineRole::call && ring == settings_.answerAfterRings)
        board_.answer(*this);
}

void FaxMachine::answered() {
    startSession(false);
}
void FaxMachine::connected() {
    startSession(true);
}

// Outcomes that never reach a session set done_ directly, and that alone lets finished() report a
// calling machine as done.
void FaxMachine::busy() {
    report("busy", std::nullopt);
    done_ = true;
}

void FaxMachine::noAnswer() {
    report("no-answer", std::nullopt);
    done_ = true;
}

void FaxMachine::noDialTone() {
    report("no-dialtone", std::nullopt);
    done_ = true;
}

void FaxMachine::farEndHungUp() {
    // Ignored when no session is open.
    if (!fax_)
        return;
    // If the code is still missing after terminate, the call counts as dropped.
    if (!completion_) {
        // Lets T.30 close its page file and say how far it got.
        t30_terminate(fax_get_t30_state(fax_));
        if (!completion_)
            completion_ = T30_ERR_CALLDROPPED;
    }
    // Unlike poll, this path does not call hangUp, because the far end has already left.
    endSession(*completion_ == T30_ERR_OK ? "ok" : "failed");
}

void FaxMachine::transmit(std::span<int16_t> out) {
    // With no terminal, the whole block is zeros. Any part fax_tx leaves unfilled is zeroed too,
    // or the whole block when it returns a negative count. For example, 160 asked and 100 given
    // zeroes samples 100 to 159.
    int n = fax_ ? fax_tx(fax_, out.data(), static_cast<int>(out.size())) : 0;
    for (size_t i = n < 0 ? 0 : static_cast<size_t>(n); i < out.size(); ++i)
        out[i] = 0;
}

void FaxMachine::receive(std::span<const int16_t> in) {
    // const_cast is needed only because fax_rx takes a non-const pointer.
    if (fax_)
        fax_rx(fax_, const_cast<int16_t*>(in.data()), static_cast<int>(in.size()));
}

// A calling machine dials once, when callDelayMs has passed since the object was built (created_).
void FaxMachine::poll() {
    if (settings_.role == MachineRole::call && !dialled_ &&
        std::chrono::steady_clock::now() - created_ >=
            std::chrono::milliseconds(settings_.callDelayMs)) {
        dialled_ = true;
        board_.dial(*this, settings_.dial);
    }
    // hangUp comes first so the far end hears the call end. endSession then clears fax_, so this
    // branch runs once per session.
    if (fax_ && completion_) {
        // T.30 is through (it sent or took DCN): put the phone down.
        board_.hangUp(*this);
        endSession(*completion_ == T30_ERR_OK ? "ok" : "failed");
    }
}

// Machines that do not call never report finished.
bool FaxMachine::finished() const {
    return settings_.role == MachineRole::call && done_;
}

}  // namespace vline
