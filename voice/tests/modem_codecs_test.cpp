// The adaptive delta (2/3-bit) and step-table (4-bit) codecs of the voice modems, and DLE
// shielding.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pelmar/voice/adaptive_delta_codec.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/step_table_codec.h"
#include "signals.h"

namespace pelmar::voice {
namespace {

// Signal-to-noise ratio in dB of a decoded signal against the original.
double snrDb(const std::vector<int>& original, const std::vector<int>& decoded) {
    double signal = 0;
    double noise = 0;
    for (size_t n = 0; n < original.size(); ++n) {
        signal += double(original[n]) * original[n];
        noise += double(original[n] - decoded[n]) * (original[n] - decoded[n]);
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(AdaptiveDeltaCodec, ThreeBytesGiveEightSamplesAndFourGiveTenWithTheRestKept) {
    AdaptiveDeltaCodec codec(3);
    std::vector<uint8_t> out;
    codec.decode(std::vector<uint8_t>{0x12, 0x34, 0x56}, out);
    EXPECT_EQ(out.size(), 8u);

    codec.reset();
    out.clear();
    codec.decode(std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}, out);
    EXPECT_EQ(out.size(), 10u);
    // The two kept bits and two more bytes make six more codes.
    codec.decode(std::vector<uint8_t>{0x9A, 0xBC}, out);
    EXPECT_EQ(out.size(), 16u);
}

TEST(AdaptiveDeltaCodec, DecodesByTheStepRuleWithModularPrediction) {
    AdaptiveDeltaCodec codec(3);
    // Code 3: +trunc(5 × 3.5) = 17 from −32768; the step becomes trunc(5 × 1.594177246) = 7.
    EXPECT_EQ(codec.decodeCode(3), 0x00);
    EXPECT_EQ(codec.predicted(), -32751);
    EXPECT_EQ(codec.step(), 7);
    // Code 7: −trunc(7 × 3.5) = −24 wraps below −32768 to 32761, whose high byte is 0x7F.
    EXPECT_EQ(codec.decodeCode(7), 0xFF);
    EXPECT_EQ(codec.predicted(), 32761);
    EXPECT_EQ(codec.step(), 11);
    // Code 0 shrinks the step, but never below 5.
    for (int n = 0; n < 20; ++n) {
        codec.decodeCode(0);
    }
    EXPECT_EQ(codec.step(), AdaptiveDeltaCodec::kMinStep);
}

TEST(AdaptiveDeltaCodec, PacksCodesMostSignificantBitFirst) {
    // Eight 3-bit codes in three bytes, four 2-bit codes in one byte; the decoder of the same
    // width reproduces exactly the encoder's reconstruction.
    for (int bits : {2, 3}) {
        std::vector<uint8_t> samples = testing::toPcm8(testing::speechLike(800));
        AdaptiveDeltaCodec encoder(bits);
        std::vector<uint8_t> packed;
        std::vector<uint8_t> reconstructed;
        for (uint8_t sample : samples) {
            encoder.encodeSample(sample, kMaxGain);
            reconstructed.push_back(
                static_cast<uint8_t>(((encoder.predicted() >> 8) ^ 0x80) & 0xFF));
        }
        AdaptiveDeltaCodec packer(bits);
        packer.encode(samples, kMaxGain, packed);
        EXPECT_EQ(packed.size(), samples.size() * static_cast<size_t>(bits) / 8);
        AdaptiveDeltaCodec decoder(bits);
        std::vector<uint8_t> decoded;
        decoder.decode(packed, decoded);
        EXPECT_EQ(decoded, reconstructed) << bits << " bits";
    }
}

TEST(AdaptiveDeltaCodec, RoundTripFollowsSpeech) {
    // Measured on this signal: 4.4 dB with 2 bits, 9.5 dB with 3 bits, the start-up ramp from
    // the initial prediction −32768 included.
    std::vector<uint8_t> samples = testing::toPcm8(testing::speechLike(16000));
    std::vector<int> original;
    for (uint8_t sample : samples) {
        original.push_back(sample - 128);
    }
    for (auto [bits, minimumSnr] : {std::pair{2, 4.0}, std::pair{3, 9.0}}) {
        AdaptiveDeltaCodec encoder(bits);
        std::vector<uint8_t> packed;
        encoder.encode(samples, kMaxGain, packed);
        AdaptiveDeltaCodec decoder(bits);
        std::vector<uint8_t> decoded;
        decoder.decode(packed, decoded);
        ASSERT_EQ(decoded.size(), samples.size());
        std::vector<int> back;
        for (uint8_t sample : decoded) {
            back.push_back(sample - 128);
        }
        EXPECT_GT(snrDb(original, back), minimumSnr) << bits << " bits";
    }
}

TEST(AdaptiveDeltaCodec, StepSaturatesAtTheLargest16BitValueAndNeverWraps) {
    // The predicted value is modular, so a square wave between the rails looks small to the
    // encoder; a 4 kHz square between 0x00 and 0x40 keeps the 2-bit codes large until the step
    // would pass 32767 (trunc(32767 × 1.34375) = 44030). It stops there and stays positive.
    AdaptiveDeltaCodec encoder(2);
    bool reachedMax = false;
    for (size_t n = 0; n < 3000; ++n) {
        encoder.encodeSample(n % 2 ? 0x40 : 0x00, kMaxGain);
        ASSERT_GE(encoder.step(), AdaptiveDeltaCodec::kMinStep);
        ASSERT_LE(encoder.step(), AdaptiveDeltaCodec::kMaxStep);
        reachedMax |= encoder.step() == AdaptiveDeltaCodec::kMaxStep;
    }
    EXPECT_TRUE(reachedMax);

    // A stream of largest codes drives either decoder to the same limit.
    for (int bits : {2, 3}) {
        AdaptiveDeltaCodec decoder(bits);
        int largest = bits == 2 ? 1 : 3;
        int32_t previous = decoder.step();
        for (int n = 0; n < 40; ++n) {
            decoder.decodeCode(largest);
            ASSERT_GE(decoder.step(), previous) << bits << " bits, code " << n;
            previous = decoder.step();
        }
        EXPECT_EQ(decoder.step(), AdaptiveDeltaCodec::kMaxStep) << bits << " bits";
    }
}

TEST(StepTableCodec, DecodesByTheTableFromItsInitialState) {
    StepTableCodec codec;
    std::vector<int16_t> out;
    // 0x7: e = 2 + 16 + 8 + 4 = 30 → 60; index 16 (step 39).
    // 0xF: p = 30 + 3 + 1 = 34; e = 4 + 39 + 19 + 9 = 71 → 34 − 71 = −37 → −74.
    codec.decode(std::vector<uint8_t>{0x7F}, out);
    EXPECT_EQ(out, (std::vector<int16_t>{60, -74}));
}

TEST(StepTableCodec, RoundTripFollowsSpeechAndKeepsStateAcrossCalls) {
    std::vector<int16_t> signal = testing::speechLike(16000);
    StepTableCodec encoder;
    std::vector<uint8_t> packed;
    encoder.encode(signal, packed);
    ASSERT_EQ(packed.size(), signal.size() / 2);

    StepTableCodec whole;
    std::vector<int16_t> decoded;
    whole.decode(packed, decoded);
    StepTableCodec blocks;
    std::vector<int16_t> inBlocks;
    for (size_t offset = 0; offset < packed.size(); offset += 256) {
        blocks.decode(
            std::span(packed).subspan(offset, std::min<size_t>(256, packed.size() - offset)),
            inBlocks);
    }
    EXPECT_EQ(decoded, inBlocks);
    // Measured: 23.2 dB.
    EXPECT_GT(snrDb(std::vector<int>(signal.begin(), signal.end()),
                    std::vector<int>(decoded.begin(), decoded.end())),
              20.0);
}

TEST(SampleFormat, GainIsClampedSoLargeGainsDoNotWrap) {
    EXPECT_EQ(applyGain(32767, 31), 32767);
    EXPECT_EQ(applyGain(32767, 255), 32767);
    EXPECT_EQ(applyGain(-32768, 1000), -32768);
    EXPECT_EQ(applyGain(-32768, -4), 0);
    EXPECT_EQ(applyGain(-100, 12), -38);  // truncation toward zero
    EXPECT_EQ(signed16ToUnsigned8(-32768), 0);
    EXPECT_EQ(unsigned8ToSigned16(0), -32768);
}

}  // namespace
}  // namespace pelmar::voice
