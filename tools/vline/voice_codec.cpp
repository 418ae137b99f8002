/*
 * Converts between 16-bit line samples and the bytes a voice modem exchanges with its program.
 * VoiceEncoder and VoiceDecoder each build, in their constructor, only the SpanDSP state their
 * codec needs, and free it in their destructor; linear8 needs none. Both append to the caller's
 * vector from its current end. IMA encoding keeps samples across calls until a whole 505-sample
 * block is ready. IMA decoding reads one 4-byte stream header, then decodes each later call from
 * the coder's running state.
 */
#include "voice_codec.h"

#include "spandsp_api.h"

namespace vline {

namespace {

// A 256-byte block is the 4-byte header plus 252 code bytes; 252 bytes of two 4-bit codes give 504
// samples, and the header's first sample makes 505.
constexpr size_t kImaBlockBytes = 256;
constexpr size_t kImaBlockSamples = 505;
constexpr size_t kImaHeaderBytes = 4;

// Exchanges the two 4-bit halves, so 0x3A becomes 0xA3. This turns SpanDSP's high-nibble-first
// order into the port's low-nibble-first order; applied twice it gives back the byte.
uint8_t swapNibbles(uint8_t b) {
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

}  // namespace

// "?" is reached only for a value outside the enumerators.
const char* codecName(VoiceCodec codec) {
    switch (codec) {
        case VoiceCodec::linear8:
            return "linear8";
        case VoiceCodec::alaw:
            return "alaw";
        case VoiceCodec::ulaw:
            return "ulaw";
        case VoiceCodec::adpcm:
            return "adpcm";
        case VoiceCodec::ima:
            return "ima";
    }
    return "?";
}

int bytesPerSecond(VoiceCodec codec) {
    // Both ADPCM codecs use 4 bits a sample: 8000 samples × 4 bits / 8 = 4000 bytes. The other
    // codecs use one byte a sample.
    return codec == VoiceCodec::adpcm || codec == VoiceCodec::ima ? 4000 : 8000;
}

VoiceEncoder::VoiceEncoder(VoiceCodec codec) : codec_(codec) {
    // At most one of the three state pointers is set; linear8 leaves all null, and the destructor
    // frees only the ones that are set.
    if (codec == VoiceCodec::alaw || codec == VoiceCodec::ulaw)
        g711_ = g711_init(nullptr, codec == VoiceCodec::alaw ? G711_ALAW : G711_ULAW);
    else if (codec == VoiceCodec::adpcm)
        g726_ = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    else if (codec == VoiceCodec::ima)
        ima_ = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
}

VoiceEncoder::~VoiceEncoder() {
    if (g711_)
        g711_free(g711_);
    if (g726_)
        g726_free(g726_);
    if (ima_)
        ima_adpcm_free(ima_);
}

void VoiceEncoder::encode(std::span<const int16_t> samples, std::vector<uint8_t>& out) {
    // start marks where this call's bytes begin, so the coders write after whatever out already
    // held.
    size_t start = out.size();
    switch (codec_) {
        case VoiceCodec::linear8:
            for (int16_t s : samples)
                out.push_back(static_cast<uint8_t>((s >> 8) + 128));
            break;
        case VoiceCodec::alaw:
        case VoiceCodec::ulaw:
            // G.711 codes exactly one byte for each sample.
            out.resize(start + samples.size());
            g711_encode(g711_, out.data() + start, samples.data(),
                        static_cast<int>(samples.size()));
            break;
        case VoiceCodec::adpcm: {
            out.resize(start + samples.size());  // at most one byte a sample
            int n = g726_encode(g726_, out.data() + start, samples.data(),
                                static_cast<int>(samples.size()));
            // Shrinks to the byte count the coder reports; a negative count is taken as none.
            out.resize(start + static_cast<size_t>(n < 0 ? 0 : n));
            break;
        }
        case VoiceCodec::ima:
            imaPending_.insert(imaPending_.end(), samples.begin(), samples.end());
            // A call that leaves fewer than 505 samples pending appends nothing; the rest waits
            // for later calls.
            while (imaPending_.size() >= kImaBlockSamples)
                encodeImaBlock(out);
            break;
    }
}

// SpanDSP's DVI4 coder carries the IMA state; each block starts from its first sample with
// the step index the coder has reached, as wave files and voice modems lay it out. SpanDSP
// writes its own (big-endian) header and high nibble first: both are rearranged.
void VoiceEncoder::encodeImaBlock(std::vector<uint8_t>& out) {
    int16_t first = imaPending_[0];
    // The first sample goes raw into the header, so the predictor is set to it and only the other
    // 504 samples are coded.
    ima_->last = first;
    // The step index is read before coding, because the header must carry the state the decoder
    // starts from.
    uint8_t index = static_cast<uint8_t>(ima_->step_index);
    uint8_t coded[kImaHeaderBytes + kImaBlockBytes];
    // SpanDSP writes its 4-byte header and then 252 code bytes, which fits the 260-byte array.
    int n = ima_adpcm_encode(ima_, coded, imaPending_.data() + 1, kImaBlockSamples - 1);
    // Our header: the first sample low byte first, then the step index, then a zero byte.
    out.push_back(static_cast<uint8_t>(first & 0xFF));
    out.push_back(static_cast<uint8_t>((first >> 8) & 0xFF));
    out.push_back(index);
    out.push_back(0);
    // SpanDSP's own header is skipped; only its code bytes follow ours.
    for (int i = static_cast<int>(kImaHeaderBytes); i < n; ++i)
        out.push_back(swapNibbles(coded[i]));
    // Exactly one block's samples are dropped; any extra stay for the next block.
    imaPending_.erase(imaPending_.begin(), imaPending_.begin() + kImaBlockSamples);
}

VoiceDecoder::VoiceDecoder(VoiceCodec codec) : codec_(codec) {
    if (codec == VoiceCodec::alaw || codec == VoiceCodec::ulaw)
        g711_ = g711_init(nullptr, codec == VoiceCodec::alaw ? G711_ALAW : G711_ULAW);
    else if (codec == VoiceCodec::adpcm)
        g726_ = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    else if (codec == VoiceCodec::ima)
        ima_ = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
}

VoiceDecoder::~VoiceDecoder() {
    if (g711_)
        g711_free(g711_);
    if (g726_)
        g726_free(g726_);
    if (ima_)
        ima_adpcm_free(ima_);
}

void VoiceDecoder::decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out) {
    // start marks where this call's samples begin in out.
    size_t start = out.size();
    switch (codec_) {
        case VoiceCodec::linear8:
            for (uint8_t b : bytes)
                out.push_back(static_cast<int16_t>((b - 128) * 256));
            break;
        case VoiceCodec::alaw:
        case VoiceCodec::ulaw:
            out.resize(start + bytes.size());
            g711_decode(g711_, out.data() + start, bytes.data(), static_cast<int>(bytes.size()));
            break;
        case VoiceCodec::adpcm: {
            // Room for two samples a byte, the most that 4-bit codes can fill, then shrunk to the
            // count decoded.
            out.resize(start + 2 * bytes.size());
            int n = g726_decode(g726_, out.data() + start, bytes.data(),
                                static_cast<int>(bytes.size()));
            out.resize(start + static_cast<size_t>(n < 0 ? 0 : n));
            break;
        }
        case VoiceCodec::ima: {
            size_t used = 0;
            // The stream header comes once, at the start, and may arrive split over calls; a call
            // that does not complete it decodes nothing.
            if (imaHeader_.size() < kImaHeaderBytes) {
                while (used < bytes.size() && imaHeader_.size() < kImaHeaderBytes)
                    imaHeader_.push_back(bytes[used++]);
                if (imaHeader_.size() < kImaHeaderBytes)
                    break;
                int16_t first = static_cast<int16_t>(imaHeader_[0] | (imaHeader_[1] << 8));
                ima_->last = first;
                // The index is clamped to 88, the top of the IMA step table, whatever the header
                // byte holds.
                ima_->step_index = imaHeader_[2] > 88 ? 88 : imaHeader_[2];
                // The header's first sample is output before any decoded code.
                out.push_back(first);
            }
            // The coder goes on from its state; SpanDSP wants a header of its own before the
            // codes, so one is made from that state.
            std::vector<uint8_t> coded;
            coded.reserve(kImaHeaderBytes + bytes.size() - used);
            // This header is high byte first, the order SpanDSP reads, unlike the stream's own
            // header.
            coded.push_back(static_cast<uint8_t>((ima_->last >> 8) & 0xFF));
            coded.push_back(static_cast<uint8_t>(ima_->last & 0xFF));
            coded.push_back(static_cast<uint8_t>(ima_->step_index));
            coded.push_back(0);
            for (size_t i = used; i < bytes.size(); ++i)
                coded.push_back(swapNibbles(bytes[i]));
            // Nothing but the made header, as when a call only completed the stream header: there
            // is nothing to decode.
            if (coded.size() == kImaHeaderBytes)
                break;
            size_t at = out.size();
            out.resize(at + 2 * (coded.size() - kImaHeaderBytes));
            int n = ima_adpcm_decode(ima_, out.data() + at, coded.data(),
                                     static_cast<int>(coded.size()));
            out.resize(at + static_cast<size_t>(n < 0 ? 0 : n));
            break;
        }
    }
}

}  // namespace vline
