// The menu's announcements: the pieces each count is said with in both languages, and joining
// real piece files into the file that is played.
#include "pelmar/engine/spoken_phrase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"

namespace pelmar::engine {
namespace {

using Pieces = std::vector<std::string>;

// One row: the pieces for a count in English messages, Russian messages and Russian faxes.
struct CountCase {
    int count;
    Pieces englishMessages, russianMessages, russianFaxes;
};

// The table fixes the rules: 0 is said as "no" with the plural; above 20 tens and units are
// separate pieces and the units digit picks the Russian noun form (21 singular, 23 the _2 form);
// 11 stays plural; 100 and above become more_than_99 with the plural.
TEST(SpokenPhrase, CountsInBothLanguages) {
    const CountCase cases[] = {
        {0, {"no.wav", "messages.wav"}, {"no.wav", "messages.wav"}, {"no.wav", "faxes.wav"}},
        {1, {"1.wav", "message.wav"}, {"1_1.wav", "message.wav"}, {"1.wav", "fax.wav"}},
        {2, {"2.wav", "messages.wav"}, {"2.wav", "messages_2.wav"}, {"2.wav", "faxes_2.wav"}},
        {5, {"5.wav", "messages.wav"}, {"5.wav", "messages.wav"}, {"5.wav", "faxes.wav"}},
        {11, {"11.wav", "messages.wav"}, {"11.wav", "messages.wav"}, {"11.wav", "faxes.wav"}},
        {21,
         {"20.wav", "1.wav", "messages.wav"},
         {"20.wav", "1_1.wav", "message.wav"},
         {"20.wav", "1.wav", "fax.wav"}},
        {23,
         {"20.wav", "3.wav", "messages.wav"},
         {"20.wav", "3.wav", "messages_2.wav"},
         {"20.wav", "3.wav", "faxes_2.wav"}},
        {60, {"60.wav", "messages.wav"}, {"60.wav", "messages.wav"}, {"60.wav", "faxes.wav"}},
        {99,
         {"90.wav", "9.wav", "messages.wav"},
         {"90.wav", "9.wav", "messages.wav"},
         {"90.wav", "9.wav", "faxes.wav"}},
        {100,
         {"more_than_99.wav", "messages.wav"},
         {"more_than_99.wav", "messages.wav"},
         {"more_than_99.wav", "faxes.wav"}},
        // Above 100 the units digit must not pick a singular or paucal noun.
        {101,
         {"more_than_99.wav", "messages.wav"},
         {"more_than_99.wav", "messages.wav"},
         {"more_than_99.wav", "faxes.wav"}},
    };
    for (const CountCase& c : cases) {
        EXPECT_EQ(countPieces(c.count, CountedNoun::message, false), c.englishMessages) << c.count;
        // Russian one with message takes 1_1.wav, while with fax it takes plain 1.wav.
        EXPECT_EQ(countPieces(c.count, CountedNoun::message, true), c.russianMessages) << c.count;
        EXPECT_EQ(countPieces(c.count, CountedNoun::fax, true), c.russianFaxes) << c.count;
    }
    EXPECT_EQ(countPieces(1, CountedNoun::fax, false), (Pieces{"1.wav", "fax.wav"}));
    // 14 ends in 4 yet takes the plain plural, like 11.
    EXPECT_EQ(countPieces(14, CountedNoun::fax, true), (Pieces{"14.wav", "faxes.wav"}));
}

TEST(SpokenPhrase, MenuAnnouncements) {
    // A zero fax count is still spoken, as "no faxes", after "and".
    EXPECT_EQ(youHavePhrase(23, 0, false),
              (Pieces{"you_have.wav", "20.wav", "3.wav", "messages.wav", "and.wav", "no.wav",
                      "faxes.wav"}));
    EXPECT_EQ(youHaveMessagesPhrase(21, true),
              (Pieces{"you_have.wav", "20.wav", "1_1.wav", "message.wav"}));
    EXPECT_EQ(youHaveFaxesPhrase(1, false), (Pieces{"you_have.wav", "1.wav", "fax.wav"}));
    EXPECT_EQ(messageDeletedPhrase(2), (Pieces{"message.wav", "2.wav", "deleted.wav"}));
}

// A piece of `count` samples of one level, as an 8-bit PCM file.
void writePiece(const std::filesystem::path& path, int16_t level, size_t count) {
    // ASSERT here ends only this helper, so a failed write shows up later in the test as missing
    // or skipped pieces.
    const std::vector<int16_t> samples(count, level);
    const auto data = voice::encodeWaveData(1, samples);
    ASSERT_TRUE(data);
    ASSERT_TRUE(voice::writeVoiceFile(path, voice::makeWaveHeader(1, uint32_t(data->size())), *data));
}

// Any unreadable file or header gives an empty vector, so a bad join fails the size check instead
// of crashing.
std::vector<int16_t> samplesOf(const std::filesystem::path& path) {
    const auto bytes = voice::readVoiceFile(path);
    const auto info = bytes ? voice::readWaveHeader(*bytes) : std::nullopt;
    if (!info) return {};
    return voice::decodeWaveData(info->formatTag, info->data).value_or(std::vector<int16_t>{});
}

// A missing piece (and.wav) and an unreadable one (messages.wav) are both skipped and named, while
// the rest are joined in the order given.
TEST(SpokenPhrase, JoinsPiecesInOrderAndSkipsMissingOnes) {
    testing::TempFolder folder;
    writePiece(folder / "you_have.wav", 8000, 400);
    writePiece(folder / "2.wav", -8000, 300);
    // RIFF text without a valid wave header must count as unreadable, not as sound.
    testing::writeFile(folder / "messages.wav", "RIFF but not a wave file");
    const auto target = folder / "joined.wav";

    const BuiltPhrase built =
        buildPhrase(folder.path(), {"you_have.wav", "and.wav", "2.wav", "messages.wav"}, target);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.skipped, (Pieces{"and.wav", "messages.wav"}));
    const auto joined = samplesOf(target);
    // 400 samples of you_have.wav plus 300 of 2.wav give 700; indices 399 and 400 straddle the
    // seam, showing order and levels kept.
    ASSERT_EQ(joined.size(), 700u);
    EXPECT_GT(joined.front(), 7000);
    EXPECT_GT(joined[399], 7000);
    EXPECT_LT(joined[400], -7000);
    EXPECT_LT(joined.back(), -7000);

    // Nothing to say: no file is written and the play is skipped.
    EXPECT_FALSE(buildPhrase(folder.path(), {"no.wav"}, folder / "none.wav").ok);
    // When every piece is skipped, the result is not ok and no target file is created.
    EXPECT_FALSE(std::filesystem::exists(folder / "none.wav"));
}

// Ten pieces of 4800 samples each, 0.6 s at 8000 samples per second, joined into a long
// announcement plus a deletion phrase.
TEST(SpokenPhrase, ThreeNumberPhraseIsBuiltQuickly) {
    testing::TempFolder folder;
    // Pieces about as long as spoken words (0.6 s each).
    for (const char* name : {"you_have.wav", "20.wav", "3.wav", "messages_2.wav", "and.wav",
                             "90.wav", "9.wav", "faxes.wav", "message.wav", "deleted.wav"})
        writePiece(folder / name, 4000, 4800);
    std::vector<std::string> pieces = youHavePhrase(23, 99, true);
    const auto deleted = messageDeletedPhrase(23);
    pieces.insert(pieces.end(), deleted.begin(), deleted.end());

    // steady_clock is unaffected by changes to the wall clock during the measurement.
    const auto start = std::chrono::steady_clock::now();
    const BuiltPhrase built = buildPhrase(folder.path(), pieces, folder / "joined.wav");
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(built.ok);
    // Every piece named by both phrases was written above, so nothing may be skipped.
    EXPECT_TRUE(built.skipped.empty());
    // The build must finish within 50 ms; the printed time is for information only.
    EXPECT_LT(took, std::chrono::milliseconds(50));
    std::printf("three-number phrase (%zu pieces) built in %.2f ms\n", pieces.size(),
                std::chrono::duration<double, std::milli>(took).count());
}

}  // namespace
}  // namespace pelmar::engine
