// The caller's number in the two-of-six code: answers made with SpanDSP's tone generator,
// carried as the engine carries them (the modem's IMA blocks, the recorder, conversion to 8-bit
// PCM), framed, rotated, at every rate, in noise; and files that hold no answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/caller_number_decoder.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/voice_recorder.h"
#include "stream_fixtures.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

const std::map<char, std::pair<int, int>> kPairs = {
    {'0', {1300, 1500}}, {'1', {700, 900}},   {'2', {700, 1100}},  {'3', {900, 1100}},
    {'4', {700, 1300}},  {'5', {900, 1300}},  {'6', {1100, 1300}}, {'7', {700, 1500}},
    {'8', {900, 1500}},  {'9', {1100, 1500}}, {'P', {1300, 1700}}, {'S', {1100, 1700}},
};

struct Answer {
    std::string symbols;
    int rate = 8000;
    int levelDbm0 = -10;
    int noiseDbm0 = 0;  // 0: none
};

// 40 ms a symbol, no gaps, silence before and after. At a modem rate R the modem's samples
// are made at 8000 with every frequency scaled by 8000/R.
std::vector<int16_t> answerSignal(const Answer& answer) {
    const size_t symbolSamples = static_cast<size_t>(answer.rate) / 25;
    const double scale = 8000.0 / answer.rate;
    std::vector<int16_t> signal(800, 0);
    for (char symbol : answer.symbols) {
        auto [f1, f2] = kPairs.at(symbol);
        auto piece =
            testing::spandspTone(symbolSamples, static_cast<int>(f1 * scale), answer.levelDbm0,
                                 static_cast<int>(f2 * scale), answer.levelDbm0);
        signal.insert(signal.end(), piece.begin(), piece.end());
    }
    signal.resize(signal.size() + 2000, 0);
    if (answer.noiseDbm0 != 0)
        testing::addSpandspNoise(signal, answer.noiseDbm0);
    return signal;
}

class CallerNumber : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(folder_ / "TFD"); }

    // The engine's way: IMA blocks from the modem → recorder → 8-bit PCM file → RetNum.
    int decode(const Answer& answer, int digits, std::string& number) {
        auto blocks = testing::modemStream(17, answerSignal(answer));
        VoiceRecorder recorder(folder_.path());
        EXPECT_TRUE(recorder.begin({}));
        recorder.feed(testing::shielded(blocks), 17, answer.rate);
        auto ima = folder_ / "answer-ima.wav";
        auto pcm = folder_ / "answer.wav";
        std::filesystem::remove(ima);
        std::filesystem::remove(pcm);
        EXPECT_EQ(recorder.save(ima, 17), kRecordingSaved);
        EXPECT_EQ(DVIToAULaw(ima, pcm, 1), kDone);
        return RetNum(pcm, number, digits, answer.rate);
    }

    pelmar::testing::TempFolder folder_;
};

TEST_F(CallerNumber, AnswersAreFramedWithCategoryRepeatsAndRotation) {
    struct Case {
        const char* name;
        std::string symbols;
        int digits;
        int result;
        std::string number;
    };
    const std::vector<Case> cases = {
        // S, five symbols, S, three digits: the first dropped, the fifth the category, the
        // middle three read backwards.
        {"S, 5 symbols, S", "S91234S", 3, kCallerNumberDecoded, "(4) 321"},
        // Seven digits go last digit first; a "P" stands for the digit after it ("P2" for
        // 2-2); the category comes before the closing S.
        {"seven digits, category, repeat", "S30654P217S", 7, kCallerNumberDecoded, "(7) 1224560"},
        {"two-symbol category", "S36543P2197S", 7, kCallerNumberDecoded, "(79) 1223456"},
        // The capture missed the first S: the transmission runs from the start to the S.
        {"capture starting after the frame's S", "3654321S36", 6, kCallerNumberDecoded, "123456"},
        // Too few symbols between the marks for the digits asked: the raw symbols.
        {"no frame", "S123S", 5, 5, "S123S"},
    };
    for (const Case& c : cases) {
        std::string number;
        EXPECT_EQ(decode({c.symbols}, c.digits, number), c.result) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

TEST_F(CallerNumber, EveryRateAndNoise) {
    for (int rate : {7200, 8000, 9600}) {
        std::string number;
        EXPECT_EQ(decode({"S91234S", rate}, 3, number), kCallerNumberDecoded) << rate;
        EXPECT_EQ(number, "(4) 321") << rate;
    }
    // Noise 20 dB under each tone.
    std::string number;
    EXPECT_EQ(decode({"S30654P217S", 8000, -12, -32}, 7, number), kCallerNumberDecoded);
    EXPECT_EQ(number, "(7) 1224560");
}

TEST_F(CallerNumber, LowestLevelThatStillDecodes) {
    int lowest = 0;
    for (int level = -10; level >= -40; --level) {
        std::string number;
        if (decode({"S91234S", 8000, level}, 3, number) != kCallerNumberDecoded ||
            number != "(4) 321")
            break;
        lowest = level;
    }
    std::printf("lowest level per tone that decodes: %d dBm0\n", lowest);
    // The decision threshold of the filters (power 100 over 280 samples) sits near -20 dBm0.
    EXPECT_LE(lowest, -18);
}

TEST_F(CallerNumber, FilesWithoutAnAnswerGiveNothing) {
    std::string number = "left over";
    EXPECT_EQ(RetNum(folder_ / "missing.wav", number, 7, 8000), kNoCallerNumber);
    EXPECT_TRUE(number.empty());
    testing::writeWave(folder_ / "short.wav", 1, std::vector<uint8_t>(3000, 128));
    EXPECT_EQ(RetNum(folder_ / "short.wav", number, 7, 8000), kNoCallerNumber);
    testing::writeWave(folder_ / "silent.wav", 1, std::vector<uint8_t>(16000, 128));
    EXPECT_EQ(RetNum(folder_ / "silent.wav", number, 7, 8000), kNoCallerNumber);
    // Noise with no two-of-six symbol in it.
    std::vector<int16_t> hiss(16000, 0);
    testing::addSpandspNoise(hiss, -50);
    testing::writeWave(folder_ / "hiss.wav", 1, testing::toUnsigned8(hiss));
    EXPECT_EQ(RetNum(folder_ / "hiss.wav", number, 7, 8000), kNoCallerNumber);
}

TEST_F(CallerNumber, HostileFilesAreReadWithinTheirData) {
    auto signal = testing::toUnsigned8(answerSignal({"S91234S"}));
    std::string good(signal.begin(), signal.end());
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // A "data" chunk hidden in a LIST chunk, before the real one, with a length far past the end.
    std::string hidden =
        std::string("RIFF") + le32(0) + "WAVEfmt " + le32(16) +
        std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 16) +
        "LIST" + le32(8) + "data" + le32(0x7FFFFFF0) + "data" +
        le32(static_cast<uint32_t>(good.size())) + good;
    pelmar::testing::writeFile(folder_ / "hidden.wav", hidden);
    std::string number;
    EXPECT_EQ(RetNum(folder_ / "hidden.wav", number, 3, 8000), kCallerNumberDecoded);
    EXPECT_EQ(number, "(4) 321");
    // A header cut short, then bytes.
    pelmar::testing::writeFile(folder_ / "cut.wav", "RIFF\x10\x00\x00\x00WAVEfm" + good);
    EXPECT_GE(RetNum(folder_ / "cut.wav", number, 3, 8000), 0);
    // Digit counts outside 1..15 are taken at the nearest end.
    testing::writeWave(folder_ / "answer.wav", 1, signal);
    EXPECT_EQ(RetNum(folder_ / "answer.wav", number, 0, 8000),
              RetNum(folder_ / "answer.wav", number, 1, 8000));
    int many = RetNum(folder_ / "answer.wav", number, 1000, 8000);
    EXPECT_GE(many, 0);
    EXPECT_LE(many, 100);
}

}  // namespace
}  // namespace pelmar::voice
