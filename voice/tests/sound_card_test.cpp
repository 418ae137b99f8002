// The sound card through ALSA's aplay and arecord on the "null" device: every stored format
// plays (aplay is given PCM it can read), recordings are wave files sox reads, and a missing
// player or device leaves the card silent with a reason.
#include "pelmar/voice/sound_card.h"

#include <gtest/gtest.h>

#include "pelmar/testing/scoped_env.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_convert.h"
#include "signals.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

using namespace std::chrono_literals;

class SoundCardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<uint8_t> pcm;
        for (int16_t s : testing::speechLike(4000, 3))
            pcm.push_back(static_cast<uint8_t>((s >> 8) + 128));
        testing::writeWave(folder_ / "pcm.wav", kTagPcm, pcm);
    }
    std::filesystem::path made(const char* name, int tag) {
        auto path = folder_ / name;
        EXPECT_TRUE(convertWaveFile(folder_ / "pcm.wav", path, tag).ok());
        return path;
    }
    pelmar::testing::TempFolder folder_;
    pelmar::testing::ScopedEnv device_{"PELMAR_ALSA_DEVICE", "null"};
};

TEST_F(SoundCardTest, PlaysEveryStoredFormat) {
    SoundCard card("", folder_.path());
    for (auto [name, tag] : {std::pair{"a.wav", kTagALaw},
                             {"ima.wav", kTagIma},
                             {"gsm.wav", kTagGsm},
                             {"mu.wav", kTagMuLaw}}) {
        ASSERT_TRUE(card.startPlaying(made(name, tag))) << name << ": " << card.lastError();
        ASSERT_TRUE(card.waitUntilDone(10s)) << name;
        // aplay refuses IMA ADPCM and GSM wave files: status 0 means it was given PCM.
        EXPECT_EQ(card.lastStatus(), 0) << name;
    }
}

TEST_F(SoundCardTest, RecordsAWaveFileSoxReads) {
    SoundCard card("", folder_.path());
    auto target = folder_ / "rec.wav";
    ASSERT_TRUE(card.startRecording(target, 1)) << card.lastError();
    ASSERT_TRUE(card.waitUntilDone(10s));
    EXPECT_EQ(card.lastStatus(), 0);
    auto info = testing::runAndRead({"sox", "--i", target.string()}, folder_ / "info.txt");
    ASSERT_TRUE(info);
    EXPECT_NE(info->find("Sample Rate    : 8000"), std::string::npos) << *info;
    EXPECT_NE(info->find("Precision      : 8-bit"), std::string::npos) << *info;
    EXPECT_NE(info->find("= 8000 samples"), std::string::npos) << *info;
}

TEST_F(SoundCardTest, MissingPlayerOrDeviceOrFileIsSilent) {
    SoundCard noPlayer("", folder_.path(), "pelmar-no-such-player", "pelmar-no-such-recorder");
    EXPECT_FALSE(noPlayer.startPlaying(folder_ / "pcm.wav"));
    EXPECT_FALSE(noPlayer.lastError().empty());
    EXPECT_FALSE(noPlayer.startRecording(folder_ / "rec.wav"));
    EXPECT_FALSE(noPlayer.busy());

    SoundCard card("", folder_.path());
    EXPECT_FALSE(card.startPlaying(folder_ / "missing.wav"));
    ::unsetenv("PELMAR_ALSA_DEVICE");
    SoundCard noDevice("default", folder_.path(), "aplay", "arecord", folder_ / "no-snd");
    EXPECT_FALSE(noDevice.startPlaying(folder_ / "pcm.wav"));
    EXPECT_EQ(noDevice.lastError(), "no sound device");
}

}  // namespace
}  // namespace pelmar::voice
