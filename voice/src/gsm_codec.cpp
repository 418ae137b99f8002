/*
 * Converts 16-bit samples to and from libgsm frames and packs each pair of frames into one block
 * of 520 bits, 260 per frame. GsmCodec owns one libgsm state that carries over from frame to frame
 * while encoding or decoding. packGsmBlock and unpackGsmBlock do not code audio. They split frames
 * into 76 parameters with gsm_explode and gsm_implode on a shared handle, then move those
 * parameters through BitWriter or BitReader using the widths in kParameterWidths. encodeGsmBlocks
 * and decodeGsmBlocks chain these steps block by block with one codec per call, so codec state
 * carries across the blocks of a single call.
 */
#include "pelmar/voice/gsm_codec.h"

#include <gsm.h>

namespace pelmar::voice {
namespace {

// Parameters of one frame in the order the library lays them out: eight reflection
// coefficients, then for each of four subframes the lag, gain, grid, block maximum and 13 pulses.
constexpr size_t kParameterCount = 76;
// Widths of the eight reflection coefficients, 36 bits together.
constexpr std::array<int, 8> kReflectionBits = {6, 6, 5, 5, 4, 4, 3, 3};
// Lag, gain, grid and block maximum of a subframe take 17 bits. With 13 pulses of 3 bits, a
// subframe takes 56 bits. Four subframes make 224, and adding 36 gives the 260 bits of a frame.
constexpr std::array<int, 4> kSubframeHeadBits = {7, 2, 2, 6};
constexpr int kPulseBits = 3;
constexpr int kPulses = 13;

// n ends at 8 + 4 × (4 + 13) = 76, so any change to the counts above must keep that sum equal to
// kParameterCount.
constexpr std::array<int, kParameterCount> buildParameterWidths() {
    std::array<int, kParameterCount> widths{};
    size_t n = 0;
    for (int width : kReflectionBits) {
        widths[n++] = width;
    }
    for (int subframe = 0; subframe < 4; ++subframe) {
        for (int width : kSubframeHeadBits) {
            widths[n++] = width;
        }
        for (int pulse = 0; pulse < kPulses; ++pulse) {
            widths[n++] = kPulseBits;
        }
    }
    return widths;
}
constexpr auto kParameterWidths = buildParameterWidths();

using Parameters = std::array<gsm_signal, kParameterCount>;

// The block is one little-endian bit stream: each parameter least significant bit first, the
// second frame starting at bit 260.
class BitWriter {
  public:
    explicit BitWriter(std::span<uint8_t> out) : out_(out) {}
    void put(unsigned value, int width) {
        // Masking to the width keeps a stray high bit from spilling into the next parameter.
        // pendingBits_ stays below 8 between calls, so the 64-bit buffer cannot overflow.
        pending_ |= static_cast<uint64_t>(value & ((1u << width) - 1)) << pendingBits_;
        pendingBits_ += width;
        // Whole bytes leave low first. For example, put(5, 3) then put(0x3F, 6) gives pending
        // 0x1FD with 9 bits, writes 0xFD and keeps 1 bit.
        while (pendingBits_ >= 8) {
            out_[position_++] = static_cast<uint8_t>(pending_);
            pending_ >>= 8;
            pendingBits_ -= 8;
        }
    }
    // Writes the last partial byte.
    void flush() {
        // 520 bits fill whole bytes, so a full block leaves nothing pending here.
        if (pendingBits_ > 0) {
            out_[position_] = static_cast<uint8_t>(pending_);
        }
    }

  private:
    std::span<uint8_t> out_;
    size_t position_ = 0;  // next whole byte
    uint64_t pending_ = 0;
    int pendingBits_ = 0;
};

// Mirrors BitWriter: it takes bytes only when too few bits are pending and hands out the low bits
// first.
class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> in) : in_(in) {}
    unsigned get(int width) {
        while (pendingBits_ < width) {
            pending_ |= static_cast<uint64_t>(in_[position_++]) << pendingBits_;
            pendingBits_ += 8;
        }
        auto value = static_cast<unsigned>(pending_ & ((1u << width) - 1));
        pending_ >>= width;
        pendingBits_ -= width;
        return value;
    }

  private:
    std::span<const uint8_t> in_;
    size_t position_ = 0;  // next byte to take
    uint64_t pending_ = 0;
    int pendingBits_ = 0;
};

// Packing and unpacking use the library only to split a frame into parameters and back, which
// reads nothing but the handle's options: one handle with the default options serves all.
gsm parameterHandle() {
    // Created once on first use and never destroyed.
    static const gsm handle = gsm_create();
    return handle;
}

}  // namespace

struct GsmCodec::Handle {
    gsm state;
};

// handle_ stays null when gsm_create fails. The block functions check valid() before using a
// codec.
GsmCodec::GsmCodec() : handle_(nullptr) {
    gsm state = gsm_create();
    if (state != nullptr) {
        handle_ = new Handle{state};
    }
}

GsmCodec::~GsmCodec() {
    if (handle_ != nullptr) {
        gsm_destroy(handle_->state);
        delete handle_;
    }
}

GsmFrame GsmCodec::encode(std::span<const int16_t, kGsmFrameSamples> samples) {
    GsmFrame frame{};
    // gsm_encode takes a non-const gsm_signal pointer, so the input is copied into a writable
    // buffer.
    std::array<gsm_signal, kGsmFrameSamples> copy;
    std::copy(samples.begin(), samples.end(), copy.begin());
    gsm_encode(handle_->state, copy.data(), frame.data());
    return frame;
}

bool GsmCodec::decode(const GsmFrame& frame, std::span<int16_t, kGsmFrameSamples> samples) {
    GsmFrame copy = frame;
    std::array<gsm_signal, kGsmFrameSamples> decoded{};
    // The decoded samples are copied out even when ok is false.
    bool ok = gsm_decode(handle_->state, copy.data(), decoded.data()) == 0;
    std::copy(decoded.begin(), decoded.end(), samples.begin());
    return ok;
}

std::array<uint8_t, kGsmBlockBytes> packGsmBlock(const GsmFrame& first, const GsmFrame& second) {
    std::array<uint8_t, kGsmBlockBytes> block{};
    BitWriter writer(block);
    gsm state = parameterHandle();
    // The first frame fills bits 0 to 259 and the second starts at bit 260.
    for (const GsmFrame* frame : {&first, &second}) {
        GsmFrame copy = *frame;
        Parameters parameters{};
        gsm_explode(state, copy.data(), parameters.data());
        for (size_t n = 0; n < kParameterCount; ++n) {
            writer.put(static_cast<unsigned>(parameters[n]), kParameterWidths[n]);
        }
    }
    writer.flush();
    return block;
}

std::array<GsmFrame, 2> unpackGsmBlock(std::span<const uint8_t, kGsmBlockBytes> block) {
    std::array<GsmFrame, 2> frames{};
    BitReader reader(block);
    gsm state = parameterHandle();
    for (GsmFrame& frame : frames) {
        Parameters parameters{};
        for (size_t n = 0; n < kParameterCount; ++n) {
            parameters[n] = static_cast<gsm_signal>(reader.get(kParameterWidths[n]));
        }
        // gsm_implode rebuilds the frame bytes from the parameters.
        gsm_implode(state, parameters.data(), frame.data());
    }
    return frames;
}

std::vector<int16_t> decodeGsmBlocks(std::span<const uint8_t> data) {
    std::vector<int16_t> out;
    GsmCodec codec;
    if (!codec.valid()) {
        return out;
    }
    // A trailing partial block is dropped. resize zero-fills the output before each frame is
    // decoded into its slice.
    size_t blocks = data.size() / kGsmBlockBytes;
    out.resize(blocks * kGsmBlockSamples);
    for (size_t n = 0; n < blocks; ++n) {
        auto frames = unpackGsmBlock(data.subspan(n * kGsmBlockBytes).first<kGsmBlockBytes>());
        for (size_t f = 0; f < 2; ++f) {
            codec.decode(frames[f], std::span<int16_t, kGsmFrameSamples>(
                                        out.data() + n * kGsmBlockSamples + f * kGsmFrameSamples,
                                        kGsmFrameSamples));
        }
    }
    return out;
}

std::vector<uint8_t> encodeGsmBlocks(std::span<const int16_t> samples) {
    std::vector<uint8_t> out;
    GsmCodec codec;
    if (!codec.valid()) {
        return out;
    }
    // Samples short of a whole block are dropped. The codec's state runs on through every block of
    // this call.
    size_t blocks = samples.size() / kGsmBlockSamples;
    out.reserve(blocks * kGsmBlockBytes);
    for (size_t n = 0; n < blocks; ++n) {
        auto base = samples.subspan(n * kGsmBlockSamples);
        GsmFrame first = codec.encode(base.first<kGsmFrameSamples>());
        GsmFrame second = codec.encode(base.subspan(kGsmFrameSamples).first<kGsmFrameSamples>());
        auto block = packGsmBlock(first, second);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

}  // namespace pelmar::voice
