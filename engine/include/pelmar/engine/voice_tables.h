// What the engine knows of each modem family's voice mode, and the pure rules of voice
// control: reading a modem's compression list, choosing a compression, and the commands for
// compression, beeps and speakerphone gains per command set and family.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/engine/modem_profile.h"

namespace pelmar::engine {

// One family's voice facts. An empty compression means the modem is asked for its list.
struct VoiceFamily {
    int family;
    int speedSearchStart;  // the first port speed tried; then down in steps of 2400
    int sampleRate;
    std::string_view compression;  // the fixed compression setting, or empty
    int streamType;                // the fixed sample format, or 0
    std::string_view name;         // for the trace and `pmfax info`
};

// The row of a family; unknown families get the row of family 0.
const VoiceFamily& voiceFamily(int family);

inline constexpr int kVoiceSpeedStep = 2400;
// Below this the search gives up and keeps the port's speed: no voice stream fits.
inline constexpr int kVoiceSpeedFloor = 19200;

// The speed search: from the family's start down by 2400 until the port, set to a speed,
// reads back at least that speed. `setAndReadBack` sets the speed and returns what the port
// reads back (0 when it refused). Nothing when no speed down to the floor was taken.
std::optional<int> searchVoiceSpeed(int family, const std::function<int(int)>& setAndReadBack);

// The kinds of compression a modem lists, in the order recordings prefer them.
enum class CompressionKind { ima, aLaw, muLaw, linear, adpcm };
inline constexpr int kCompressionKinds = 5;

// A compression: the setting sent to the modem ("129,8000") and the stream type of its data.
struct Compression {
    std::string setting;
    int streamType = 0;
    friend bool operator==(const Compression&, const Compression&) = default;
};

// The settings found in a "+VSM=?"/"#VSM=?" reply, one per kind (empty: not offered).
struct FoundCompressions {
    std::array<std::string, kCompressionKinds> settings;
    bool any() const;
    const std::string& of(CompressionKind kind) const {
        return settings[static_cast<size_t>(kind)];
    }
};

// Reads the list: up to 7 lines after the first line break, trimmed and lower-cased; for each
// kind the first line naming it (with "8000", except IMA ADPCM) gives the text before its first
// comma + ",8000"; the IMA line is cut at its first comma or blank.
FoundCompressions parseCompressionList(std::string_view reply);

// The stream type of a kind on a family (IMA is 3 on family 5; ADPCM is 9 on family 6).
int streamTypeOf(CompressionKind kind, int family);

// The compression to record and play with: the family's fixed one, else the first found in
// the order IMA ADPCM, A-law, µ-law, linear PCM, ADPCM; family 6 falls back to "4,9600".
std::optional<Compression> chooseCompression(int family, const FoundCompressions& found);

// The commands that set a compression ("AT#VBS=4", "AT#VSM=130,8000", "AT+VSM=...").
std::string compressionCommand(bool hashSet, int family, const std::string& setting);

// A 700 Hz beep: long or short, in the set's units.
std::string beepCommand(bool hashSet, bool longBeep);

// The speakerphone's gain commands per family and set (speaker and microphone gain 0..255).
std::vector<std::string> speakerphoneGainCommands(const ModemProfile& profile, int speakerGain,
                                                  int microphoneGain);

// Bytes a second of a stream type at a sample rate (DLE doubling aside).
int streamBytesPerSecond(int streamType, int sampleRate);

}  // namespace pelmar::engine
