#include "class1_modem.h"

#include <cstdio>

#include "spandsp_api.h"

namespace vline {

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
// Bytes taken from the port at a time; T.31 keeps room for a full read above its mark.
constexpr size_t kReadChunk = 512;

int atOutput(at_state_t*, void* user, const uint8_t* buf, size_t len) {
    static_cast<Class1Modem*>(user)->toProgram(buf, len);
    return static_cast<int>(len);
}

int modemControl(t31_state_t*, void* user, int op, const char* num) {
    return static_cast<Class1Modem*>(user)->control(op, num);
}

}  // namespace

Class1Modem::Class1Modem(Switchboard& board, std::string linkPath, std::string number)
    : board_(board), number_(std::move(number)), port_(std::move(linkPath)) {
    if (port_.ok())
        startModem();
}

Class1Modem::~Class1Modem() {
    stopModem();
}

void Class1Modem::startModem() {
    t31_ = t31_init(nullptr, atOutput, this, modemControl, this, nullptr, nullptr);
    if (!t31_)
        return;
    t31_set_transmit_on_idle(t31_, 1);
    holding_ = false;
}

void Class1Modem::stopModem() {
    if (!t31_)
        return;
    // SpanDSP 0.0.6 does not free the receive queue it made in t31_init; every fresh modem
    // (one per program that closes its port) would leak it.
    if (t31_->rx_queue)
        queue_free(t31_->rx_queue);
    t31_->rx_queue = nullptr;
    t31_free(t31_);
    t31_ = nullptr;
}

void Class1Modem::toProgram(const uint8_t* bytes, size_t len) {
    if (programPresent_)
        port_.write({bytes, len});
}

int Class1Modem::control(int op, const char* num) {
    switch (op) {
        case AT_MODEM_CONTROL_CALL:
            // T.31 also calls this with no number whenever it enters HDLC or data mode; only a
            // call with a number is a dial.
            if (num)
                board_.dial(*this, num);
            break;
        case AT_MODEM_CONTROL_ANSWER:
            board_.answer(*this);
            break;
        case AT_MODEM_CONTROL_HANGUP:
        case AT_MODEM_CONTROL_ONHOOK:
            board_.hangUp(*this);
            resumeFlow();
            break;
        case AT_MODEM_CONTROL_CTS:
            // A pty has no CTS line: software flow control toward the program instead.
            if (num == nullptr) {
                if (!holding_) {
                    holding_ = true;
                    toProgram(&kXoff, 1);
                }
            } else {
                resumeFlow();
            }
            break;
        default:
            break;
    }
    return 0;
}

void Class1Modem::resumeFlow() {
    if (!holding_)
        return;
    holding_ = false;
    toProgram(&kXon, 1);
}

void Class1Modem::ring(int ring) {
    if (ring == 1) {
        // A fresh call: the auto-answer count starts again and T.31 has no caller ID to show
        // before the first ring (ours comes after it, as on a real line).
        t31_->at_state.rings_indicated = 0;
        at_reset_call_info(&t31_->at_state);
    }
    t31_call_event(t31_, AT_CALL_EVENT_ALERTING);
}

void Class1Modem::callerId(const CallerInfo& info) {
    if (!t31_->at_state.display_call_info)
        return;
    at_state_t* at = &t31_->at_state;
    at_put_response(at, ("DATE = " + info.date).c_str());
    at_put_response(at, ("TIME = " + info.time).c_str());
    at_put_response(at,
                    ("NMBR = " + (info.number.empty() ? std::string("P") : info.number)).c_str());
}

void Class1Modem::ringingStopped() {
    t31_->at_state.rings_indicated = 0;
}

void Class1Modem::answered() {
    t31_call_event(t31_, AT_CALL_EVENT_ANSWERED);
}
void Class1Modem::connected() {
    t31_call_event(t31_, AT_CALL_EVENT_CONNECTED);
}
void Class1Modem::busy() {
    t31_call_event(t31_, AT_CALL_EVENT_BUSY);
}
void Class1Modem::noAnswer() {
    t31_call_event(t31_, AT_CALL_EVENT_NO_ANSWER);
}
void Class1Modem::noDialTone() {
    t31_call_event(t31_, AT_CALL_EVENT_NO_DIALTONE);
}

void Class1Modem::farEndHungUp() {
    resumeFlow();
    t31_call_event(t31_, AT_CALL_EVENT_HANGUP);
}

void Class1Modem::transmit(std::span<int16_t> out) {
    int n = t31_tx(t31_, out.data(), static_cast<int>(out.size()));
    for (size_t i = n < 0 ? 0 : static_cast<size_t>(n); i < out.size(); ++i)
        out[i] = 0;
}

void Class1Modem::receive(std::span<const int16_t> in) {
    // t31_rx takes a non-const buffer but does not write to it.
    t31_rx(t31_, const_cast<int16_t*>(in.data()), static_cast<int>(in.size()));
}

void Class1Modem::programLeft() {
    // Closing the port drops DTR: the call ends and the modem starts afresh for the next
    // program, as a modem with &D3 would.
    programPresent_ = false;
    port_.discardOutput();
    board_.hangUp(*this);
    stopModem();
    startModem();
}

void Class1Modem::poll() {
    if (!t31_)
        return;
    while (!holding_) {
        PtyPort::ReadResult result = port_.read(input_, kReadChunk);
        if (result == PtyPort::ReadResult::closed) {
            if (programPresent_)
                programLeft();
            break;
        }
        programPresent_ = true;
        if (result == PtyPort::ReadResult::nothing)
            break;
        t31_at_rx(t31_, reinterpret_cast<const char*>(input_.data()),
                  static_cast<int>(input_.size()));
    }
    if (programPresent_)
        port_.flush();
}

}  // namespace vline
