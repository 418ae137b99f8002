// G.721 against SpanDSP's G.726 at 32 kbit/s, both directions, linear, A-law and µ-law.
#include <gtest/gtest.h>
#include <spandsp.h>

#include <vector>

#include "pelmar/voice/g711.h"
#include "pelmar/voice/g721_codec.h"
#include "signals.h"

namespace pelmar::voice {
namespace {

// Chooses which of the three G.721 interfaces, and which SpanDSP encoding, a parameterized test
// compares.
enum class Coding { Linear, ALaw, MuLaw };

// Linear falls to the default branch.
int spandspCoding(Coding coding) {
    switch (coding) {
        case Coding::ALaw:
            return G726_ENCODING_ALAW;
        case Coding::MuLaw:
            return G726_ENCODING_ULAW;
        default:
            return G726_ENCODING_LINEAR;
    }
}

// At 32000 bit/s SpanDSP's G.726 is G.721, and PACKING_NONE gives one 4-bit code per output byte,
// so codes holds one byte per sample.
std::vector<uint8_t> referenceEncode(const std::vector<int16_t>& samples, Coding coding) {
    g726_state_t* state = g726_init(nullptr, 32000, spandspCoding(coding), G726_PACKING_NONE);
    std::vector<uint8_t> codes(samples.size());
    if (coding == Coding::Linear) {
        g726_encode(state, codes.data(), samples.data(), static_cast<int>(samples.size()));
    } else {
        // Companded input is passed as bytes behind the sample pointer.
        std::vector<uint8_t> bytes;
        for (int16_t sample : samples) {
            bytes.push_back(coding == Coding::ALaw ? linearToALaw(sample) : linearToMuLaw(sample));
        }
        // The count passed is the number of bytes, one for each sample.
        g726_encode(state, codes.data(), reinterpret_cast<const int16_t*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    }
    // Each call builds and frees its own state, so every reference encoding starts from reset.
    g726_free(state);
    return codes;
}

class G721Reference : public ::testing::TestWithParam<Coding> {};

TEST_P(G721Reference, EncoderCodesMatch) {
    Coding coding = GetParam();
    std::vector<int16_t> signal = testing::mixedSignal(8000);
    std::vector<uint8_t> expected = referenceEncode(signal, coding);
    G721Encoder encoder;
    for (size_t n = 0; n < signal.size(); ++n) {
        uint8_t code = 0;
        switch (coding) {
            case Coding::Linear:
                code = encoder.encodeLinear(signal[n]);
                break;
            case Coding::ALaw:
                code = encoder.encodeALaw(linearToALaw(signal[n]));
                break;
            case Coding::MuLaw:
                code = encoder.encodeMuLaw(linearToMuLaw(signal[n]));
                break;
        }
        ASSERT_EQ(code, expected[n]) << "sample " << n;
    }
}

// The reference decoder runs over the whole code list with one state, and ours must match output
// for output from its own reset state.
TEST_P(G721Reference, DecoderOutputMatches) {
    Coding coding = GetParam();
    // Codes from a real encoding, then random codes, which drive the adaptation to its edges.
    std::vector<uint8_t> codes = referenceEncode(testing::mixedSignal(8000), Coding::Linear);
    // Only the low nibble of each noise value is kept, so every value is a valid 4-bit code.
    for (int16_t noise : testing::whiteNoise(20000, 32767, 5)) {
        codes.push_back(static_cast<uint8_t>(noise & 0x0F));
    }
    g726_state_t* state = g726_init(nullptr, 32000, spandspCoding(coding), G726_PACKING_NONE);
    std::vector<int16_t> expected(codes.size());
    g726_decode(state, expected.data(), codes.data(), static_cast<int>(codes.size()));
    g726_free(state);
    // For A-law and µ-law SpanDSP writes one byte per code into the sample buffer, so the buffer
    // is read as bytes. Its size of two bytes per code leaves room for that.
    const auto* expectedBytes = reinterpret_cast<const uint8_t*>(expected.data());

    G721Decoder decoder;
    for (size_t n = 0; n < codes.size(); ++n) {
        switch (coding) {
            case Coding::Linear:
                ASSERT_EQ(decoder.decodeLinear(codes[n]), expected[n]) << "code " << n;
                break;
            case Coding::ALaw:
                ASSERT_EQ(decoder.decodeALaw(codes[n]), expectedBytes[n]) << "code " << n;
                break;
            case Coding::MuLaw:
                ASSERT_EQ(decoder.decodeMuLaw(codes[n]), expectedBytes[n]) << "code " << n;
                break;
        }
    }
}

// The generator gives readable test names and falls back to the parameter index.
INSTANTIATE_TEST_SUITE_P(Codings, G721Reference,
                         ::testing::Values(Coding::Linear, Coding::ALaw, Coding::MuLaw),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Coding::Linear:
                                     return std::string("Linear");
                                 case Coding::ALaw:
                                     return std::string("ALaw");
                                 case Coding::MuLaw:
                                     return std::string("MuLaw");
                             }
                             return std::to_string(info.index);
                         });

// Three separate states are used. The second encoder sees only the decoder's A-law bytes, and it
// must emit exactly the code the first encoder produced from the original sample.
TEST(G721, TandemDecodingReproducesTheCodes) {
    // The synchronous adjustment exists so that decoding to A-law and encoding again gives the
    // same codes.
    std::vector<int16_t> signal = testing::speechLike(16000);
    G721Encoder first;
    G721Decoder decoder;
    G721Encoder second;
    for (int16_t sample : signal) {
        uint8_t code = first.encodeALaw(linearToALaw(sample));
        ASSERT_EQ(second.encodeALaw(decoder.decodeALaw(code)), code);
    }
}

}  // namespace
}  // namespace pelmar::voice
