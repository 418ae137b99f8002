/*
 * Turns a recorded modem stream's data bytes into 16-bit samples while keeping each codec's state
 * across calls. start() picks the stream type and resets the codecs. decode() and decodeSome()
 * then return spans into internal buffers that the next call overwrites. Byte-per-sample types can
 * skip the state and decode a run in place through decodeEachByte(). Block types (IMA and GSM)
 * gather bytes through collect() into one shared buffer and return samples only when a block is
 * full.
 */
#include "stream_decoder.h"

#include <algorithm>

#include "pelmar/voice/g711.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/stream_type.h"

namespace pelmar::voice::detail {

StreamDecoder::StreamDecoder(bool decodeGsm) : decodeGsm_(decodeGsm) {
    // The buffer is reserved here, once, before any block is decoded.
    imaSamples_.reserve(kImaSamplesPerBlock);
    if (decodeGsm_)
        gsm_ = std::make_unique<GsmCodec>();
}

void StreamDecoder::start(int streamType) {
    type_ = streamType;
    // Only AdaptiveDelta2 gets 2-bit codes; every other type, including non-delta types, builds
    // the 3-bit codec.
    delta_ = AdaptiveDeltaCodec(streamType == static_cast<int>(StreamType::AdaptiveDelta2) ? 2 : 3);
    bitAccumulator_ = 0;
    pendingBits_ = 0;
    g721_ = G721Decoder();
    stepTable_.reset();
    // A fresh GSM codec is built only for GSM streams, and only when GSM decoding was enabled.
    if (decodeGsm_ && streamType == static_cast<int>(StreamType::Gsm610))
        gsm_ = std::make_unique<GsmCodec>();
    // Resetting the fill drops any partial block left from the previous stream.
    blockFill_ = 0;
}

// For non-block types the span must not be empty, because front() is read without a check. Block
// types may consume many bytes and still return no samples.
std::span<const int16_t> StreamDecoder::decodeSome(std::span<const uint8_t>& bytes) {
    switch (static_cast<StreamType>(type_)) {
        case StreamType::ImaAdpcm:
        case StreamType::Gsm610:
            return decodeBlock(bytes);
        default: {
            uint8_t byte = bytes.front();
            bytes = bytes.subspan(1);
            return decode(byte);
        }
    }
}

std::span<const int16_t> StreamDecoder::decode(uint8_t byte) {
    switch (static_cast<StreamType>(type_)) {
        case StreamType::ImaAdpcm:
        case StreamType::Gsm610: {
            // Wraps the single byte so block types share the collecting path; the byte is always
            // consumed.
            std::span<const uint8_t> one(&byte, 1);
            return decodeBlock(one);
        }
        case StreamType::Pcm8:
            samples_[0] = unsigned8ToSigned16(byte);
            return {samples_.data(), 1};
        case StreamType::ALaw:
            samples_[0] = aLawToLinear(byte);
            return {samples_.data(), 1};
        case StreamType::MuLaw:
            samples_[0] = muLawToLinear(byte);
            return {samples_.data(), 1};
        case StreamType::AdaptiveDelta2:
        case StreamType::AdaptiveDelta3:
            return decodeAdaptiveDelta(byte);
        case StreamType::G721:
            // Low nibble first.
            samples_[0] = g721_.decodeLinear(byte & 0x0F);
            samples_[1] = g721_.decodeLinear(byte >> 4);
            return {samples_.data(), 2};
        case StreamType::StepTable4:
            // High nibble first; the decoder's state runs on across the whole recording.
            samples_[0] = stepTable_.decodeCode(byte >> 4);
            samples_[1] = stepTable_.decodeCode(byte & 0x0F);
            return {samples_.data(), 2};
        default:
            break;
    }
    return {};  // an unknown type decodes nothing
}

// This method is const and touches no codec state, so the three memoryless types can be written
// straight into a caller's buffer.
bool StreamDecoder::decodeEachByte(std::span<const uint8_t> bytes, int16_t* out) const {
    switch (static_cast<StreamType>(type_)) {
        case StreamType::Pcm8:
            for (uint8_t byte : bytes)
                *out++ = unsigned8ToSigned16(byte);
            return true;
        case StreamType::ALaw:
            for (uint8_t byte : bytes)
                *out++ = aLawToLinear(byte);
            return true;
        case StreamType::MuLaw:
            for (uint8_t byte : bytes)
                *out++ = muLawToLinear(byte);
            return true;
        default:
            return false;
    }
}

// Example with 3-bit codes: the first byte gives 8 bits, which decode to two codes with 2 bits
// left. The next byte makes 10 bits, which decode to three codes with 1 bit left.
std::span<const int16_t> StreamDecoder::decodeAdaptiveDelta(uint8_t byte) {
    // Codes run most significant bit first across bytes; whole codes are decoded, the rest
    // waits for the next byte.
    const int bits = delta_.bitsPerCode();
    bitAccumulator_ = (bitAccumulator_ << 8) | byte;
    pendingBits_ += 8;
    size_t count = 0;
    while (pendingBits_ >= bits) {
        pendingBits_ -= bits;
        delta_.decodeCode(static_cast<int>(bitAccumulator_ >> pendingBits_));
        // The predicted value is the full 16-bit sample; the 8-bit output is its high byte.
        samples_[count++] = delta_.predicted();
        // Masking keeps only the undecoded bits, so the next shift by 8 stays within 32 bits.
        bitAccumulator_ &= (1u << pendingBits_) - 1;
    }
    return {samples_.data(), count};
}

std::span<const int16_t> StreamDecoder::decodeBlock(std::span<const uint8_t>& bytes) {
    if (static_cast<StreamType>(type_) == StreamType::ImaAdpcm) {
        auto done = collect(bytes, kImaBlockBytes);
        if (done.empty())
            return {};
        // The modem's own blocks: the step index in the header is clamped by the decoder.
        imaSamples_.clear();
        decodeImaBlock(done, imaSamples_);
        return imaSamples_;
    }
    // With GSM decoding disabled, every remaining byte is consumed and dropped. This keeps a
    // caller that loops until its bytes run out, as decodeSome's callers do, from spinning.
    if (!gsm_) {
        bytes = {};
        return {};
    }
    auto done = collect(bytes, kGsmFrameBytes);
    if (done.empty())
        return {};
    GsmFrame frame;
    std::copy(done.begin(), done.end(), frame.begin());
    gsm_->decode(frame, std::span<int16_t, kGsmFrameSamples>(samples_.data(), kGsmFrameSamples));
    return {samples_.data(), kGsmFrameSamples};
}

// Example with a 256-byte block holding 200 bytes and 100 new bytes offered: 56 are taken, the
// block is returned, and 44 bytes stay in `bytes`.
std::span<const uint8_t> StreamDecoder::collect(std::span<const uint8_t>& bytes, size_t blockSize) {
    size_t n = std::min(bytes.size(), blockSize - blockFill_);
    std::copy_n(bytes.begin(), n, block_.begin() + static_cast<std::ptrdiff_t>(blockFill_));
    bytes = bytes.subspan(n);
    blockFill_ += n;
    if (blockFill_ < blockSize)
        return {};
    blockFill_ = 0;
    return {block_.data(), blockSize};
}

}  // namespace pelmar::voice::detail
