// pmfax send end to end: the program against the virtual line, its exit codes and the journal
// file it leaves in the installation folder.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace {

using namespace std::chrono_literals;

int runPmfax(const std::vector<std::string>& args, const std::filesystem::path& log) {
    pelmar::vline::ChildProcess pmfax;
    std::vector<std::string> argv{PMFAX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    if (!pmfax.start(argv, log.string(), &error))
        return -1;
    return pmfax.wait(120s).value_or(-2);
}

TEST(PmfaxSend, BusyThenSentWithTheirExitCodesAndTwoJournalRecords) {
    pelmar::testing::TempFolder folder;
    std::filesystem::path home = folder.path() / "home";
    ::setenv("PELMAR_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    auto log = folder.path() / "pmfax.log";
    ASSERT_EQ(runPmfax({"setup"}, log), 0);

    std::vector<pelmar::imaging::PageImage> pages{pelmar::imaging::PageImage::filled(1728, 120)};
    for (int y = 60; y < 100; ++y)
        for (int x = 200; x < 400; ++x)
            pages[0].setPixel(x, y, false);
    auto document = folder.path() / "Doc.pmx";
    ASSERT_TRUE(pelmar::imaging::savePmx(document, pages, 0));

    std::string port = (folder.path() / ("ttyPmfax" + std::to_string(::getpid()))).string();
    std::string results = (folder.path() / "results.txt").string();
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=200,file=" + (folder.path() / "in.tif").string() +
             ",result=" + results,
         "--calls", "1", "--timeout", "100"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    EXPECT_EQ(runPmfax({"send", "--device", port, "100", document.string()}, log), 3)
        << "see " << log;
    EXPECT_EQ(
        runPmfax({"send", "--device", port, "--fine", "--trace", "200", document.string()}, log), 0)
        << "see " << log;
    EXPECT_EQ(line->wait(30s), 0);
    // Two journal records of 476 bytes after the 8-byte header.
    EXPECT_EQ(std::filesystem::file_size(home / "Sesjrn.dat"), 8u + 2 * 476u);
    EXPECT_EQ(runPmfax({"send", "--speed", "100", "200", document.string()}, log), 2);
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
