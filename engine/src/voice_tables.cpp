// The family rows of voice mode and the pure rules over a modem's voice replies.
#include "pelmar/engine/voice_tables.h"

#include <algorithm>
#include <cmath>

namespace pelmar::engine {
namespace {

// Families 2, 3, 5 and 6 sit behind ports that do not go past 38400 in voice mode.
constexpr std::array<VoiceFamily, 8> kFamilies = {{
    {0, 72000, 8000, "", 0, "found by the compression list"},
    {1, 72000, 7200, "PCM,7200", 1, "8-bit PCM at 7200"},
    {2, 38400, 8000, "130,8000", 17, "IMA ADPCM (130)"},
    {3, 38400, 8000, "1", 17, "IMA ADPCM blocks"},
    {4, 72000, 8000, "", 0, "found by the compression list"},
    {5, 38400, 9600, "3", 3, "3-bit adaptive delta at 9600"},
    {6, 38400, 9600, "4,9600", 9, "4-bit ADPCM at 9600"},
    {7, 72000, 8000, "1,8000", 1, "8-bit PCM"},
}};

// Drops spaces, tabs and carriage returns at both ends and lowers the rest; a line made only of
// those comes back empty, and the list parser skips it.
std::string trimmedLower(std::string_view line) {
    size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    size_t end = line.find_last_not_of(" \t\r");
    return lowerCase(line.substr(begin, end - begin + 1));
}

bool has(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

// A family outside 0..7 gets row 0, whose empty compression leaves the choice to the modem's
// compression list.
const VoiceFamily& voiceFamily(int family) {
    return family >= 0 && family < static_cast<int>(kFamilies.size())
               ? kFamilies[static_cast<size_t>(family)]
               : kFamilies[0];
}

// Steps down from the family's starting speed by kVoiceSpeedStep and takes the first speed the
// callback reads back at least as high as was set. A speed that reads back lower is passed over;
// nullopt when none down to kVoiceSpeedFloor holds.
std::optional<int> searchVoiceSpeed(int family, const std::function<int(int)>& setAndReadBack) {
    for (int speed = voiceFamily(family).speedSearchStart; speed >= kVoiceSpeedFloor;
         speed -= kVoiceSpeedStep)
        if (setAndReadBack(speed) >= speed)
            return speed;
    return std::nullopt;
}

// True once the parser has filled a slot, since every slot starts empty.
bool FoundCompressions::any() const {
    return std::any_of(settings.begin(), settings.end(),
                       [](const std::string& s) { return !s.empty(); });
}

FoundCompressions parseCompressionList(std::string_view reply) {
    FoundCompressions found;
    size_t start = reply.find('\n');
    if (start == std::string_view::npos)
        return found;
    // The reply opens with its own line break (after the echoed command); the list follows.
    std::string_view rest = reply.substr(start + 1);
    constexpr int kListedLines = 7;
    // Seven lines at most are read after the first line break, empty and "ok" lines counted among
    // them, so a longer list is cut off.
    for (int n = 0; n < kListedLines && !rest.empty(); ++n) {
        size_t end = rest.find('\n');
        std::string line = trimmedLower(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line == "ok")
            continue;
        // Only the first line of each kind fills its slot: the text before the cut plus ",8000",
        // e.g. "130 ima adpcm" is cut at the space at 3, giving "130,8000"; with no cut found the
        // whole line is kept.
        auto take = [&](CompressionKind kind, size_t cut) {
            std::string& slot = found.settings[static_cast<size_t>(kind)];
            if (slot.empty())
                slot = line.substr(0, cut) + ",8000";
        };
        bool rate = has(line, "8000");
        size_t comma = line.find(',');
        // IMA goes first because its lines also contain "adpcm", and it alone is taken without
        // "8000" in the line; the other kinds must name that rate and are cut at their first
        // comma.
        if (has(line, "ima") && has(line, "adpcm")) {
            take(CompressionKind::ima, std::min(comma, line.find(' ')));
        } else if (rate && has(line, "adpcm")) {
            take(CompressionKind::adpcm, comma);
        } else if (rate && (has(line, "alaw") || has(line, "a-law"))) {
            take(CompressionKind::aLaw, comma);
        } else if (rate && (has(line, "ulaw") || has(line, "u-law"))) {
            take(CompressionKind::muLaw, comma);
        } else if (rate && (has(line, "8-bit linear") || has(line, "unsigned pcm"))) {
            take(CompressionKind::linear, comma);
        }
    }
    return found;
}

// Families 5 and 6 have their own types for IMA (3) and ADPCM (9); 0 comes back only for a value
// outside the enumeration.
int streamTypeOf(CompressionKind kind, int family) {
    switch (kind) {
        case CompressionKind::ima:
            return family == 5 ? 3 : 17;
        case CompressionKind::aLaw:
            return 6;
        case CompressionKind::muLaw:
            return 7;
        case CompressionKind::linear:
            return 1;
        case CompressionKind::adpcm:
            return family == 6 ? 9 : 8;
    }
    return 0;
}

// A family row with its own compression string wins over the list; otherwise kinds are tried in
// declared order, so an earlier kind is preferred when the modem lists several.
std::optional<Compression> chooseCompression(int family, const FoundCompressions& found) {
    const VoiceFamily& row = voiceFamily(family);
    if (!row.compression.empty())
        return Compression{std::string(row.compression), row.streamType};
    for (int k = 0; k < kCompressionKinds; ++k) {
        auto kind = static_cast<CompressionKind>(k);
        if (!found.of(kind).empty())
            return Compression{found.of(kind), streamTypeOf(kind, family)};
    }
    if (family == 6)
        return Compression{"4,9600", 9};
    return std::nullopt;
}

// The "+V" set always sends the setting; on the "#" set, families 3 and 1 get a fixed AT#VBS value
// in its place.
std::string compressionCommand(bool hashSet, int family, const std::string& setting) {
    if (!hashSet)
        return "AT+VSM=" + setting;
    if (family == 3)
        return "AT#VBS=4";
    if (family == 1)
        return "AT#VBS=8";
    return "AT#VSM=" + setting;
}

std::string beepCommand(bool hashSet, bool longBeep) {
    // The "#" set counts durations in 100 ms, the "+V" set in 10 ms.
    if (hashSet)
        return longBeep ? "AT#VTS=[700,700,10]" : "AT#VTS=[700,700 ,3]";
    return longBeep ? "AT+VTS=[700,700,30]" : "AT+VTS=[700,700,10]";
}

std::vector<std::string> speakerphoneGainCommands(const ModemProfile& p, int speakerGain,
                                                  int microphoneGain) {
    // Gains are clamped to 0..255 first; the "#SPK" form rescales them, so speaker 255 gives
    // lround(15.0) = 15 and microphone 200 gives lround(3.125) = 3. A "#" modem of family 0, 5 or
    // 6 gets no commands.
    speakerGain = std::clamp(speakerGain, 0, 255);
    microphoneGain = std::clamp(microphoneGain, 0, 255);
    std::string sp = std::to_string(speakerGain), sm = std::to_string(microphoneGain);
    if (p.family == 2)
        return {"AT#VGT=" + sm, "AT#VGR=" + sp};
    if (p.family == 7)
        return {"AT+VSP=1", "AT+VDX=1", "AT+VGM=" + sm, "AT+VGS=" + sp};
    if ((p.family == 1 || p.family == 3) && p.hashCommandSet)
        return {"AT#SPK=1," + std::to_string(std::lround(speakerGain / 17.0)) + "," +
                std::to_string(std::lround(microphoneGain / 64.0))};
    if (!p.hashCommandSet || p.family == 4)
        return {"AT+VGR=" + sp, "AT+VGT=" + sm};
    return {};
}

// Bytes per second from bits per sample: the 8-bit types one byte, type 3 three bits, type 2 two,
// all others four; e.g. type 3 at 9600 gives 3600, type 17 at 8000 gives 4000.
int streamBytesPerSecond(int streamType, int sampleRate) {
    switch (streamType) {
        case 1:
        case 6:
        case 7:
            return sampleRate;
        case 3:
            return sampleRate * 3 / 8;
        case 2:
            return sampleRate / 4;
        default:  // the four-bit codecs
            return sampleRate / 2;
    }
}

}  // namespace pelmar::engine
