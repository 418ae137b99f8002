/*
 * Builds modem voice streams from samples for each supported stream type. Shared helpers encode
 * G.721 (low nibble first) and step-table streams (high nibble first). encodePcm8Stream maps 8-bit
 * unsigned PCM plus a gain onto these helpers, or onto direct per-byte mappings. The IMA path
 * produces one play block whose length is a multiple of 256 samples, with a 4-byte header in
 * front.
 */
#include "pelmar/voice/stream_encoders.h"

#include "pelmar/voice/adaptive_delta_codec.h"
#include "pelmar/voice/g711.h"
#include "pelmar/voice/g721_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/step_table_codec.h"
#include "pelmar/voice/stream_type.h"

namespace pelmar::voice {
namespace {

// IMA play blocks use a sample count that is a multiple of this.
constexpr size_t kPlayBlockUnit = 256;
constexpr size_t kHeaderSamples = 8;  // the header takes the room of eight codes

// Converts 8-bit unsigned PCM to 16-bit signed samples and applies the gain.
std::vector<int16_t> scaled(std::span<const uint8_t> pcm, int gain) {
    std::vector<int16_t> samples;
    samples.reserve(pcm.size());
    for (uint8_t byte : pcm) {
        samples.push_back(applyGain(unsigned8ToSigned16(byte), gain));
    }
    return samples;
}

}  // namespace

std::vector<uint8_t> encodeG721Stream(std::span<const int16_t> samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() / 2 + 1);
    G721Encoder encoder;
    for (size_t i = 0; i < samples.size(); i += 2) {
        uint8_t low = encoder.encodeLinear(samples[i]);
        // With an odd sample count, the last byte's high nibble is 0.
        uint8_t high = i + 1 < samples.size() ? encoder.encodeLinear(samples[i + 1]) : 0;
        out.push_back(static_cast<uint8_t>(low | (high << 4)));
    }
    return out;
}

std::vector<int16_t> decodeG721Stream(std::span<const uint8_t> bytes) {
    std::vector<int16_t> out;
    // Every byte gives two samples: the low nibble, then the high nibble.
    out.reserve(bytes.size() * 2);
    G721Decoder decoder;
    for (uint8_t byte : bytes) {
        out.push_back(decoder.decodeLinear(byte & 0x0F));
        out.push_back(decoder.decodeLinear(byte >> 4));
    }
    return out;
}

std::vector<uint8_t> encodeStepTableStream(std::span<const int16_t> samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() / 2 + 1);
    StepTableCodec codec;
    codec.encode(samples, out);
    return out;
}

// Example with 600 samples: count is 512. The header (first sample, little-endian, then a step
// index of 0 and a zero byte) takes 4 bytes. Samples 1 to 504 give 252 bytes, so 256 bytes in all,
// matching the reserve. Samples 505 and later are not encoded.
std::optional<std::vector<uint8_t>> encodeImaPlayBlock(std::span<const int16_t> samples) {
    size_t count = samples.size() / kPlayBlockUnit * kPlayBlockUnit;
    if (count < kPlayBlockUnit) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(count / 2);
    auto first = static_cast<uint16_t>(samples[0]);
    out.push_back(static_cast<uint8_t>(first & 0xFF));
    out.push_back(static_cast<uint8_t>(first >> 8));
    out.push_back(0);  // step index
    out.push_back(0);
    // The encoder starts from the same first sample and step index that the header records.
    ImaAdpcmCodec codec(samples[0], 0);
    // Samples 1 .. N−8: an even count, so every byte is whole.
    for (size_t i = 1; i + 1 <= count - kHeaderSamples; i += 2) {
        uint8_t low = codec.encode(samples[i]);
        uint8_t high = codec.encode(samples[i + 1]);
        out.push_back(static_cast<uint8_t>(low | (high << 4)));
    }
    return out;
}

std::optional<std::vector<uint8_t>> encodePcm8Stream(std::span<const uint8_t> pcm, int streamType,
                                                     int gain) {
    // Unknown types return nullopt, and so does IMA input shorter than 256 samples.
    std::vector<uint8_t> out;
    switch (static_cast<StreamType>(streamType)) {
        case StreamType::Pcm8:
            out.reserve(pcm.size());
            for (uint8_t byte : pcm) {
                // For PCM the gain is applied to each 8-bit byte directly, without a 16-bit step.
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
            out.reserve(pcm.size());
            for (int16_t sample : scaled(pcm, gain)) {
                out.push_back(streamType == kTagALaw ? linearToALaw(sample)
                                                     : linearToMuLaw(sample));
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

}  // namespace pelmar::voice
