// A data/fax/voice modem on a pty: its own command-state interpreter for both voice command
// sets ("+V" and "#"), voice play and record with DLE shielding and in-band events, and
// SpanDSP's T.31 modem for Class 1 fax, which can take over a voice call.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_tones.h"
#include "endpoint.h"
#include "pty_port.h"
#include "voice_at_commands.h"
#include "voice_codec.h"
#include "voice_events.h"
#include "voice_presets.h"

struct t31_state_s;

namespace vline {

struct VoiceModemSettings {
    std::string linkPath;
    std::string number;
    VoicePreset preset;
    size_t bufferBytes = 2048;  // the play buffer, as a real modem's
    bool vconAtDial = false;    // VCON as soon as a voice dial starts
    ToneCountry tones = ToneCountry::ru;
    // The speakerphone (line codes 4, 6, 7, 13): what its microphone says to the line (once,
    // then silence) and where its speaker's sound is written when the modem goes.
    std::vector<int16_t> microphone;
    std::string speakerPath;
};

class VoiceModem : public Endpoint {
  public:
    VoiceModem(Switchboard& board, VoiceModemSettings settings);
    ~VoiceModem() override;

    bool ok() const { return port_.ok() && t31_ != nullptr; }
    const std::string& error() const { return port_.error(); }

    const std::string& number() const override { return settings_.number; }
    std::string label() const override { return "voice modem " + settings_.number; }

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
    // Once a block after the exchange's: a modem not on a call still plays (to nowhere) and
    // records (silence), as a real one does with its line idle.
    void blockDone();
    bool hearsCallProgress() const override { return offHook_ && !faxActive_; }

    bool programPresent() const { return programPresent_; }
    int portFd() const { return port_.fd(); }
    // Input is read while there is room for it: in fax while T.31 has not held the program
    // off, in voice while the play buffer has room (the program should have stopped at XOFF).
    bool readingInput() const {
        return programPresent_ && !holdingFax_ &&
               !(mode_ == Mode::transmit && playBuffer_.size() >= settings_.bufferBytes);
    }

    // SpanDSP's T.31 callbacks.
    int faxControl(int op, const char* num);
    void faxOutput(const uint8_t* bytes, size_t len);

  private:
    enum class Mode { command, transmit, receive };
    enum class Dial { none, voice };

    void takeInput(const uint8_t* bytes, size_t len);
    void commandByte(uint8_t byte);
    void runLine(const std::string& line);
    // One command; false for ERROR. *deferred when the command gives its own result later.
    bool runCommand(const AtCommand& cmd, bool& deferred);
    bool runBasic(const AtCommand& cmd, bool& deferred);
    bool runExtended(const AtCommand& cmd, bool& deferred);
    bool selectLine(int code);
    bool selectCompression(const std::string& value);
    bool playTones(const std::string& value, int unitMs);
    bool startData(Mode mode);
    bool answerCall(bool& deferred);
    bool dialVoice(const std::string& digits, bool& deferred);
    void handToFax(const std::string& line);

    void transmitByte(uint8_t byte);
    void receiveByte(uint8_t byte, const uint8_t* rest, size_t restLen);
    void endTransmit(bool aborted);
    void startPlaying();
    void endReceive();
    void sendEvent(char code);
    void sendShielded(const std::vector<uint8_t>& bytes);

    void reply(const std::string& word);
    void info(const std::string& text);
    void infoLines(const std::vector<std::string>& lines);
    void out(const std::string& text);
    void hangUpLine();
    bool onSpeakerphone() const;
    void programLeft();
    void resetState();
    void startFax();
    void stopFax();

    Switchboard& board_;
    VoiceModemSettings settings_;
    PtyPort port_;
    bool programPresent_ = false;
    std::vector<uint8_t> input_;
    bool hadAudio_ = false;  // the exchange carried this block's audio

    // Command state.
    std::string line_;
    bool echo_ = true, verbose_ = true, quiet_ = false;
    int fclass_ = 0;
    std::array<int, 256> sregs_{};
    bool callerIdOn_ = false;
    int lineCode_ = 0;
    const VoiceCompression* compression_ = nullptr;
    VoiceCodec codec_ = VoiceCodec::linear8;
    int silenceIntervalMs_ = 5000;
    std::string pendingCommands_;  // typed while a tone plays

    // The call.
    bool offHook_ = false;
    bool ringing_ = false;
    bool inCall_ = false;
    Dial dial_ = Dial::none;
    bool answerPending_ = false;  // ATA typed: VCON when the call is through

    // Voice data.
    Mode mode_ = Mode::command;
    bool dle_ = false;
    std::deque<uint8_t> playBuffer_;
    std::vector<int16_t> playSamples_;
    std::unique_ptr<VoiceDecoder> decoder_;
    std::unique_ptr<VoiceEncoder> encoder_;
    bool playStarted_ = false, playEnding_ = false, dry_ = false, xoff_ = false;
    std::chrono::steady_clock::time_point connectedAt_;  // the data mode's CONNECT
    long underruns_ = 0, overruns_ = 0;
    bool overrunning_ = false;
    std::vector<int16_t> toneSamples_;  // +VTS tones still to play
    bool toneReplyDue_ = false;
    std::unique_ptr<VoiceEventDetector> events_;
    size_t microphoneAt_ = 0;
    std::vector<int16_t> speakerHeard_;

    // Fax.
    t31_state_s* t31_ = nullptr;
    bool faxActive_ = false;  // T.31 holds the port and the line
    bool holdingFax_ = false;
    bool faxQuiet_ = false;  // settings typed into T.31 at the hand-over: no echo
    int faxCallEvent_ = -1;  // a call event for T.31, given at the next block
};

}  // namespace vline
