// A remote fax machine on the line: SpanDSP's T.30 terminal with its own audio modems. It
// answers and receives into a TIFF, answers and sends a TIFF, or calls a number and sends.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "endpoint.h"

struct fax_state_s;

namespace vline {

enum class MachineRole { receive, send, call };

struct MachineSettings {
    MachineRole role = MachineRole::receive;
    std::string number;  // where it answers (a calling machine may have one too)
    std::string file;    // TIFF received into or sent from
    std::string dial;    // the number a calling machine calls
    std::string ident = "VLINE";
    int modems = 0x07;      // T30_SUPPORT_V27TER | V29 | V17
    bool fine = true;       // fine resolution accepted (receive)
    int minScanLineMs = 0;  // minimum scan line time asked of a sender
    bool ecm = false;
    int answerAfterRings = 1;
    int callDelayMs = 1000;  // a calling machine dials this long after start
    std::string resultFile;  // the result line is appended here too
};

class FaxMachine : public Endpoint {
  public:
    FaxMachine(Switchboard& board, MachineSettings settings);
    ~FaxMachine() override;

    const std::string& number() const override { return settings_.number; }
    std::string label() const override;

    void ring(int ring) override;
    void callerId(const CallerInfo&) override {}
    void ringingStopped() override {}
    void answered() override;
    void connected() override;
    void busy() override;
    void noAnswer() override;
    void noDialTone() override;
    void farEndHungUp() override;
    void transmit(std::span<int16_t> out) override;
    void receive(std::span<const int16_t> in) override;
    void poll() override;
    bool finished() const override;
    bool roleIsCall() const { return settings_.role == MachineRole::call; }

    // SpanDSP callbacks: the end of the session, and of each page received.
    void sessionEnded(int completionCode);
    void pageEnded(int badRows) { badRows_ += badRows; }

  private:
    void startSession(bool calling);
    void endSession(const char* status);
    void report(const char* status, std::optional<int> completionCode);

    Switchboard& board_;
    MachineSettings settings_;
    fax_state_s* fax_ = nullptr;
    std::optional<int> completion_;
    long badRows_ = 0;  // over all pages of the call; SpanDSP counts only the last page
    bool dialled_ = false;
    bool done_ = false;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point callStart_;
};

}  // namespace vline
