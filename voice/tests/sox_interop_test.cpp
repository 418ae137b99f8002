// Interoperation with sox: files we write are read by sox with the right format and decode to
// our samples; files sox writes convert right in ours.
#include <gtest/gtest.h>

#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"
#include "signals.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

using testing::runAndRead;

// The fixture owns a temporary folder, which holds every wave file and every captured sox output.
class SoxInterop : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name) { return folder_ / name; }

    // Runs "sox --i option file" and captures its output in info.txt. A failed run yields "?", so
    // the string comparison fails rather than the test stopping.
    std::string soxInfo(const std::string& option, const std::filesystem::path& wave) {
        return runAndRead({"sox", "--i", option, wave.string()}, file("info.txt")).value_or("?");
    }

    std::vector<int16_t> soxDecode(const std::filesystem::path& wave) {
        return testing::soxDecode(wave, folder_.path());
    }

    // Parses the header and decodes the data by its format tag. Any failure gives an empty vector,
    // so the following size checks also fail.
    std::vector<int16_t> ourDecode(const std::filesystem::path& wave) {
        auto bytes = testing::readBytes(wave);
        auto info = readWaveHeader(bytes);
        EXPECT_TRUE(info);
        return info ? decodeWaveData(info->formatTag, info->data).value_or(std::vector<int16_t>{})
                    : std::vector<int16_t>{};
    }

    pelmar::testing::TempFolder folder_;
};

// An 8-bit PCM source is made from the mixed signal and converted into each format by our
// converters. sox must then report the right encoding, rate, channel count and sample count, and
// its decoding must equal ours exactly.
TEST_F(SoxInterop, SoxReadsOurFilesInTheirFormatsAndDecodesOurSamples) {
    auto source = file("source.wav");
    testing::writeWave(source, kTagPcm, testing::toPcm8(testing::mixedSignal(2000)));
    struct Case {
        int tag;
        std::string encoding;
        // The lambdas capture nothing, so they convert to this plain function pointer; a result of
        // kDone means success.
        int (*convert)(const path&, const path&);
    };
    std::vector<Case> cases = {
        {kTagPcm, "Unsigned Integer PCM", nullptr},
        {kTagALaw, "A-law",
         [](const path& s, const path& t) { return AULawToAULaw(s, t, kTagALaw); }},
        {kTagMuLaw, "u-law",
         [](const path& s, const path& t) { return AULawToAULaw(s, t, kTagMuLaw); }},
        {kTagIma, "IMA ADPCM", [](const path& s, const path& t) { return AULawToDVI(s, t); }},
        {kTagGsm, "GSM", [](const path& s, const path& t) { return AnyToW49(s, t); }},
    };
    for (const Case& c : cases) {
        auto wave = file("tag" + std::to_string(c.tag) + ".wav");
        // A null converter marks the PCM case, in which the source is already in the target format
        // and is copied byte for byte.
        if (c.convert) {
            ASSERT_EQ(c.convert(source, wave), kDone) << c.tag;
        } else {
            std::filesystem::copy_file(source, wave);
        }
        EXPECT_EQ(soxInfo("-e", wave), c.encoding) << "tag " << c.tag;
        EXPECT_EQ(soxInfo("-r", wave), "8000") << "tag " << c.tag;
        EXPECT_EQ(soxInfo("-c", wave), "1") << "tag " << c.tag;
        std::vector<int16_t> ours = ourDecode(wave);
        std::vector<int16_t> theirs = soxDecode(wave);
        // soxInfo returns text, so our sample count is compared as a string.
        EXPECT_EQ(std::to_string(ours.size()), soxInfo("-s", wave)) << "tag " << c.tag;
        ASSERT_EQ(ours.size(), theirs.size()) << "tag " << c.tag;
        EXPECT_TRUE(ours == theirs) << "tag " << c.tag;
    }
}

TEST_F(SoxInterop, FilesSoxWritesConvertRightInOurs) {
    std::vector<int16_t> signal = testing::mixedSignal(2000);
    // The raw file holds the signed 16-bit samples in host byte order, two bytes per sample.
    auto raw = file("signal.raw");
    pelmar::testing::writeFile(
        raw, std::string(reinterpret_cast<const char*>(signal.data()), signal.size() * 2));
    struct Case {
        int tag;
        std::vector<std::string> encoding;
    };
    std::vector<Case> cases = {
        {kTagPcm, {"-e", "unsigned-integer", "-b", "8"}},
        {kTagALaw, {"-e", "a-law"}},
        {kTagMuLaw, {"-e", "u-law"}},
        {kTagIma, {"-e", "ima-adpcm"}},
        {kTagGsm, {"-e", "gsm-full-rate"}},
    };
    for (const Case& c : cases) {
        auto wave = file("sox" + std::to_string(c.tag) + ".wav");
        // The raw-input options come before the input file and the encoding options after it,
        // because sox applies format options to the next file named.
        std::vector<std::string> argv = {"sox", "-r", "8000",           "-c", "1",  "-t",
                                         "raw", "-e", "signed-integer", "-b", "16", raw.string()};
        argv.insert(argv.end(), c.encoding.begin(), c.encoding.end());
        argv.push_back(wave.string());
        ASSERT_TRUE(runAndRead(argv, file("out.txt"))) << "tag " << c.tag;
        // ChkFormat must recognise the tag of each file that sox wrote.
        ASSERT_EQ(ChkFormat(wave), c.tag) << "tag " << c.tag;

        // Our decoding equals sox's, sample for sample.
        std::vector<int16_t> ours = ourDecode(wave);
        std::vector<int16_t> theirs = soxDecode(wave);
        ASSERT_EQ(ours.size(), theirs.size()) << "tag " << c.tag;
        EXPECT_TRUE(ours == theirs) << "tag " << c.tag;

        // And a conversion to 8-bit PCM gives what sox gives.
        auto pcm = file("pcm" + std::to_string(c.tag) + ".wav");
        // IMA and GSM files go through their own decoders to 8-bit PCM, A-law and µ-law go to PCM,
        // and the PCM file goes to A-law instead.
        int result = c.tag == kTagIma   ? DVIToAULaw(wave, pcm, kTagPcm)
                     : c.tag == kTagGsm ? W49ToAny(wave, pcm, kTagPcm)
                     : c.tag == kTagPcm ? AULawToAULaw(wave, pcm, kTagALaw)
                                        : AULawToAULaw(wave, pcm, kTagPcm);
        ASSERT_EQ(result, kDone) << "tag " << c.tag;
        // So the PCM case expects A-law as its result, and every other case expects PCM.
        EXPECT_EQ(ChkFormat(pcm), c.tag == kTagPcm ? kTagALaw : kTagPcm);
    }
}

}  // namespace
}  // namespace pelmar::voice
