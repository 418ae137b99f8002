// Tone streams for the modem: the frequencies whole-degree steps give, every stream type, the
// gain around silence, and frequencies the rate cannot carry.
#include "pelmar/voice/tone_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"
#include "stream_fixtures.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

std::vector<int16_t> toSigned16(const std::vector<uint8_t>& pcm) {
    std::vector<int16_t> out(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        out[i] = unsigned8ToSigned16(pcm[i]);
    return out;
}

TEST(ToneGenerator, WholeDegreeStepsGiveTheFrequenciesTheConsoleExpects) {
    pelmar::testing::TempFolder folder;
    struct Case {
        int frequency;
        int samples;
        double measured;  // what the stream carries, by SpanDSP's Goertzel
    };
    // 500 Hz: 360 div 16 = 22 degrees a sample = 488.9 Hz; 400 Hz: 18 degrees, exact.
    for (const Case& c : {Case{500, 1600, 488.9}, Case{400, 8000, 400.0}}) {
        auto file = folder / ("tone" + std::to_string(c.frequency));
        ASSERT_EQ(GenTone(file, c.samples, c.frequency, 8000, 1, 31), kToneWritten);
        auto pcm = testing::unshield(testing::readBytes(file));
        ASSERT_EQ(pcm.size(), static_cast<size_t>(c.samples));
        EXPECT_NEAR(
            testing::strongestFrequency(toSigned16(pcm), c.frequency - 30.0, c.frequency + 30.0),
            c.measured, 0.15)
            << c.frequency;
    }
}

TEST(ToneGenerator, GainScalesAroundSilence) {
    pelmar::testing::TempFolder folder;
    ASSERT_EQ(GenTone(folder / "full", 800, 400, 8000, 1, 31), kToneWritten);
    ASSERT_EQ(GenTone(folder / "soft", 800, 400, 8000, 1, 12), kToneWritten);
    auto full = testing::unshield(testing::readBytes(folder / "full"));
    auto soft = testing::unshield(testing::readBytes(folder / "soft"));
    // Sample 0 is at 0 degrees: silence, and silence it stays.
    EXPECT_EQ(full[0], 128);
    EXPECT_EQ(soft[0], 128);
    // 90 degrees (sample 5 at 18 degrees a step): 32000 → 253 at full gain, 12/31 of it softer.
    EXPECT_EQ(full[5], 253);
    EXPECT_EQ(soft[5], 128 + (253 - 128) * 12 / 31);
}

TEST(ToneGenerator, EveryPlayedTypeIsWrittenAndDoubledDleOnly) {
    pelmar::testing::TempFolder folder;
    for (int type : {1, 3, 6, 7, 8, 9, 17}) {
        auto file = folder / ("t" + std::to_string(type));
        ASSERT_EQ(GenTone(file, 8000, 400, 8000, type, 12), kToneWritten) << type;
        auto raw = testing::readBytes(file);
        // Shielded: every DLE comes in pairs.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == 0x10) {
                ASSERT_TRUE(i + 1 < raw.size() && raw[i + 1] == 0x10) << "type " << type;
                ++i;
            }
        }
    }
}

TEST(ToneGenerator, TheImaStreamDecodesInSoxToTheTone) {
    pelmar::testing::TempFolder folder;
    ASSERT_EQ(GenTone(folder / "ima", 8000, 400, 8000, 17, 31), kToneWritten);
    auto block = testing::unshield(testing::readBytes(folder / "ima"));
    // One block of N/2 bytes for N = 7936 (8000 down to a multiple of 256): a wave file with
    // that block size holds it whole.
    ASSERT_EQ(block.size(), 3968u);
    std::string wave = "RIFF";
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(4 + 28 + 8 + static_cast<uint32_t>(block.size()), 4);
    wave += "WAVEfmt ";
    put(20, 4);
    put(17, 2);
    put(1, 2);
    put(8000, 4);
    put(4000, 4);
    put(static_cast<uint32_t>(block.size()), 2);
    put(4, 2);
    put(2, 2);
    put(static_cast<uint32_t>((block.size() - 4) * 2 + 1), 2);
    wave += "data";
    put(static_cast<uint32_t>(block.size()), 4);
    wave.append(block.begin(), block.end());
    pelmar::testing::writeFile(folder / "ima.wav", wave);
    auto decoded = testing::soxDecode(folder / "ima.wav", folder.path());
    ASSERT_GE(decoded.size(), 7900u);
    EXPECT_NEAR(testing::strongestFrequency(decoded, 380.0, 420.0), 400.0, 400.0 * 0.015);
}

TEST(ToneGenerator, FrequenciesTheRateCannotCarryWriteNothing) {
    pelmar::testing::TempFolder folder;
    struct Case {
        int frequency, rate, type, samples;
    };
    for (const Case& c : {Case{0, 8000, 1, 800}, Case{-5, 8000, 1, 800}, Case{4001, 8000, 1, 800},
                          Case{9000, 8000, 1, 800}, Case{400, 0, 1, 800}, Case{400, 8000, 2, 800},
                          Case{400, 8000, 49, 800}, Case{400, 8000, 17, 200}}) {
        auto file = folder / "none";
        EXPECT_EQ(GenTone(file, c.samples, c.frequency, c.rate, c.type, 12), kToneNotWritten)
            << c.frequency << " Hz at " << c.rate << ", type " << c.type;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Half the rate is still a tone (two samples a period).
    EXPECT_EQ(GenTone(folder / "nyquist", 800, 4000, 8000, 1, 12), kToneWritten);
}

}  // namespace
}  // namespace pelmar::voice
