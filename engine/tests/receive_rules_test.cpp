// The called station's own decisions: the DCS rates it takes, the training verdict on the
// bytes that arrived.
#include "pelmar/engine/receive_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "pelmar/engine/dis_dcs.h"

namespace pelmar::engine {
namespace {

struct RateCase {
    uint8_t octet2;  // DCS octet 2 as a caller sends it
    int best;        // our modem's best rate
    std::optional<int> accepted;
    int pageRate;
};

class DcsRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(DcsRates, AcceptedWhenTheModemCanReceiveIt) {
    const RateCase& c = GetParam();
    std::string frame = {'\xFF', '\x13', '\x83', '\x00', static_cast<char>(c.octet2),
                         '\x74', '\x00', '\x00', '\x10', '\x03'};
    std::optional<RemoteDcs> dcs = readRemoteDcs(frame);
    ASSERT_TRUE(dcs);
    std::optional<int> accepted = dcs->rate ? acceptedRate(*dcs->rate, c.best) : std::nullopt;
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) {
        EXPECT_EQ(shortTrainRate(*accepted), c.pageRate);
        EXPECT_EQ(longTrainRate(shortTrainRate(*accepted)), *accepted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DcsRates,
    ::testing::Values(RateCase{0x02, 145, 24, 24}, RateCase{0x0A, 145, 48, 48},
                      RateCase{0x0E, 145, 72, 72}, RateCase{0x06, 145, 96, 96},
                      RateCase{0x2A, 145, 121, 122}, RateCase{0x22, 145, 145, 146},
                      // V.17 at 9600 and 7200 (fine bit set on one of them)
                      RateCase{0x26, 145, 97, 98}, RateCase{0x6E, 145, 73, 74},
                      // beyond the modem's best rate: refused (the receiver answers FTT)
                      RateCase{0x22, 96, std::nullopt, 0}, RateCase{0x2A, 96, std::nullopt, 0},
                      RateCase{0x26, 72, std::nullopt, 0}, RateCase{0x06, 48, std::nullopt, 0},
                      // bits 11-14 that name no rate
                      RateCase{0x3E, 145, std::nullopt, 0}),
    [](const auto& info) {
        char name[32];
        std::snprintf(name, sizeof name, "Octet2_%02X_Best%d", info.param.octet2, info.param.best);
        return std::string(name);
    });

TEST(TrainingCheck, ZerosPassNoiseAndShortTrainingFail) {
    // 1.5 s of zeros at 9600 (1800 bytes): good, also with scattered errors of a noisy line.
    std::string clean(1800, '\0');
    EXPECT_TRUE(trainingIsGood(countTrainingBytes(clean), 96));
    std::string noisy = clean;
    for (size_t i = 0; i < noisy.size(); i += 97)
        noisy[i] = '\x04';
    EXPECT_TRUE(trainingIsGood(countTrainingBytes(noisy), 96));
    // Noise demodulated as data: bytes of every value arrive, few of them zero.
    std::mt19937 random(7);
    std::string noise(1800, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    EXPECT_FALSE(trainingIsGood(countTrainingBytes(noise), 96));
    // One byte, or a quarter of a second of zeros, is not a training.
    EXPECT_FALSE(trainingIsGood(countTrainingBytes(std::string(1, '\0')), 96));
    EXPECT_FALSE(trainingIsGood(countTrainingBytes(std::string(300, '\0')), 96));
    // The same 300 zero bytes are a whole second at 2400 bit/s.
    EXPECT_TRUE(trainingIsGood(countTrainingBytes(std::string(300, '\0')), 24));
    // Zeros, then as much noise: the zeros are not most of what came.
    EXPECT_FALSE(trainingIsGood(countTrainingBytes(clean + noise), 96));
}

}  // namespace
}  // namespace pelmar::engine
