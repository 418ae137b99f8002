// Wave files to modem streams and headerless streams back to wave files.
#include <vector>

#include "pelmar/voice/adaptive_delta_codec.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/g721_codec.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/step_table_codec.h"
#include "pelmar/voice/stream_encoders.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"
#include "source_file.h"

namespace pelmar::voice {
namespace {

// Each data byte is decoded with its tag's 8-bit format and then scaled. This gives one sample per
// byte, which holds because loadSource only accepts 8-bit layouts for these tags.
std::vector<int16_t> scaledSamples(const SourceFile& file, int gain) {
    std::vector<int16_t> samples;
    samples.reserve(file.info.data.size());
    for (uint8_t byte : file.info.data) {
        samples.push_back(applyGain(decodeByteSample(file.info.formatTag, byte), gain));
    }
    return samples;
}

}  // namespace

int G721ToAULaw(const path& source, const path& target, int targetTag) {
    auto stream = readVoiceFile(source);
    // An unreadable stream and an unsupported target tag both give kFailed.
    if (!stream || (targetTag != kTagPcm && targetTag != kTagALaw && targetTag != kTagMuLaw)) {
        return kFailed;
    }
    std::vector<uint8_t> data;
    data.reserve(stream->size() * 2);
    G721Decoder decoder;
    for (uint8_t byte : *stream) {
        // Low nibble first, so each stream byte gives two output bytes.
        for (uint8_t code : {static_cast<uint8_t>(byte & 0x0F), static_cast<uint8_t>(byte >> 4)}) {
            if (targetTag == kTagALaw) {
                data.push_back(decoder.decodeALaw(code));
            } else if (targetTag == kTagMuLaw) {
                data.push_back(decoder.decodeMuLaw(code));
            } else {
                data.push_back(signed16ToUnsigned8(decoder.decodeLinear(code)));
            }
        }
    }
    return writeWaveResult(target, targetTag, data);
}

// flag 0 decodes G.721, and any other value decodes the step-table stream. Both give 16-bit
// samples, which are then stored as 8-bit unsigned PCM.
int G721ToPCM(const path& source, const path& target, int flag) {
    auto stream = readVoiceFile(source);
    if (!stream) {
        return kFailed;
    }
    std::vector<int16_t> samples;
    if (flag == 0) {
        samples = decodeG721Stream(*stream);
    } else {
        StepTableCodec codec;
        codec.decode(*stream, samples);
    }
    std::vector<uint8_t> data;
    data.reserve(samples.size());
    for (int16_t sample : samples) {
        data.push_back(signed16ToUnsigned8(sample));
    }
    return writeWaveResult(target, kTagPcm, data);
}

int AULawToG721(const path& source, const path& target, int flag, int gain) {
    SourceFile file = loadSource(source, {kTagPcm, kTagALaw, kTagMuLaw});
    // The loader's code, such as kNotRiff or kRateOrBits, is passed back unchanged.
    if (file.result != kDone) {
        return file.result;
    }
    std::vector<int16_t> samples = scaledSamples(file, gain);
    // flag selects the encoder as in G721ToPCM: 0 for G.721, any other value for the step table.
    return writeStreamResult(
        target, flag == 0 ? encodeG721Stream(samples) : encodeStepTableStream(samples));
}

int PCMToZ(const path& source, const path& target, int bits, int gain) {
    SourceFile file = loadSource(source, {kTagPcm});
    if (file.result != kDone) {
        return file.result;
    }
    // The width is checked only after loading, so an unloadable source reports its load result,
    // not kFailed.
    if (bits != 2 && bits != 3) {
        return kFailed;
    }
    AdaptiveDeltaCodec codec(bits);
    std::vector<uint8_t> stream;
    // Estimates the size as bits per sample over 8, plus one byte for a partial last byte.
    stream.reserve(file.info.data.size() * static_cast<size_t>(bits) / 8 + 1);
    codec.encode(file.info.data, gain, stream);
    return writeStreamResult(target, stream);
}

}  // namespace pelmar::voice
