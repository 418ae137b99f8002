// The simulated line: latency to the sample, loss, noise level and the G.711 round trip.
#include "line_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vline {
namespace {

// Carries 160-sample blocks through a fresh LinePath, with a single 16000 impulse in the first
// sample of block 0 and silence after it, and returns all output joined together.
std::vector<int16_t> carryImpulse(const LineSettings& settings, size_t blocks) {
    LinePath path(settings);
    std::vector<int16_t> all;
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<int16_t> in(160, 0), out(160);
        if (b == 0)
            in[0] = 16000;
        path.carry(in, out);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

TEST(LinePath, DelaysByTheGivenTimeAndAppliesLoss) {
    LineSettings settings;
    // At 8 samples per millisecond, 30 ms puts the impulse at sample 240. That is inside the
    // second of three blocks.
    settings.delayMs = 30;
    settings.lossDb = 6.0206;  // half the amplitude
    std::vector<int16_t> out = carryImpulse(settings, 3);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i == 240 ? 8000 : 0) << "sample " << i;
}

TEST(LinePath, NoDelayPassesStraightThrough) {
    LineSettings settings;
    settings.delayMs = 0;
    // With no delay, the impulse comes out in the same block and at the same sample.
    EXPECT_EQ(carryImpulse(settings, 1)[0], 16000);
}

TEST(LinePath, NoiseHasTheAskedLevel) {
    LineSettings settings;
    settings.delayMs = 0;
    settings.noiseDbm0 = -30;
    LinePath path(settings);
    double power = 0;
    // 200 blocks of 160 samples give 32000 samples to average the noise power over.
    const int blocks = 200;
    for (int b = 0; b < blocks; ++b) {
        std::vector<int16_t> in(160, 0), out(160);
        path.carry(in, out);
        for (int16_t s : out)
            power += double(s) * s;
    }
    // In SpanDSP's scale a full-scale square wave (rms 32768) is +6.16 dBm0.
    double rms = std::sqrt(power / (blocks * 160));
    // rms is measured against full scale, and 6.16 dB shifts it into dBm0; a level within 1 dB of
    // the asked -30 passes.
    double dbm0 = 20 * std::log10(rms / 32768.0) + 6.16;
    EXPECT_NEAR(dbm0, -30.0, 1.0);
}

TEST(LinePath, G711RoundTripKeepsLoudSignalsClose) {
    LineSettings settings;
    settings.delayMs = 0;
    settings.codec = LineCodec::alaw;
    LinePath path(settings);
    std::vector<int16_t> in(160), out(160);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>(10000 * std::sin(i * 0.3));
    path.carry(in, out);
    for (size_t i = 0; i < in.size(); ++i) {
        // The allowed error grows with the magnitude: 1/16 of the input plus 16. An input of 8000
        // may come back anywhere from 7484 to 8516.
        EXPECT_NEAR(out[i], in[i], std::abs(in[i]) / 16 + 16);
    }
    EXPECT_NE(out, in);  // it is a lossy coder, not a copy
}

TEST(LinePath, LineModelsByName) {
    LineSettings settings;
    // poor sets both loss and noise; applying clean afterwards must clear the noise again.
    EXPECT_TRUE(applyLineModel("poor", settings));
    EXPECT_DOUBLE_EQ(settings.lossDb, 10);
    ASSERT_TRUE(settings.noiseDbm0.has_value());
    EXPECT_DOUBLE_EQ(*settings.noiseDbm0, -52);
    EXPECT_TRUE(applyLineModel("clean", settings));
    EXPECT_FALSE(settings.noiseDbm0.has_value());
    // An unknown model name returns false.
    EXPECT_FALSE(applyLineModel("tin-can", settings));
}

}  // namespace
}  // namespace vline
