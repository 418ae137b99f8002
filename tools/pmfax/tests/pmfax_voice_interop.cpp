// pmfax info on each voice modem of the virtual line finds what the line's README promises the
// engine: the command set, the family, the line code and the compression chosen.
#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace {

using namespace std::chrono_literals;

TEST(PmfaxVoice, InfoFindsEachPresetsVoiceSetFamilyLineAndCompression) {
    pelmar::testing::TempFolder folder;
    ::setenv("PELMAR_HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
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
        args.push_back((folder / ("vm" + std::to_string(i))).string() + "=10" + std::to_string(i) +
                       ",preset=" + cases[i].preset);
    }
    args.insert(args.end(), {"--timeout", "60"});
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(args, folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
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
    line->stop();
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
