// A Class 1 fax modem on a pty: SpanDSP's T.31 modem with its AT interpreter, wired to the
// exchange for dialling, ringing and hanging up, with XON/XOFF flow control toward the program.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "endpoint.h"
#include "pty_port.h"

struct t31_state_s;

namespace vline {

// The value of register S7 that an AT command line sets ("ATS7=30", "AT&D2&K3S7=58"), if any;
// `line` is upper case, without its CR.
std::optional<int> answerWaitOf(std::string_view line);

class Class1Modem : public Endpoint {
  public:
    Class1Modem(Switchboard& board, std::string linkPath, std::string number);
    ~Class1Modem() override;

    bool ok() const { return port_.ok() && t31_ != nullptr; }
    const std::string& error() const { return port_.error(); }

    const std::string& number() const override { return number_; }
    std::string label() const override { return "modem " + number_; }

    void ring(int ring) override;
    void callerId(const CallerInfo& info) override;
    void ringingStopped() override;
    void answered() override;
    void connected() override;
    void busy() override;
    void noAnswer() override;
    void noDialTone() override;
    void farEndHungUp() override;
    void transmit(std::span<int16_t> out) override;
    void receive(std::span<const int16_t> in) override;
    void poll() override;

    bool programPresent() const { return programPresent_; }
    int portFd() const { return port_.fd(); }
    // True while the program may send: input is read only then.
    bool readingInput() const { return programPresent_ && !holding_; }

    // SpanDSP callbacks.
    int control(int op, const char* num);
    void toProgram(const uint8_t* bytes, size_t len);

  private:
    void startModem();
    void stopModem();
    void resumeFlow();
    void programLeft();
    void giveUpUnanswered();
    void callEvent(int event);
    void noteAnswerWait(const std::vector<uint8_t>& bytes);

    Switchboard& board_;
    std::string number_;
    PtyPort port_;
    t31_state_s* t31_ = nullptr;
    bool programPresent_ = false;
    bool holding_ = false;  // XOFF sent: T.31's transmit buffer is above its mark
    std::vector<uint8_t> input_;
    // Set by a dial from register S7 (seconds, 0 none): a call not answered by then is given
    // up with NO CARRIER, as a real modem does.
    std::optional<std::chrono::steady_clock::time_point> answerDeadline_;
    static constexpr size_t kMaxCommandLine = 256;
    std::string commandLine_;  // the command line being typed, for S7
};

}  // namespace vline
