// The sample formats a voice modem speaks on its port, coded and decoded with SpanDSP's codecs:
// 8-bit unsigned linear, A-law, mu-law, G.726 at 32 kbit/s (the modem's "ADPCM") and IMA ADPCM.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct g711_state_s;
struct g726_state_s;
struct ima_adpcm_state_s;

namespace vline {

enum class VoiceCodec { linear8, alaw, ulaw, adpcm, ima };

const char* codecName(VoiceCodec codec);

// Codes line audio into the bytes a modem sends while it records. IMA comes in 256-byte blocks
// of the wave-file layout (a 4-byte header with the first sample, then 252 bytes of codes, low
// nibble first: 505 samples a block).
class VoiceEncoder {
  public:
    explicit VoiceEncoder(VoiceCodec codec);
    ~VoiceEncoder();
    VoiceEncoder(const VoiceEncoder&) = delete;
    VoiceEncoder& operator=(const VoiceEncoder&) = delete;

    // Appends the bytes that are complete; IMA keeps a partial block for the next call.
    void encode(std::span<const int16_t> samples, std::vector<uint8_t>& out);

  private:
    void encodeImaBlock(std::vector<uint8_t>& out);

    VoiceCodec codec_;
    g711_state_s* g711_ = nullptr;
    g726_state_s* g726_ = nullptr;
    ima_adpcm_state_s* ima_ = nullptr;
    std::vector<int16_t> imaPending_;
};

// Decodes what a program plays. An IMA stream is one 4-byte header (first sample, step index,
// zero) followed by all codes, low nibble first.
class VoiceDecoder {
  public:
    explicit VoiceDecoder(VoiceCodec codec);
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    void decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out);

  private:
    VoiceCodec codec_;
    g711_state_s* g711_ = nullptr;
    g726_state_s* g726_ = nullptr;
    ima_adpcm_state_s* ima_ = nullptr;
    std::vector<uint8_t> imaHeader_;  // collected until complete
};

// Bytes per second of a codec at 8000 samples/s.
int bytesPerSecond(VoiceCodec codec);

}  // namespace vline
