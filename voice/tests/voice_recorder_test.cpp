// Recording every stream type: the same wave file and the same events whatever the read sizes,
// short recordings dropped, and a recording that cannot be placed kept, never overwriting.
#include "pelmar/voice/voice_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/step_table_codec.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"
#include "signals.h"
#include "stream_fixtures.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

const std::vector<int> kStreamTypes = {1, 2, 3, 6, 7, 8, 9, 17, 49};

// A modem's recording: speech coded for the type and shielded, with a key, a fax tone report
// and a busy report far enough apart that no read of 4096 bytes holds two of them.
std::vector<uint8_t> modemRecording(int type) {
    auto coded = testing::modemStream(type, testing::speechLike(120000, 3));
    const std::vector<std::string> events = {
        "\x10"
        "3",
        "\x10"
        "c",
        "\x10"
        "b",
        "\x10"
        "#"};
    std::vector<uint8_t> stream;
    size_t from = 0;
    for (size_t k = 0; k <= events.size(); ++k) {
        size_t to = k < events.size() ? coded.size() * (k + 1) / 5 : coded.size();
        auto part = testing::shielded({coded.begin() + from, coded.begin() + to});
        stream.insert(stream.end(), part.begin(), part.end());
        if (k < events.size())
            stream.insert(stream.end(), events[k].begin(), events[k].end());
        from = to;
    }
    return stream;
}

struct Outcome {
    std::vector<uint8_t> wave;
    std::string keys;
    std::vector<int> events;  // results other than tones, in order
};

Outcome record(const std::filesystem::path& dataFolder, const std::vector<uint8_t>& stream,
               int type, size_t readSize) {
    VoiceRecorder recorder(dataFolder);
    Outcome outcome;
    EXPECT_TRUE(recorder.begin([&](char key) { outcome.keys += key; }));
    if (readSize == 0)
        readSize = stream.size();
    for (size_t at = 0; at < stream.size(); at += readSize) {
        size_t n = std::min(readSize, stream.size() - at);
        int result = recorder.feed(std::span(stream).subspan(at, n), type, 8000);
        if (result != kRecordGoOn && result != kTone450 && result != kTone425)
            outcome.events.push_back(result);
    }
    auto target = dataFolder / "message.wav";
    std::filesystem::remove(target);
    EXPECT_EQ(recorder.save(target, type), kRecordingSaved) << "type " << type;
    outcome.wave = testing::readBytes(target);
    return outcome;
}

class VoiceRecorderTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(folder_ / "TFD"); }
    pelmar::testing::TempFolder folder_;
};

TEST_F(VoiceRecorderTest, ReadSizesChangeNeitherTheWaveFileNorTheEvents) {
    for (int type : kStreamTypes) {
        auto stream = modemRecording(type);
        Outcome whole = record(folder_.path(), stream, type, 0);
        ASSERT_GT(whole.wave.size(), 60u + 256u * 10) << "type " << type;
        EXPECT_EQ(whole.keys, "3#") << "type " << type;
        EXPECT_EQ(whole.events, std::vector<int>{kRecordBusy}) << "type " << type;
        for (size_t readSize : {1, 7, 255, 4096}) {
            Outcome pieces = record(folder_.path(), stream, type, readSize);
            EXPECT_TRUE(pieces.wave == whole.wave) << "type " << type << ", reads of " << readSize;
            EXPECT_EQ(pieces.keys, "3#") << "type " << type << ", reads of " << readSize;
            EXPECT_EQ(pieces.events, (std::vector<int>{kRecordFaxTone, kRecordBusy}))
                << "type " << type << ", reads of " << readSize;
        }
    }
}

// What is kept: the modem's samples coded by one IMA encoder running on across whole blocks of
// 505 (a part block at the end dropped), whatever happens to the data in between.
TEST_F(VoiceRecorderTest, TheWaveFileHoldsTheSamplesCodedInWholeBlocks) {
    auto signal = testing::speechLike(505 * 40 + 300, 11);
    for (int type : {1, 9, 17}) {
        auto coded = testing::modemStream(type, signal);
        std::vector<int16_t> decoded;
        if (type == 1) {
            for (uint8_t byte : coded)
                decoded.push_back(unsigned8ToSigned16(byte));
        } else if (type == 9) {
            StepTableCodec codec;
            codec.decode(coded, decoded);
        } else {
            decodeImaBlocks(std::span(coded).first(coded.size() / kImaBlockBytes * kImaBlockBytes),
                            decoded);
        }
        auto stream = testing::shielded(coded);
        stream.insert(stream.end(), {0x10, 0x03, 'O', 'K'});  // after the end: not sound
        Outcome outcome = record(folder_.path(), stream, type, 1000);
        auto info = readWaveHeader(outcome.wave);
        ASSERT_TRUE(info) << "type " << type;
        EXPECT_EQ(outcome.events, std::vector<int>{kRecordEnd}) << "type " << type;
        auto expected = encodeImaBlocks(decoded);
        ASSERT_EQ(expected.size(), 40u * kImaBlockBytes) << "type " << type;
        EXPECT_TRUE(std::vector<uint8_t>(info->data.begin(), info->data.end()) == expected)
            << "type " << type;
    }
}

TEST_F(VoiceRecorderTest, ARecordingUnderOneHundredCodedBytesLeavesNothing) {
    VoiceRecorder recorder(folder_.path());
    ASSERT_TRUE(recorder.begin({}));
    // 505 samples make one block of 256 bytes; 504 make none.
    std::vector<uint8_t> pcm(504, 0x90);
    recorder.feed(pcm, 1, 8000);
    EXPECT_EQ(recorder.save(folder_ / "short.wav", 1), kRecordingNotSaved);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "short.wav"));
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "TFD"));
}

TEST_F(VoiceRecorderTest, AnExistingTargetIsNeverReplacedAndTheRecordingIsKept) {
    auto target = folder_ / "taken.wav";
    pelmar::testing::writeFile(target, "somebody else's message");
    std::vector<uint8_t> pcm = testing::toUnsigned8(testing::speechLike(8000));
    std::vector<std::filesystem::path> kept;
    for (int attempt = 0; attempt < 2; ++attempt) {
        VoiceRecorder recorder(folder_.path());
        ASSERT_TRUE(recorder.begin({}));
        recorder.feed(testing::shielded(pcm), 1, 8000);
        EXPECT_EQ(recorder.save(target, 1), kRecordingNotSaved);
        kept.push_back(recorder.keptRecording());
    }
    EXPECT_EQ(pelmar::testing::readFile(target), "somebody else's message");
    // Two failed recordings, two kept files, each a whole wave file with the caller's sound.
    ASSERT_NE(kept[0], kept[1]);
    for (const auto& file : kept) {
        EXPECT_EQ(file.parent_path(), folder_ / "TFD");
        auto bytes = testing::readBytes(file);
        auto info = readWaveHeader(bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->formatTag, 17);
        EXPECT_EQ(info->data.size(), 15u * kImaBlockBytes);  // 8000 samples: 15 whole blocks
    }
}

TEST_F(VoiceRecorderTest, AnUnwritableTargetKeepsTheRecording) {
    VoiceRecorder recorder(folder_.path());
    ASSERT_TRUE(recorder.begin({}));
    recorder.feed(testing::shielded(testing::toUnsigned8(testing::speechLike(4000))), 1, 8000);
    EXPECT_EQ(recorder.save(folder_ / "no such folder" / "m.wav", 1), kRecordingNotSaved);
    ASSERT_FALSE(recorder.keptRecording().empty());
    EXPECT_TRUE(std::filesystem::exists(recorder.keptRecording()));
}

TEST_F(VoiceRecorderTest, WithoutAWorkFolderNothingStarts) {
    pelmar::testing::TempFolder bare;
    VoiceRecorder recorder(bare.path());
    EXPECT_FALSE(recorder.begin({}));
    EXPECT_EQ(recorder.feed(std::vector<uint8_t>(600, 0x80), 1, 8000), kRecordGoOn);
    EXPECT_EQ(recorder.save(bare / "m.wav", 1), kRecordingNotSaved);

    // The process-wide recorder finds the data folder as every program does.
    ::setenv("PELMAR_HOME", bare.path().c_str(), 1);
    EXPECT_EQ(RBegin({}), 0);
    std::filesystem::create_directory(bare / "TFD");
    EXPECT_EQ(RBegin({}), 1);
    std::vector<uint8_t> pcm = testing::toUnsigned8(testing::speechLike(2000));
    EXPECT_EQ(GetVData(pcm, 1, 8000), kRecordGoOn);
    EXPECT_EQ(SaveRecArr(bare / "m.wav", 1), kRecordingSaved);
    EXPECT_TRUE(std::filesystem::exists(bare / "m.wav"));
    ::unsetenv("PELMAR_HOME");
}

TEST_F(VoiceRecorderTest, ModemBlocksWithAHostileStepIndexAreRecodedSafely) {
    auto blocks = testing::modemStream(17, testing::speechLike(505 * 6));
    for (size_t at = 0; at < blocks.size(); at += kImaBlockBytes)
        blocks[at + 2] = 200;  // step index far past the table
    VoiceRecorder recorder(folder_.path());
    ASSERT_TRUE(recorder.begin({}));
    recorder.feed(testing::shielded(blocks), 17, 8000);
    ASSERT_EQ(recorder.save(folder_ / "m.wav", 17), kRecordingSaved);
    auto bytes = testing::readBytes(folder_ / "m.wav");
    auto info = readWaveHeader(bytes);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->data.size(), blocks.size());
    // Standard blocks from a fresh encoder: every header's step index is in the table.
    for (size_t at = 0; at < info->data.size(); at += kImaBlockBytes)
        EXPECT_LE(info->data[at + 2], kImaMaxStepIndex);
}

}  // namespace
}  // namespace pelmar::voice
