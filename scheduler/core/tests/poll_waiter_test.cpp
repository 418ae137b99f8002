// The real waiter: a moment on the wall clock ends the wait; a file renamed into a watched
// folder ends it at once; a moment already past ends it without delay.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pelmar/platform/date_text.h"
#include "pelmar/scheduler/waiter.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::scheduler {
namespace {

using namespace std::chrono_literals;

long long localNow() {
    return secondsSinceEpoch(SystemClock().localNow());
}

TEST(PollWaiter, WakesAtTheMomentOrAtAChange) {
    pelmar::testing::TempFolder dir;
    PollWaiter waiter({dir.path()});
    ASSERT_TRUE(waiter.usable());

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waiter.wait(localNow() - 3600), Waiter::Wake::Moment);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);

    long long next = localNow() + 1;
    EXPECT_EQ(waiter.wait(next), Waiter::Wake::Moment);
    EXPECT_GE(localNow(), next);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2100ms);

    // A list replaced by rename while it waits with no moment at all.
    pelmar::testing::writeFile(dir / "Tl.new", "RCDB");
    std::thread writer([&] {
        std::this_thread::sleep_for(100ms);
        std::filesystem::rename(dir / "Tl.new", dir / "Tl.dat");
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(waiter.wait(std::nullopt), Waiter::Wake::Changed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    writer.join();
    EXPECT_EQ(waiter.wakeUps(), 3u);
}

TEST(PollWaiter, PortLocksWakeItOnlyWhileWatched) {
    pelmar::testing::TempFolder dir, locks;
    PollWaiter waiter({dir.path()}, {locks.path()});
    pelmar::testing::writeFile(locks / "LCK..ttyS0", "42");
    pelmar::testing::writeFile(locks / "LCK..ttyS1", "43");
    std::filesystem::remove(locks / "LCK..ttyS0");  // another program's lock, not watched
    EXPECT_EQ(waiter.wait(localNow() + 1), Waiter::Wake::Moment);

    waiter.watchPortLocks(true);
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        std::filesystem::remove(locks / "LCK..ttyS1");
    });
    EXPECT_EQ(waiter.wait(std::nullopt), Waiter::Wake::Changed);
    releaser.join();
}

}  // namespace
}  // namespace pelmar::scheduler
