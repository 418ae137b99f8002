// How a voice modem introduces itself: its answers to ATI0-7 and #MFR?, which voice command
// set it takes, and the compressions and line codes it lists.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "voice_codec.h"

namespace vline {

enum class VoiceCommandSet { plusV, hash };

struct VoiceCompression {
    int method = 0;           // the number a program gives to +VSM / #VSM
    std::string description;  // as listed ("8-BIT ALAW")
    int bits = 8;
    VoiceCodec codec = VoiceCodec::linear8;
};

struct VoicePreset {
    std::string name;
    VoiceCommandSet commandSet = VoiceCommandSet::plusV;
    std::array<std::string, 8> info;  // ATI0 .. ATI7
    std::string maker;                // #MFR?
    std::vector<VoiceCompression> compressions;
    std::string lineCodes;  // +VLS=? / #VLS=?
    // #VBS=4 and #VBS=8: the codecs of the "#" set's bit-size command.
    VoiceCodec bits4 = VoiceCodec::ima;
    VoiceCodec bits8 = VoiceCodec::linear8;
};

// "plusv" (the compressions found by +VSM=?), "plusv-pcm" (fixed 8-bit PCM), "hash-ima" (the
// "#" set with IMA blocks), "hash" (the "#" set found by #VSM=?). Nothing for another name.
std::optional<VoicePreset> voicePreset(const std::string& name);
const std::vector<std::string>& voicePresetNames();

// The compression a +VSM/#VSM method number selects, if the preset lists it.
const VoiceCompression* compressionByMethod(const VoicePreset& preset, int method);

}  // namespace vline
