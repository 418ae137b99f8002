// Wave files prepared for playing through a voice modem.
#include <array>
#include <vector>

#include "pelmar/voice/converters.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/stream_encoders.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"
#include "source_file.h"

namespace pelmar::voice {
namespace {

// Modem framing of one GSM frame: two sync bytes, the frame, a zero and two trailer bytes.
constexpr std::array<uint8_t, 2> kGsmFrameLead = {0xFE, 0xFE};
// The two zero-free bytes and the zero together make the three bytes that follow each frame.
constexpr std::array<uint8_t, 3> kGsmFrameTrail = {0x00, 0xA5, 0xA5};

// A frame is decoded, scaled and re-encoded only when the gain is not neutral and both codecs were
// created. Otherwise the frame is copied unchanged. Both codecs keep their state across every
// frame of the file.
std::vector<uint8_t> gsmModemFrames(std::span<const uint8_t> data, int gain) {
    std::vector<uint8_t> out;
    size_t blocks = data.size() / kGsmBlockBytes;  // a partial last block is dropped
    // Each block yields two framed frames.
    out.reserve(blocks * 2 * (kGsmFrameBytes + kGsmFrameLead.size() + kGsmFrameTrail.size()));
    GsmCodec decoder;
    GsmCodec encoder;
    for (size_t n = 0; n < blocks; ++n) {
        auto frames = unpackGsmBlock(data.subspan(n * kGsmBlockBytes).first<kGsmBlockBytes>());
        for (GsmFrame& frame : frames) {
            if (gain != kNeutralGain && decoder.valid() && encoder.valid()) {
                std::array<int16_t, kGsmFrameSamples> samples{};
                decoder.decode(frame, samples);
                for (int16_t& sample : samples) {
                    sample = applyGain(sample, gain);
                }
                frame = encoder.encode(samples);
            }
            out.insert(out.end(), kGsmFrameLead.begin(), kGsmFrameLead.end());
            out.insert(out.end(), frame.begin(), frame.end());
            out.insert(out.end(), kGsmFrameTrail.begin(), kGsmFrameTrail.end());
        }
    }
    return out;
}

}  // namespace

// GSM data is always reframed. At neutral gain any other data, including a headerless file, is
// copied raw. Other gains are applied only to PCM, A-law and mu-law, one byte per sample.
int POutput(const path& source, const path& target, int gain) {
    auto bytes = readVoiceFile(source);
    if (!bytes) {
        return kFailed;
    }
    // A headerless file has no format: it can only be copied.
    int tag = 0;
    std::span<const uint8_t> data = *bytes;
    if (auto info = readWaveHeader(*bytes)) {
        tag = info->formatTag;
        data = info->data;
    }
    if (tag == kTagGsm) {
        return writeStreamResult(target, gsmModemFrames(data, gain));
    }
    if (gain == kNeutralGain) {
        return writeStreamResult(target, std::vector<uint8_t>(data.begin(), data.end()));
    }
    if (tag != kTagPcm && tag != kTagALaw && tag != kTagMuLaw) {
        return kFailed;
    }
    std::vector<uint8_t> scaled;
    scaled.reserve(data.size());
    for (uint8_t sample : data) {
        scaled.push_back(encodeByteSample(tag, applyGain(decodeByteSample(tag, sample), gain)));
    }
    return writeStreamResult(target, scaled);
}

// Rejects headerless and GSM files. Samples that decodeWaveData accepts are scaled and written as
// an IMA play block.
int DOutput(const path& source, const path& target, int /*unused*/, int gain) {
    auto bytes = readVoiceFile(source);
    if (!bytes) {
        return kFailed;
    }
    auto info = readWaveHeader(*bytes);
    if (!info || info->formatTag == kTagGsm) {
        return kFailed;
    }
    auto samples = decodeWaveData(info->formatTag, info->data);
    if (!samples) {
        return kFailed;
    }
    for (int16_t& sample : *samples) {
        sample = applyGain(sample, gain);
    }
    auto block = encodeImaPlayBlock(*samples);
    return block ? writeStreamResult(target, *block) : kFailed;
}

}  // namespace pelmar::voice
