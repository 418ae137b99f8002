// Our engine receives faxes on the virtual line: the line's calling fax machine (SpanDSP's
// T.30 terminal) sends TIFF pages, efax sends its own; every page is stored, equal to what
// was sent, and journalled.
#include <gtest/gtest.h>

#include <thread>

#include "pelmar/vline/virtual_line.h"
#include "receive_rig.h"

namespace pelmar::engine::rxtest {
namespace {

using namespace std::chrono_literals;
using ::vline::testing::Page;
using ::vline::testing::readResults;

// Starts a virtual line whose calling machine sends a TIFF to the engine, and gives the file paths
// the tests check afterwards.
class ReceiveInterop : public ::testing::Test {
  protected:
    // The process id in the name keeps parallel test processes from using the same pseudo-terminal
    // path.
    std::string port(const std::string& tag) {
        return (folder_.path() / ("ttyRx" + tag + std::to_string(::getpid()))).string();
    }
    // The remote machine calls number 100 and sends `pages` from a TIFF.
    std::unique_ptr<pelmar::vline::VirtualLine> callingMachine(const std::string& port,
                                                       const std::vector<Page>& pages, bool fine,
                                                       const std::string& extra = {}) {
        // The pages are written to a TIFF first, because the calling machine sends from a file.
        std::string tif = (folder_.path() / "send.tif").string();
        EXPECT_TRUE(writeFaxTiff(tif, pages, fine));
        std::string error;
        // The engine's port answers number 100; the machine dials it after its delay, with its
        // identity, page file and a results file to write once the call ends.
        auto line = pelmar::vline::VirtualLine::start(
            {"--modem", port + "=100", "--machine",
             "role=call,dial=100,delay=500,ident=+49 30 1234567,file=" + tif +
                 ",result=" + results() + extra,
             "--first-ring", "300", "--ring-period", "2000", "--timeout", "120"},
            folder_.path().string(), &error);
        // EXPECT and not ASSERT, since a fatal assertion cannot return a value here; callers
        // ASSERT on the returned line instead.
        EXPECT_TRUE(line) << error;
        return line;
    }
    std::string results() { return (folder_.path() / "results.txt").string(); }

    pelmar::testing::TempFolder folder_;
};

TEST_F(ReceiveInterop, ThreeFinePagesAreStoredPixelForPixelAndJournalled) {
    std::vector<Page> pages = {makePage(300, 1), makePage(260, 2), makePage(280, 3)};
    std::string device = port("fine");
    auto line = callingMachine(device, pages, true);
    ASSERT_TRUE(line);
    ReceiveRig rig(folder_.path(), device);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError() << rig.host.traced;
    EXPECT_TRUE(rig.receive(90s)) << rig.host.traced;
    // Waits for the line to finish, so the calling machine has written its results file before it
    // is read.
    line->wait(20s);

    auto result = readResults(results());
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["status"], "ok") << rig.host.traced;
    EXPECT_EQ(result[0]["pages"], "3");

    // One reception yields exactly one stored file, holding all three pages.
    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    std::filesystem::path stored = rig.receiver->receivedFiles()[0].path;
    EXPECT_EQ(stored.parent_path(), folder_.path() / "InBox");
    EXPECT_EQ(stored.extension(), ".pmx");
    auto got = readStoredPages(stored);
    ASSERT_EQ(got.size(), 3u);
    // Each stored page is compared with the page sent, and no pixel may differ.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(differingFromSent(pages[i], got[i], true), 0)
            << "page " << i + 1 << ": " << got[i].rows.size() << " rows, sent " << pages[i].rows.size();

    ASSERT_EQ(rig.host.journal.size(), 1u);
    const JournalEntry& entry = rig.host.journal[0];
    EXPECT_EQ(entry.kind, '3');
    EXPECT_EQ(entry.documentPath, stored.string());
    EXPECT_EQ(entry.fileName, stored.filename().string());
    EXPECT_EQ(entry.pages, "3");
    // Pages sent as fine are journalled with "High" quality; normal pages give "Normal" in the
    // TIFF test below.
    EXPECT_EQ(entry.quality, "High");
    EXPECT_EQ(entry.result, "OK");
    EXPECT_EQ(entry.remote, "+49 30 1234567");
    EXPECT_EQ(rig.host.endCodes, std::vector<int>{kEndCompleted});
    // The trace must show the caller's DCS coming in, our CFR going out and no bad lines.
    EXPECT_NE(rig.host.traced.find("< DCS Frame"), std::string::npos);
    EXPECT_NE(rig.host.traced.find("> CFR Frame"), std::string::npos);
    EXPECT_NE(rig.host.traced.find("0 bad lines"), std::string::npos);
}

TEST_F(ReceiveInterop, NormalPagesAsTiffReadByLibtiff) {
    std::vector<Page> pages = {makePage(150, 4), makePage(140, 5)};
    std::string device = port("tif");
    auto line = callingMachine(device, pages, false);
    ASSERT_TRUE(line);
    ReceiveSettings settings;
    // With tiff set the receiver stores the pages as a ".tif" file instead of ".pmx".
    settings.tiff = true;
    ReceiveRig rig(folder_.path(), device, settings);
    ASSERT_TRUE(rig.initialise()) << rig.engine->lastError();
    EXPECT_TRUE(rig.receive(90s)) << rig.host.traced;
    line->wait(20s);

    ASSERT_EQ(rig.receiver->receivedFiles().size(), 1u) << rig.host.traced;
    std::filesystem::path stored = rig.receiver->receivedFiles()[0].path;
    EXPECT_EQ(stored.extension(), ".tif");
    // tiffinfo runs as a separate process; an exit code of 0 shows libtiff can read every
    // directory of the stored file.
    pelmar::vline::ChildProcess tiffinfo;
    std::string error;
    ASSERT_TRUE(tiffinfo.start({"tiffinfo", "-D", stored.string()},
                               (folder_.path() / "tiffinfo.log").string(), &error));
    EXPECT_EQ(tiffinfo.wait(20s), 0);
    auto got = readStoredPages(stored);
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(differingFromSent(pages[i], got[i], false), 0) << "page " << i + 1;
    ASSERT_EQ(rig.host.journal.size(), 1u);
    EXPECT_EQ(rig.host.journal[0].quality, "Normal");
}

}  // namespace
}  // namespace pelmar::engine::rxtest
