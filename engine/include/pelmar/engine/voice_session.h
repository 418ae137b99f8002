// Voice on the modem for one engine session: voice mode and its compression, playing a sound
// file into the line, recording the caller with every key and tone, beeps, handing the call to
// fax in either direction, the caller's number and the speakerphone. Everything runs on the
// engine thread; the engine's Stop ends any wait.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pelmar/engine/engine.h"
#include "pelmar/engine/voice_tables.h"
#include "pelmar/platform/date_text.h"

namespace pelmar {
class Settings;
}

namespace pelmar::engine {

struct VoiceSettings {
    std::filesystem::path dataFolder;  // holds "TFD" and "InBox"
    int recordLimitSeconds = 0;        // "VRecTime"; 0: the longest recording
    int outWaveFormat = 17;            // "OutWavFormat"; anything but 1, 6, 7, 49 counts as 17
    int soundVolume = 12;              // "SoundVol": the gain of played files (12 unchanged)
    int speakerGain = 128;             // "SPVolume"
    int microphoneGain = 128;          // "SMVolume"
    bool callerId = true;              // "CallerID"
    int numDigits = 6;                 // "NumDigits"
    int numberRequestDelayMs = 550;    // "CIDRqDelay"
    int numberRequestLevel = 32;       // "TV"; 1-31 is a level, anything else the default
    DateOrder dateOrder = DateOrder::DayFirst;
};

VoiceSettings readVoiceSettings(const Settings& settings);

// The longest recording, also when no limit is set (the options allow up to 600 s).
inline constexpr int kLongestRecordingSeconds = 600;

// PlayWave's results.
enum PlayResult : int { kPlayCancelled = 0, kPlayFailed = 1, kPlayed = 2 };
// RecordMessage's results.
enum RecordOutcome : int { kRecordFailed = 0, kRecordGoesToFax = 1, kRecordDone = 2 };

// Why a play or recording ended.
enum class VoiceStop {
    none,
    endOfData,   // the modem ended its data
    faxTone,     // a fax calling tone
    busy,        // busy tone: the caller hung up
    quiet,       // silence
    dialTone,    // dial tone: the caller hung up
    timeLimit,   // the recording limit
    stopped,     // the user's Stop
    key,         // a key ended the play (key collection on)
    portFailed,  // the modem's port failed
    noData,      // the modem sent nothing for too long
};
std::string_view voiceStopName(VoiceStop stop);

class VoiceSession {
  public:
    VoiceSession(Engine& engine, EngineHost& host, VoiceSettings settings);

    // Installs initVoice as the engine's voice initialiser.
    void install();

    // Voice mode: the port speed for voice, the voice class commands, caller ID. False when
    // the modem refused voice (the session then goes on as fax, or fails for a voice session).
    bool initVoice();
    // Asks the modem for its compressions, within the information reply limit.
    bool detectVoiceCompression();
    bool chooseCompression();
    // Sets the chosen compression once per session; on a refusal forgets the family for this
    // session, detects and chooses again, and tries once more.
    bool setCompression();

    int playWave(const std::filesystem::path& file, bool setOnly = false, int volume = 0);
    bool startVoiceReceive(bool setOnly = false);
    // Records after startVoiceReceive until a stop reason, the limit (seconds; 0 the normal
    // recording) or Stop; stores and journals the message.
    int recordMessage(int limitSeconds = 0);
    void stopVoice();
    void beep(bool longBeep);
    bool switchToFaxAnswer();
    bool switchToFaxOriginate(bool tone = true);
    // Voice calls of their own: dials in voice mode until the callee answers (VCON), or waits
    // for `rings` rings and takes the call off hook in voice mode.
    bool dialVoice(const std::string& number, bool tone = true);
    bool answerVoice(int rings);
    // The caller's number asked of the exchange (Russian mode; in English mode the modem's
    // caller ID gives it): a 500 Hz request, the answer decoded into the number field, or
    // "X" for each digit and the trace line. Mode 5 (the console's key) then sends a signal
    // every 5 s while setNumberRequest stays on, until a line tone or Stop, and ends the
    // session silently. False when no number was decoded.
    bool requestCallerId(int mode = 0);
    // The console's key: may be turned off from another thread.
    void setNumberRequest(bool on) { numberRequest_ = on; }
    // Puts the line on the speakerphone (the modem's line code) and sets the gains.
    bool startSpeakerphone();
    // Sends the gain commands alone (a volume changed during a call).
    void setSpeakerphoneGains(int speakerGain, int microphoneGain);

    const std::optional<Compression>& compression() const { return chosen_; }
    const FoundCompressions& found() const { return found_; }
    int family() const { return family_; }
    int voiceSpeed() const { return voiceSpeed_; }
    VoiceStop lastStop() const { return lastStop_; }
    const std::string& keys() const { return keys_; }
    // The last message stored ("InBox/..."); empty when none was.
    const std::filesystem::path& lastRecording() const { return lastRecording_; }
    int underruns() const { return underruns_; }
    bool playing() const { return playing_; }
    bool recording() const { return recording_; }
    void setRecordingByHand(bool byHand) { byHand_ = byHand; }
    void clearRecording() { recording_ = false; }
    void setKeyCollection(bool on) { engine_.state().dtmfCollection = on; }

  private:
    bool hashSet() const { return engine_.state().profile.hashCommandSet; }
    ReplyLimit wait(int milliseconds) const;
    bool command(const std::string& text, int milliseconds);
    void traceEvent(std::string_view text);
    void showStatus(StatusText text, StatusColour colour, std::string_view suffix = {});
    bool convertForModem(const std::filesystem::path& file, int volume);
    // Streams a prepared file ("~wav.bin", the number request) at the line's pace.
    bool sendVoiceFile(const std::filesystem::path& file, bool indicator);
    // Records until the limit (0: a message, with its stop reasons) or a stop.
    int record(std::chrono::milliseconds limit);
    // Listens for the exchange's answer until `until` and decodes the caller's number from it.
    int listenForNumber(std::chrono::steady_clock::time_point until, std::string& number);
    bool sendNumberRequest(const std::filesystem::path& signal);
    void repeatNumberRequest(const std::filesystem::path& signal);
    void noteEvent(char event, bool& endPlay);
    bool awaitResult(std::string leftover, int milliseconds);
    // Ends the voice data (unless the modem ended it): what arrives up to DLE ETX goes to
    // `feed`, which sets `ended` there and keeps what follows in `after`; then the result.
    void finishVoiceData(bool& ended, std::string& after,
                         const std::function<bool(std::string_view)>& feed);
    void restorePort();
    bool switchToFax(const std::string& connectCommand);

    Engine& engine_;
    EngineHost& host_;
    VoiceSettings settings_;
    int family_ = 0;
    int voiceSpeed_ = 0;
    FoundCompressions found_;
    bool listed_ = false;
    std::optional<Compression> chosen_;
    bool compressionSet_ = false;
    bool playing_ = false;
    bool recording_ = false;
    bool byHand_ = false;
    bool speakerphoneCall_ = false;
    VoiceStop lastStop_ = VoiceStop::none;
    std::string keys_;
    std::filesystem::path lastRecording_;
    int underruns_ = 0;
    std::string afterConnect_;  // voice data that came with the receive command's CONNECT
    std::atomic<bool> numberRequest_ = false;
};

}  // namespace pelmar::engine
