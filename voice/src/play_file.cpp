// Spoken phrases: pieces dumped from PCM wave files, joined and converted for the modem.
#include <system_error>
#include <vector>

#include "pelmar/voice/adaptive_delta_codec.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/dle_shield.h"
#include "pelmar/voice/g711.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/stream_encoders.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/work_files.h"
#include "source_file.h"

namespace pelmar::voice {
namespace {

constexpr int kDumpDone = 1;
constexpr int kDumpNotPcm = 2;

std::vector<int16_t> scaled(const std::vector<uint8_t>& pcm, int gain) {
    std::vector<int16_t> samples;
    samples.reserve(pcm.size());
    for (uint8_t byte : pcm) {
        samples.push_back(applyGain(unsigned8ToSigned16(byte), gain));
    }
    return samples;
}

std::optional<std::vector<uint8_t>> convertPhrase(const std::vector<uint8_t>& pcm, int type,
                                                  int gain) {
    std::vector<uint8_t> out;
    switch (static_cast<StreamType>(type)) {
        case StreamType::Pcm8:
            for (uint8_t byte : pcm) {
                out.push_back(applyGain8(byte, gain));
            }
            return out;
        case StreamType::AdaptiveDelta3: {
            AdaptiveDeltaCodec codec(3);
            codec.encode(pcm, gain, out);
            return out;
        }
        case StreamType::ALaw:
        case StreamType::MuLaw:
            for (int16_t sample : scaled(pcm, gain)) {
                out.push_back(type == kTagALaw ? linearToALaw(sample) : linearToMuLaw(sample));
            }
            return out;
        case StreamType::G721:
            return encodeG721Stream(scaled(pcm, gain));
        case StreamType::StepTable4:
            return encodeStepTableStream(scaled(pcm, gain));
        case StreamType::ImaAdpcm:
            return encodeImaPlayBlock(scaled(pcm, gain));
        default:
            return std::nullopt;
    }
}

}  // namespace

int MakeDump(const path& source, const path& target) {
    SourceFile file = loadSource(source, {kTagPcm});
    if (file.result == kFormatRejected) {
        return kDumpNotPcm;
    }
    if (file.result != kDone) {
        return 0;
    }
    return writeVoiceFile(target, {}, file.info.data) ? kDumpDone : 0;
}

int MakePlayFile(const path& dataFolder, int first, int last, int streamType, int gain) {
    std::vector<uint8_t> joined;
    bool found = false;
    for (long long number = first; number <= last; ++number) {
        auto piece = phrasePiecePath(dataFolder, number);
        std::error_code error;
        if (!std::filesystem::is_regular_file(piece, error)) {
            continue;
        }
        auto bytes = readVoiceFile(piece);
        if (!bytes || joined.size() + bytes->size() > kMaxVoiceFileBytes) {
            return 0;
        }
        joined.insert(joined.end(), bytes->begin(), bytes->end());
        found = true;
    }
    if (!found) {
        return 0;
    }
    auto stream = convertPhrase(joined, streamType, gain);
    if (!stream) {
        return 0;
    }
    return writeVoiceFile(playFilePath(dataFolder), {}, shieldDle(*stream)) ? 1 : 0;
}

}  // namespace pelmar::voice
