// pmfax info on each voice modem of the virtual line finds what the line's README promises the
// engine: the command set, the family, the line code and the compression chosen.
#include <gtest/gtest.h>

#include <cmath>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/child_process.h"
#include "pelmar/vline/virtual_line.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"

namespace {

using namespace std::chrono_literals;

// One virtual line holds four voice modems, one per preset; pmfax info runs on each in turn, and
// its log must contain every line listed for that preset.
TEST(PmfaxVoice, InfoFindsEachPresetsVoiceSetFamilyLineAndCompression) {
    pelmar::testing::TempFolder folder;
    ::setenv("PELMAR_HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // Each case pairs a preset with the texts that must each appear in info's output.
    struct Case {
        const char* preset;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"plusv",
         {"command set +V", "Voice family: 0", "Voice line code: 4",
          "Compression chosen: 129,8000 (stream type 17)"}},
        {"plusv-pcm",
         {"command set +V", "Voice family: 7", "Voice line code: 7",
          "Compression chosen: 1,8000 (stream type 1)", "8-bit PCM needs 80000"}},
        {"hash-ima",
         {"command set #", "Voice family: 3", "Voice line code: 6",
          "Compression chosen: 1 (stream type 17)"}},
        {"hash",
         {"command set #", "Voice family: 0", "Voice line code: 13",
          "Compressions: IMA ADPCM 129,8000, A-law 130,8000"}},
    };
    std::vector<std::string> args;
    for (size_t i = 0; i < std::size(cases); ++i) {
        args.push_back("--voice-modem");
        // Modem i is folder/vm<i> on number 10<i>, so vm0=100 up to vm3=103, each with its own
        // preset.
        args.push_back((folder / ("vm" + std::to_string(i))).string() + "=10" + std::to_string(i) +
                       ",preset=" + cases[i].preset);
    }
    args.insert(args.end(), {"--timeout", "60"});
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(args, folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    // The info runs go one after another, each allowed 30 s, inside the line's 60 s timeout.
    for (size_t i = 0; i < std::size(cases); ++i) {
        pelmar::vline::ChildProcess info;
        auto log = folder / ("info" + std::to_string(i) + ".log");
        ASSERT_TRUE(info.start(
            {PMFAX_PROGRAM, "info", "--device", (folder / ("vm" + std::to_string(i))).string()},
            log.string(), &error));
        EXPECT_EQ(info.wait(30s), 0) << cases[i].preset;
        std::string said = pelmar::testing::readFile(log);
        for (const char* expected : cases[i].lines)
            EXPECT_NE(said.find(expected), std::string::npos)
                << cases[i].preset << ": " << expected << "\n"
                << said;
    }
    // No --calls count was given to the line, so it is stopped here rather than waited on.
    line->stop();
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

// Samples of a wave file: 16-bit PCM read as it is, any other format the voice library reads.
std::vector<int16_t> samplesOf(const std::filesystem::path& file) {
    // A file that cannot be read, or a header that cannot be parsed, gives an empty vector, which
    // the callers' size checks then catch.
    auto bytes = pelmar::voice::readVoiceFile(file);
    auto info = bytes ? pelmar::voice::readWaveHeader(*bytes) : std::nullopt;
    if (!info) return {};
    // Format tag 1 with 16 bits is plain PCM: each sample is two little-endian bytes, so 0x34 then
    // 0x12 gives 0x1234; an odd last byte is dropped.
    if (info->formatTag == 1 && info->bitsPerSample == 16) {
        std::vector<int16_t> out(info->data.size() / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(info->data[2 * i] | (info->data[2 * i + 1] << 8));
        return out;
    }
    // Any other format goes to the library decoder, and a format it cannot decode also gives an
    // empty vector.
    return pelmar::voice::decodeWaveData(info->formatTag, info->data).value_or(std::vector<int16_t>{});
}

// The best normalised cross-correlation of `sent` found anywhere in `heard`.
double bestCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard) {
    double best = 0;
    // Lags step by 2 while more than half of sent still overlaps heard: with 16000 sent and 20000
    // heard samples, lag runs from 0 to 11998, and at lag 10000 only 10000 samples are compared.
    for (size_t lag = 0; lag + sent.size() / 2 < heard.size(); lag += 2) {
        double xy = 0, xx = 0, yy = 0;
        const size_t n = std::min(sent.size(), heard.size() - lag);
        // Only every third sample is used, which lightens the work while keeping the correlation's
        // shape.
        for (size_t i = 0; i < n; i += 3) {
            const double x = sent[i], y = heard[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // Each lag's value is the cosine of the two sample vectors, from -1 to 1. Silence on
        // either side is skipped, and since best starts at 0, negative matches, an empty heard or
        // a heard shorter than half of sent all give 0.
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// A caller waits for the beep, speaks and hangs up: it heard the installed greeting of the
// language (the shipped voice sets), then the 700 Hz beep; its message is kept in InBox, read by
// sox, and journalled as new.
class PmfaxAnswer : public ::testing::TestWithParam<bool> {};

// The test makes the caller's message with sox, starts a line with one voice modem and a scripted
// party, and runs pmfax answer for one call. It then checks the stored path, the greeting, the
// recording, the file's encoding and the journal, in that order.
TEST_P(PmfaxAnswer, KeepsACallersMessageAfterTheGreetingAndBeep) {
    const bool english = GetParam();
    pelmar::testing::TempFolder folder;
    ::setenv("PELMAR_HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // The config folder is created owner-only before registry.ini is written; Language=1 selects
    // English and 0 Russian, which decides the greeting expected below.
    std::filesystem::create_directories(folder / "config" / "pelmar");
    std::filesystem::permissions(folder / "config" / "pelmar", std::filesystem::perms::owner_all);
    pelmar::testing::writeFile(folder / "config" / "pelmar" / "registry.ini",
                               english ? "[Software\\Pelmar]\nLanguage=1\n"
                                       : "[Software\\Pelmar]\nLanguage=0\n");
    std::string error;
    pelmar::vline::ChildProcess sox;
    const auto message = folder / "message.wav";
    // sox makes 2.0 s of 8000 Hz mono 16-bit pink noise with tremolo, which is 16000 samples, as
    // checked below.
    ASSERT_TRUE(sox.start({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", message.string(),
                           "synth", "2.0", "pinknoise", "tremolo", "4", "50", "gain", "-4"},
                          (folder / "sox.log").string(), &error)) << error;
    ASSERT_EQ(sox.wait(20s), 0) << pelmar::testing::readFile(folder / "sox.log");

    const auto modem = (folder / "vm").string();
    // The party dials 100 after a delay of 300, waits for the 700 Hz tone and then silence, plays
    // the message, pauses and hangs up; what it heard goes to heard.wav and its result to
    // party.txt.
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modem + "=100,preset=plusv-pcm", "--party",
         "dial=100,delay=300,heard=" + (folder / "heard.wav").string() + ",result=" +
             (folder / "party.txt").string() + ",script=wait-tone 700:250;wait-silence 200;play " +
             message.string() + ";pause 300;hangup",
         "--timeout", "60"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    pelmar::vline::ChildProcess answer;
    const auto log = folder / "answer.log";
    ASSERT_TRUE(answer.start({PMFAX_PROGRAM, "answer", "--device", modem, "--once"}, log.string(),
                             &error)) << error;
    EXPECT_EQ(answer.wait(45s), 0) << pelmar::testing::readFile(log);
    line->wait(10s);
    const std::string said = pelmar::testing::readFile(log);
    const auto at = said.find(english ? "message: " : "сообщение: ");
    ASSERT_NE(at, std::string::npos) << said;
    // The path runs from the space after the label up to the newline, so "message:
    // /t/home/InBox/x.wav\n" yields /t/home/InBox/x.wav.
    const size_t from = said.find(' ', at) + 1;
    const std::filesystem::path stored = said.substr(from, said.find('\n', from) - from);
    EXPECT_EQ(stored.parent_path(), folder / "home" / "InBox");
    // The party's result must record the 700 Hz tone its script waited for.
    EXPECT_NE(pelmar::testing::readFile(folder / "party.txt").find("700@"), std::string::npos)
        << pelmar::testing::readFile(folder / "party.txt");

    const auto greeting =
        samplesOf(folder / "home" / "Tonel" / (english ? "Msg1E.wav" : "Msg1.wav"));
    ASSERT_GT(greeting.size(), 8000u);  // the shipped English greeting was installed
    // The installed greeting must appear somewhere in what the caller heard, with a correlation of
    // at least 0.9.
    const double heard = bestCorrelation(greeting, samplesOf(folder / "heard.wav"));
    EXPECT_GE(heard, 0.9);
    const auto spoken = samplesOf(message), recorded = samplesOf(stored);
    ASSERT_EQ(spoken.size(), 16000u);
    ASSERT_GT(recorded.size(), 8000u) << stored;
    // The recording, read back through its stored encoding, only needs a correlation of 0.8 with
    // what was played.
    const double kept = bestCorrelation(spoken, recorded);
    EXPECT_GE(kept, 0.8);  // stored as IMA ADPCM, "OutWavFormat"'s default
    std::printf("[ figure ] %s: greeting heard %.3f, message kept %.3f\n",
                english ? "English" : "Russian", heard, kept);

    pelmar::vline::ChildProcess info;
    // sox --i reports the stored file's encoding, which must be IMA ADPCM.
    ASSERT_TRUE(info.start({"sox", "--i", stored.string()}, (folder / "info.log").string(), &error));
    EXPECT_EQ(info.wait(20s), 0);
    EXPECT_NE(pelmar::testing::readFile(folder / "info.log").find("IMA ADPCM"), std::string::npos);
    pelmar::vline::ChildProcess journal;
    ASSERT_TRUE(journal.start({PMFAX_PROGRAM, "journal"}, (folder / "journal.log").string(), &error));
    EXPECT_EQ(journal.wait(20s), 0);
    const std::string listed = pelmar::testing::readFile(folder / "journal.log");
    EXPECT_NE(listed.find("3    "), std::string::npos) << listed;
    // The journal must also list the stored message by its file name.
    EXPECT_NE(listed.find(stored.filename().string()), std::string::npos) << listed;
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

// The suite runs twice, and the name generator calls the true run English and the false run
// Russian.
INSTANTIATE_TEST_SUITE_P(BothVoiceSets, PmfaxAnswer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "English" : "Russian"; });

}  // namespace
