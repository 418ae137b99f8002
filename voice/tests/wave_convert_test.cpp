// Converting between any two of the five wave formats by name.
#include "pelmar/voice/wave_convert.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_file.h"
#include "signals.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

// Each of the five named formats is first made from one 8-bit PCM source and then converted to all
// five, including itself. That gives 25 pairs, and each target's tag is checked through ChkFormat.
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
    // Names match case-sensitively: "alaw" is known, as the loop above shows, but "ALAW" is not.
    EXPECT_FALSE(waveTagForName("mp3"));
    EXPECT_FALSE(waveTagForName("ALAW"));
    pelmar::testing::TempFolder folder;
    pelmar::testing::writeFile(folder / "text.wav", "hello");
    // A five-byte text file is rejected as not RIFF whatever the target format, while a missing
    // source gets the general failure code.
    EXPECT_EQ(convertWave(folder / "text.wav", folder / "out.wav", kTagALaw), kNotRiff);
    EXPECT_EQ(convertWave(folder / "text.wav", folder / "out.wav", kTagIma), kNotRiff);
    EXPECT_EQ(convertWave(folder / "missing.wav", folder / "out.wav", kTagGsm), kFailed);
}

// The sample data of a wave file the library wrote.
size_t dataBytesOf(const std::filesystem::path& path) {
    // Gives 0 when the header cannot be read, a value none of the cases below expect.
    std::vector<uint8_t> bytes = testing::readBytes(path);
    std::optional<WaveInfo> info = readWaveHeader(bytes);
    return info ? info->data.size() : 0;
}

TEST(WaveConvert, NothingBecomesAnEmptySuccessAndNoSampleIsDropped) {
    pelmar::testing::TempFolder folder;
    testing::writeWave(folder / "empty.wav", kTagPcm, {});
    // A valid header with zero data bytes gives NoSound rather than an empty output file.
    EXPECT_EQ(convertWaveFile(folder / "empty.wav", folder / "out.wav", kTagALaw).fault,
              WaveFault::NoSound);
    // The header alone, without a data chunk.
    std::vector<uint8_t> header = testing::readBytes(folder / "empty.wav");
    // With empty data the header ends in "data" and a zero length, so dropping 8 bytes removes the
    // whole data chunk header.
    header.resize(header.size() - 8);
    pelmar::testing::writeFile(folder / "nodata.wav", std::string(header.begin(), header.end()));
    EXPECT_EQ(convertWaveFile(folder / "nodata.wav", folder / "out.wav", kTagIma).fault,
              WaveFault::NoSound);
    // Neither failed conversion leaves an output file behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));

    // Block formats hold whole blocks: the rest is padded, never dropped.
    struct Case {
        size_t samples;
        int tag;
        size_t bytes;
    };
    // A block of 256 IMA bytes holds 505 samples, so 100 samples need one block and 600 need two.
    // A 65-byte GSM block holds 320 samples, so 100 need one and 321 need two. A-law stores one
    // byte per sample.
    for (Case c : {Case{100, kTagIma, kImaBlockBytes}, Case{600, kTagIma, 2 * kImaBlockBytes},
                   Case{100, kTagGsm, kGsmBlockBytes}, Case{321, kTagGsm, 2 * kGsmBlockBytes},
                   Case{100, kTagALaw, 100}}) {
        auto source = folder / ("short" + std::to_string(c.samples) + ".wav");
        testing::writeWave(source, kTagPcm, testing::toPcm8(testing::speechLike(c.samples)));
        auto target =
            folder / ("short" + std::to_string(c.samples) + "-" + std::to_string(c.tag) + ".wav");
        ASSERT_TRUE(convertWaveFile(source, target, c.tag).ok()) << c.samples;
        EXPECT_EQ(dataBytesOf(target), c.bytes) << c.samples << " samples, tag " << c.tag;
    }
}

TEST(WaveConvert, TheTargetIsReplacedWholeOrLeftAsItWas) {
    pelmar::testing::TempFolder folder;
    auto source = folder / "source.wav";
    // 20000 data bytes, well past the 4096-byte file size limit set below.
    testing::writeWave(source, kTagALaw, std::vector<uint8_t>(20000, 0x55));
    const std::string old = "the user's old greeting";

    // A link at the target's name is replaced, never written through.
    pelmar::testing::writeFile(folder / "elsewhere.wav", old);
    std::filesystem::create_symlink(folder / "elsewhere.wav", folder / "link.wav");
    // For each tag the link's destination keeps its old content and the link is replaced by a
    // regular file. The link is then recreated for the next pass.
    for (int tag : {kTagALaw, kTagMuLaw}) {  // the same format (copied) and another
        ASSERT_TRUE(convertWaveFile(source, folder / "link.wav", tag).ok());
        EXPECT_EQ(pelmar::testing::readFile(folder / "elsewhere.wav"), old);
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "link.wav"));
        std::filesystem::remove(folder / "link.wav");
        std::filesystem::create_symlink(folder / "elsewhere.wav", folder / "link.wav");
    }

    // The file size limit stands for a full disk: the old target stays byte for byte.
    pelmar::testing::writeFile(folder / "target.wav", old);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would kill the test process; ignoring it makes
    // the write fail with an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved limit can be restored afterwards.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    WaveConversion same = convertWaveFile(source, folder / "target.wav", kTagALaw);
    WaveConversion other = convertWaveFile(source, folder / "target.wav", kTagIma);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // The copy path (A-law to A-law) and the re-encode path (to IMA) must both report
    // TargetUnwritable, blame the target and say in the detail that it is unchanged.
    for (const WaveConversion& result : {same, other}) {
        EXPECT_EQ(result.fault, WaveFault::TargetUnwritable);
        EXPECT_TRUE(result.targetAtFault());
        EXPECT_NE(result.detail.find("unchanged"), std::string::npos) << result.detail;
    }
    EXPECT_EQ(pelmar::testing::readFile(folder / "target.wav"), old);

    // The source as its own target, also through a link.
    const std::vector<uint8_t> sourceBytes = testing::readBytes(source);
    // Converting a file onto itself, directly or through a symlink, is refused with SameFile; the
    // source bytes are compared afterwards to show they are untouched.
    EXPECT_EQ(convertWaveFile(source, source, kTagALaw).fault, WaveFault::SameFile);
    std::filesystem::create_symlink(source, folder / "again.wav");
    EXPECT_EQ(convertWaveFile(source, folder / "again.wav", kTagIma).fault, WaveFault::SameFile);
    EXPECT_EQ(testing::readBytes(source), sourceBytes);
}

}  // namespace
}  // namespace pelmar::voice
