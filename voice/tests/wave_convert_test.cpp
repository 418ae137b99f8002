// Converting between any two of the five wave formats by name.
#include "pelmar/voice/wave_convert.h"

#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/stream_type.h"
#include "signals.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

TEST(WaveConvert, EveryFormatConvertsToEveryOther) {
    pelmar::testing::TempFolder folder;
    auto pcm = folder / "source.wav";
    testing::writeWave(pcm, kTagPcm, testing::toPcm8(testing::speechLike(4000)));
    const char* names[] = {"pcm8", "alaw", "ulaw", "ima", "gsm"};
    for (const char* from : names) {
        auto source = folder / (std::string(from) + ".wav");
        ASSERT_EQ(convertWave(pcm, source, *waveTagForName(from)), kDone) << from;
        for (const char* to : names) {
            auto target = folder / (std::string(from) + "-" + to + ".wav");
            ASSERT_EQ(convertWave(source, target, *waveTagForName(to)), kDone)
                << from << " to " << to;
            EXPECT_EQ(ChkFormat(target), *waveTagForName(to)) << from << " to " << to;
        }
    }
}

TEST(WaveConvert, UnknownNamesAndBadSourcesFail) {
    EXPECT_FALSE(waveTagForName("mp3"));
    EXPECT_FALSE(waveTagForName("ALAW"));
    pelmar::testing::TempFolder folder;
    pelmar::testing::writeFile(folder / "text.wav", "hello");
    EXPECT_EQ(convertWave(folder / "text.wav", folder / "out.wav", kTagALaw), kNotRiff);
    EXPECT_EQ(convertWave(folder / "text.wav", folder / "out.wav", kTagIma), kNotRiff);
    EXPECT_EQ(convertWave(folder / "missing.wav", folder / "out.wav", kTagGsm), kFailed);
}

}  // namespace
}  // namespace pelmar::voice
