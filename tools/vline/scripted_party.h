// A scripted party on the line: a person or machine that calls or answers, then follows a
// script (waits for the answer, a tone or silence; plays WAVs, DTMF keys, the fax calling
// tone; sends or takes a fax with SpanDSP's T.30 terminal; hangs up). It records what it
// hears and writes one result line.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "endpoint.h"

struct dtmf_rx_state_s;
struct dtmf_tx_state_s;
struct modem_connect_tones_tx_state_s;
struct fax_state_s;

namespace vline {

struct PartyStep {
    enum class Kind {
        waitAnswer,
        waitTone,
        waitSilence,
        pause,
        play,
        dtmf,
        silence,
        cng,
        faxSend,
        faxReceive,
        hangup
    };
    Kind kind = Kind::pause;
    int hz = 0;
    int ms = 0;
    std::string file;
    std::string keys;
    int onMs = 50, offMs = 50, levelDbm0 = -10;
    std::vector<int16_t> samples;  // play: the file's sound
    std::string text;              // as written, for the result line
};

struct PartySettings {
    std::string number;  // where it answers; a calling party may have one too
    std::string dial;    // the number it calls (empty: it answers)
    int delayMs = 1000;  // before dialling
    int rings = 1;       // rings before answering
    std::string heardFile;
    std::string resultFile;
    std::vector<PartyStep> script;
    // What the exchange shows of this caller: "P" (withheld), "O" (unavailable) or a number,
    // and a name (may hold control bytes, to test the called side's handling).
    std::optional<std::string> callerNumber;
    std::string callerName;
};

// Parses "wait-answer;dtmf 123:50:50:-10;play a.wav;hangup"; WAV files are read here. Nothing,
// with the failing step named in *error, when a step is wrong.
std::optional<std::vector<PartyStep>> parsePartyScript(const std::string& text, std::string* error);

class ScriptedParty : public Endpoint {
  public:
    ScriptedParty(Switchboard& board, PartySettings settings);
    ~ScriptedParty() override;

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
    bool finished() const override { return isCaller() && (done_ || scriptDone()); }
    CallerInfo presentedIdentity() const override;

    bool isCaller() const { return !settings_.dial.empty(); }
    // The line ends (time-out or stop): the result line says how far the script got.
    void lineEnds();

    // SpanDSP callbacks.
    void onKeys(const char* keys, int len);
    void onFaxEnd(int completion);

  private:
    struct ToneWatch {
        int hz;
        long startMs = -1;
    };
    bool scriptDone() const { return step_ >= settings_.script.size(); }
    void startCall();
    void startStep();
    void nextStep();
    void finish(const std::string& status, const std::string& hungUpBy);
    long callMs() const;
    void watchTones(std::span<const int16_t> in);

    Switchboard& board_;
    PartySettings settings_;
    bool dialled_ = false, inCall_ = false, done_ = false, resultWritten_ = false;
    size_t step_ = 0;
    long stepStartMs_ = 0;
    size_t playAt_ = 0;
    bool keysSent_ = false;
    long quietMs_ = 0, toneMs_ = 0;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    long blocks_ = 0;  // blocks since the call began
    std::vector<int16_t> heard_;
    std::string keysHeard_;
    std::string keyTimes_;  // ms into the call, one per key
    std::vector<std::string> tonesHeard_;
    std::vector<ToneWatch> watches_;
    dtmf_rx_state_s* dtmfRx_ = nullptr;
    dtmf_tx_state_s* dtmfTx_ = nullptr;
    modem_connect_tones_tx_state_s* cngTx_ = nullptr;
    fax_state_s* fax_ = nullptr;
    std::optional<int> faxCompletion_;
    std::string faxOutcome_ = "-";
};

}  // namespace vline
