/*
 * Builds the four named voice-modem presets and finds a preset by name or a compression by its
 * method number. Each preset is built fresh on every call and returned by value. "plusv-pcm"
 * starts as a copy of "plusv", and "hash" starts as a copy of "hash-ima"; each then overrides a
 * few fields. compressionByMethod returns a pointer into the given preset's list, so the pointer
 * is only usable while that preset lives and its list is unchanged.
 */
#include "voice_presets.h"

namespace vline {

namespace {

// A new vector is made on each call, so "plusv" and "hash" each hold their own copy of the same
// six entries.
std::vector<VoiceCompression> fullList() {
    return {{0, "SIGNED PCM", 8, VoiceCodec::linear8},  // listed without "linear": not taken
            {1, "8-BIT LINEAR", 8, VoiceCodec::linear8}, {129, "IMA ADPCM", 4, VoiceCodec::ima},
            {130, "8-BIT ALAW", 8, VoiceCodec::alaw},    {131, "8-BIT ULAW", 8, VoiceCodec::ulaw},
            {140, "G.726 ADPCM", 4, VoiceCodec::adpcm}};
}

VoicePreset plusV() {
    VoicePreset p;
    p.name = "plusv";
    p.commandSet = VoiceCommandSet::plusV;
    p.info = {"VLINE V.253",    "0000", "VLINE", "VLINE 56K DATA/FAX/VOICE MODEM",
              "Data Fax Voice", "0",    "VLINE", "VLINE"};
    p.maker = "VLINE";
    p.compressions = fullList();
    p.lineCodes = "0,1,4,5";
    return p;
}

VoicePreset plusVPcm() {
    // Keeps the command set, maker and other ATI answers of "plusv", but lists only the 8-bit
    // linear method and other line codes.
    VoicePreset p = plusV();
    p.name = "plusv-pcm";
    // "lt " in the product name marks the family with a fixed 8-bit PCM setting.
    p.info[3] = "LT V.90 VLINE Voice";
    p.compressions = {{1, "8-BIT LINEAR", 8, VoiceCodec::linear8}};
    p.lineCodes = "0,1,5,7";
    return p;
}

VoicePreset hashIma() {
    VoicePreset p;
    p.name = "hash-ima";
    p.commandSet = VoiceCommandSet::hash;
    p.info = {"VLINE", "0000", "OK", "VLINE VOICE MODEM", "VOICE", "0", "VLINE", "VLINE"};
    p.maker = "PCTEL";
    // Here IMA is method 4, not 129 as in the full list, so what a method number means depends on
    // the preset.
    p.compressions = {{4, "IMA ADPCM", 4, VoiceCodec::ima},
                      {1, "8-BIT LINEAR", 8, VoiceCodec::linear8}};
    p.lineCodes = "0,1,2,3,4,5,6";
    return p;
}

VoicePreset hash() {
    // Keeps the "#" command set and ATI answers of "hash-ima", but changes the maker, takes the
    // full list and adds line code 13.
    VoicePreset p = hashIma();
    p.name = "hash";
    p.maker = "VLINE";
    p.compressions = fullList();
    p.lineCodes = "0,1,2,3,4,5,6,13";
    return p;
}

}  // namespace

const std::vector<std::string>& voicePresetNames() {
    static const std::vector<std::string> names = {"plusv", "plusv-pcm", "hash-ima", "hash"};
    return names;
}

// The match is exact and case-sensitive, and any other name gives nullopt.
std::optional<VoicePreset> voicePreset(const std::string& name) {
    if (name == "plusv")
        return plusV();
    if (name == "plusv-pcm")
        return plusVPcm();
    if (name == "hash-ima")
        return hashIma();
    if (name == "hash")
        return hash();
    return std::nullopt;
}

// The first match wins: method 4 gives IMA ADPCM in "hash-ima" but nullptr in "plusv".
const VoiceCompression* compressionByMethod(const VoicePreset& preset, int method) {
    for (const VoiceCompression& c : preset.compressions)
        if (c.method == method)
            return &c;
    return nullptr;
}

}  // namespace vline
