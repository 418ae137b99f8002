// One modem, one program: while one pmfax sends through the virtual line's port, a second one
// reaching the same modem through another link to it is refused with the holder's process id,
// and the first call still delivers its fax. (As root, TIOCEXCL does not keep the second one
// out: the lock file named after the device itself must.)
#include <gtest/gtest.h>

#include <thread>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/line/port_lock.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(PmfaxPort, ASecondProgramReachingTheModemByAnotherNameIsRefused) {
    pelmar::testing::TempFolder folder;
    ::setenv("PELMAR_HOME", (folder / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    std::vector<pelmar::imaging::PageImage> pages{pelmar::imaging::PageImage::filled(1728, 200)};
    for (int y = 60; y < 140; ++y)
        for (int x = 200; x < 400; ++x)
            pages[0].setPixel(x, y, false);
    const fs::path document = folder / "Doc.pmx";
    ASSERT_TRUE(pelmar::imaging::savePmx(document, pages, 0).ok());

    const std::string port = (folder / ("ttyLock" + std::to_string(::getpid()))).string();
    const fs::path other = folder / "other" / "modem";
    fs::create_directories(other.parent_path());
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=200,file=" + (folder / "in.tif").string(), "--calls", "1",
         "--timeout", "100"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;
    fs::create_symlink(port, other);

    pelmar::vline::ChildProcess first;
    ASSERT_TRUE(first.start({PMFAX_PROGRAM, "send", "--device", port, "200", document.string()},
                            (folder / "first.log").string(), &error))
        << error;
    // Wait until it holds the port.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pelmar::line::portLockHolder(port, {}) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(pelmar::line::portLockHolder(port, {}), static_cast<long>(first.pid()));

    pelmar::vline::ChildProcess second;
    ASSERT_TRUE(
        second.start({PMFAX_PROGRAM, "send", "--device", other.string(), "200", document.string()},
                     (folder / "second.log").string(), &error));
    EXPECT_EQ(second.wait(10s), 7);
    std::string said = pelmar::testing::readFile(folder / "second.log");
    EXPECT_NE(said.find("in use by process " + std::to_string(first.pid())), std::string::npos)
        << said;

    EXPECT_EQ(first.wait(120s), 0) << pelmar::testing::readFile(folder / "first.log");
    EXPECT_TRUE(fs::exists(folder / "in.tif"));
    EXPECT_EQ(line->wait(30s), 0);
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
