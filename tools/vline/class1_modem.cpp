#include "class1_modem.h"

#include <algorithm>
#include <cctype>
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

std::optional<int> answerWaitOf(std::string_view line) {
    size_t at = line.find("AT");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::optional<int> value;
    // Every "S7=" of the line after AT counts, the last one wins; the dial string ends the
    // commands ("ATDT555S7=1" dials those characters).
    std::string_view commands = line.substr(at + 2);
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i] == 'D' && (i == 0 || commands[i - 1] != '&')) {
            commands = commands.substr(0, i);
            break;
        }
    for (size_t found = commands.find("S7="); found != std::string_view::npos;
         found = commands.find("S7=", found + 3)) {
        int number = 0;
        size_t digit = found + 3;
        for (; digit < commands.size() && std::isdigit(static_cast<unsigned char>(commands[digit]));
             ++digit)
            number = std::min(255, number * 10 + (commands[digit] - '0'));
        value = number;
    }
    return value;
}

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
            if (num) {
                board_.dial(*this, num);
                // S7 as the AT interpreter holds it, however the command line set it
                // ("ATS7=30", "AT&D2&K3S7=58"...).
                int s7 = t31_->at_state.p.s_regs[7];
                answerDeadline_.reset();
                if (s7 > 0)
                    answerDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(s7);
            }
            break;
        case AT_MODEM_CONTROL_ANSWER:
            board_.answer(*this);
            break;
        case AT_MODEM_CONTROL_HANGUP:
        case AT_MODEM_CONTROL_ONHOOK:
            answerDeadline_.reset();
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

// The exchange's call events can arrive while the modem is being started afresh (after a
// program closed its port): without a T.31 modem they are dropped, as poll() drops input.
void Class1Modem::ring(int ring) {
    if (!t31_)
        return;
    if (ring == 1) {
        // A fresh call: the auto-answer count starts again and T.31 has no caller ID to show
        // before the first ring (ours comes after it, as on a real line).
        t31_->at_state.rings_indicated = 0;
        at_reset_call_info(&t31_->at_state);
    }
    t31_call_event(t31_, AT_CALL_EVENT_ALERTING);
}

void Class1Modem::callerId(const CallerInfo& info) {
    if (!t31_ || !t31_->at_state.display_call_info)
        return;
    at_state_t* at = &t31_->at_state;
    at_put_response(at, ("DATE = " + info.date).c_str());
    at_put_response(at, ("TIME = " + info.time).c_str());
    at_put_response(at,
                    ("NMBR = " + (info.number.empty() ? std::string("P") : info.number)).c_str());
}

void Class1Modem::ringingStopped() {
    if (t31_)
        t31_->at_state.rings_indicated = 0;
}

void Class1Modem::callEvent(int event) {
    answerDeadline_.reset();
    if (t31_)
        t31_call_event(t31_, event);
}

void Class1Modem::answered() {
    callEvent(AT_CALL_EVENT_ANSWERED);
}
void Class1Modem::connected() {
    callEvent(AT_CALL_EVENT_CONNECTED);
}
void Class1Modem::busy() {
    callEvent(AT_CALL_EVENT_BUSY);
}
void Class1Modem::noAnswer() {
    callEvent(AT_CALL_EVENT_NO_ANSWER);
}
void Class1Modem::noDialTone() {
    callEvent(AT_CALL_EVENT_NO_DIALTONE);
}

void Class1Modem::farEndHungUp() {
    resumeFlow();
    callEvent(AT_CALL_EVENT_HANGUP);
}

// S7 ran out before the far end answered: the modem puts the line down and reports NO CARRIER
// (T.31's own hang-up event says nothing while a dial is still unanswered).
void Class1Modem::giveUpUnanswered() {
    answerDeadline_.reset();
    board_.hangUp(*this);
    if (!t31_)
        return;
    at_set_at_rx_mode(&t31_->at_state, AT_MODE_ONHOOK_COMMAND);
    at_put_response_code(&t31_->at_state, AT_RESPONSE_CODE_NO_CARRIER);
}

void Class1Modem::transmit(std::span<int16_t> out) {
    if (!t31_) {
        std::fill(out.begin(), out.end(), 0);
        return;
    }
    int n = t31_tx(t31_, out.data(), static_cast<int>(out.size()));
    for (size_t i = n < 0 ? 0 : static_cast<size_t>(n); i < out.size(); ++i)
        out[i] = 0;
}

void Class1Modem::receive(std::span<const int16_t> in) {
    if (!t31_)
        return;
    // t31_rx takes a non-const buffer but does not write to it.
    t31_rx(t31_, const_cast<int16_t*>(in.data()), static_cast<int>(in.size()));
}

void Class1Modem::programLeft() {
    // Closing the port drops DTR: the call ends and the modem starts afresh for the next
    // program, as a modem with &D3 would.
    programPresent_ = false;
    answerDeadline_.reset();
    port_.discardOutput();
    board_.hangUp(*this);
    stopModem();
    startModem();
}

// T.31's interpreter takes "ATS7=30" but not S7 after other commands on one line
// ("AT&D2&K3S7=58"), which real modems take: the command lines are read here for S7 too,
// before T.31 acts on them (a dial on the same line then waits as long as the line says).
void Class1Modem::noteAnswerWait(const std::vector<uint8_t>& bytes) {
    at_state_t* at = &t31_->at_state;
    if (at->at_rx_mode != AT_MODE_ONHOOK_COMMAND && at->at_rx_mode != AT_MODE_OFFHOOK_COMMAND) {
        commandLine_.clear();
        return;
    }
    for (uint8_t byte : bytes) {
        if (byte != '\r') {
            if (commandLine_.size() < kMaxCommandLine)
                commandLine_ += static_cast<char>(std::toupper(byte));
            continue;
        }
        if (std::optional<int> s7 = answerWaitOf(commandLine_))
            at->p.s_regs[7] = static_cast<uint8_t>(*s7);
        commandLine_.clear();
    }
}

void Class1Modem::poll() {
    if (!t31_)
        return;
    if (answerDeadline_ && std::chrono::steady_clock::now() >= *answerDeadline_)
        giveUpUnanswered();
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
        noteAnswerWait(input_);
        t31_at_rx(t31_, reinterpret_cast<const char*>(input_.data()),
                  static_cast<int>(input_.size()));
    }
    if (programPresent_)
        port_.flush();
}

}  // namespace vline
