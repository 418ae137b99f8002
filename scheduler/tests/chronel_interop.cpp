// Chronel on the real clock against the virtual line: a task queued by pmfax while chronel
// sleeps is seen at once, waits while another program holds the modem's port, and goes out as
// soon as the port is free; the list is left with only the task that is not yet due.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/line/port_lock.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/records/task_record.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/child_process.h"
#include "pelmar/vline/virtual_line.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int runPmfax(const std::vector<std::string>& args, const fs::path& log) {
    pelmar::vline::ChildProcess pmfax;
    std::vector<std::string> argv{PMFAX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    if (!pmfax.start(argv, log.string(), &error))
        return -1;
    return pmfax.wait(60s).value_or(-2);
}

std::uint32_t listedTasks(const fs::path& list) {
    return pelmar::records::readFirstTask(list).count;
}

TEST(Chronel, SendsAQueuedFaxOnceThePortIsFree) {
    pelmar::testing::TempFolder dir;
    fs::path home = dir / "home";
    ::setenv("PELMAR_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    fs::path log = dir / "pmfax.log";

    std::string port = (dir / ("ttyChronel" + std::to_string(::getpid()))).string();
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=200,file=" + (dir / "in.tif").string() +
             ",result=" + (dir / "results.txt").string(),
         "--calls", "1", "--timeout", "100"},
        dir.path().string(), &error);
    ASSERT_TRUE(line) << error;
    ASSERT_EQ(runPmfax({"setup", "--port", port}, log), 0) << pelmar::testing::readFile(log);

    std::vector<pelmar::imaging::PageImage> pages{pelmar::imaging::PageImage::filled(1728, 120)};
    for (int y = 60; y < 100; ++y)
        for (int x = 200; x < 400; ++x)
            pages[0].setPixel(x, y, false);
    fs::path document = dir / "Doc.pmx";
    ASSERT_TRUE(pelmar::imaging::savePmx(document, pages, 0));
    fs::path list = home / "Tl.dat";
    // Started first, so that pmfax finds it and starts no scheduler of its own.
    pelmar::vline::ChildProcess chronel;
    ASSERT_TRUE(
        chronel.start({CHRONEL_PROGRAM, "--headless"}, (dir / "chronel.log").string(), &error))
        << error;
    auto started = std::chrono::steady_clock::now();
    while (!pelmar::isComponentRunning(home, pelmar::Component::Scheduler) &&
           std::chrono::steady_clock::now() - started < 10s)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(runPmfax({"queue", "add", "--at", "01.01.2099 10:00", "200", document.string()}, log),
              0);

    // Another program holds the port while the due task is queued.
    pelmar::Status held = pelmar::Status::success();
    auto lock = pelmar::line::PortLock::acquire(port, {}, &held);
    ASSERT_TRUE(lock) << held.message();
    ASSERT_EQ(runPmfax({"queue", "add", "--in", "0", "200", document.string()}, log), 0)
        << pelmar::testing::readFile(log);
    std::this_thread::sleep_for(1500ms);  // long enough for a wrongly eager scheduler to act
    EXPECT_EQ(listedTasks(list), 2u);

    lock.reset();  // the port is let go: the task goes now, not a minute later
    auto released = std::chrono::steady_clock::now();
    while (listedTasks(list) != 1u && std::chrono::steady_clock::now() - released < 5s)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(listedTasks(list), 1u) << "the due task was not taken within 5 s";
    EXPECT_EQ(line->wait(90s), 0);
    EXPECT_TRUE(fs::exists(dir / "in.tif"));
    EXPECT_EQ(fs::file_size(home / "Sesjrn.dat"), 8u + 476u);
    EXPECT_FALSE(fs::exists(home / "Tl.running"));

    // A second start finds the first and ends.
    pelmar::vline::ChildProcess second;
    ASSERT_TRUE(
        second.start({CHRONEL_PROGRAM, "--headless"}, (dir / "second.log").string(), &error));
    EXPECT_EQ(second.wait(10s), 0);
    EXPECT_TRUE(chronel.running());
    chronel.stop();
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
