// The console left alone on the virtual line, its modem on a serial port: waiting for calls
// in its answering period, it gives the idle wait up for a task that falls due, sends it, waits
// again and answers the next call on the third ring.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <sstream>

#include "automatic_driver.h"
#include "console_fixture.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_record.h"
#include "pelmar/vline/virtual_line.h"
#include "protocol_window.h"

namespace pelmar::console::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The machine's clocks with the calendar moved on by the test, so a task falls due when the
// test says, not at the next whole minute.
class ShiftedClock final : public Clock {
  public:
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now(); }
    LocalDateTime localNow() const override {
        return dateTimeFromSeconds(secondsSinceEpoch(system_.localNow()) + offset);
    }
    std::atomic<long long> offset{0};

  private:
    SystemClock system_;
};

class AutomaticOnLine : public ConsoleFixture {
  protected:
    AutomaticOnLine() { setProcessClock(&clock_); }
    ~AutomaticOnLine() override { setProcessClock(nullptr); }

    std::vector<records::journal::JournalEntry> journal(char kind) const {
        records::RecordStore store(home());
        std::uint32_t count = store.openDB(static_cast<int>(records::RecordKind::Journal), 0);
        std::vector<records::journal::JournalEntry> found;
        for (std::uint32_t row = 0; row < count; ++row)
            if (auto record = store.record(static_cast<int>(records::RecordKind::Journal), row)) {
                records::journal::JournalEntry entry = records::journal::readJournalRecord(*record);
                if (entry.kind == kind)
                    found.push_back(entry);
            }
        return found;
    }

    ShiftedClock clock_;
};

const fs::path kLetter = fs::path(PELMAR_SOURCE_DIR) / "samples" / "letter.tif";

TEST_F(AutomaticOnLine, AnIdleWaitYieldsToADueTaskAndTheNextCallIsAnsweredOnRingThree) {
    const fs::path port = path("ttyAuto" + std::to_string(::getpid()));
    const fs::path remote = path("remote.tif");
    std::string error;
    // The remote receiver on 300; a caller that dials us once the task has gone.
    auto line =
        vline::VirtualLine::start({"--modem", port.string() + "=100", "--machine",
                                   "role=receive,number=300,file=" + remote.string(), "--machine",
                                   "role=call,dial=100,delay=45000,file=" + kLetter.string(),
                                   "--ring-period", "1500", "--calls", "2", "--timeout", "140"},
                                  path("").string(), &error);
    ASSERT_TRUE(line) << error;
    setModemPort(port);

    Settings s = settings();
    LocalDateTime now = clock_.localNow();
    auto shifted = [&](long long seconds) {
        return dateTimeFromSeconds(secondsSinceEpoch(now) + seconds);
    };
    ASSERT_TRUE(s.set(setting::WaitCalls, 3).ok());
    ASSERT_TRUE(s.set(setting::AnswerPeriodBegin, shifted(-3600)).ok());
    ASSERT_TRUE(s.set(setting::AnswerPeriodEnd, shifted(3600)).ok());
    ASSERT_TRUE(s.set(setting::ARMOn, true).ok());
    LocalDateTime due = shifted(600);
    records::TaskRecord task{"",
                             "",
                             "",
                             "300",
                             "Auto",
                             formatDate({due.year, due.month, due.day}, DateOrder::DayFirst),
                             formatTime({due.hour, due.minute, 0}).substr(0, 5),
                             kLetter.string(),
                             false};
    records::RecordStore store(home());
    ASSERT_TRUE(store.createDB(static_cast<int>(records::RecordKind::Tasks)).ok());
    ASSERT_TRUE(
        store.addRec(static_cast<int>(records::RecordKind::Tasks), records::encodeTask(task)).ok());

    ConsoleWindow& w = openWindow();
    QObject guard;  // ends the connections below before the window goes
    std::vector<int> rings;
    QObject::connect(&w.host(), &ConsoleHost::rang, &guard,
                     [&](int count) { rings.push_back(count); });

    // Waiting on the port, with nothing to do.
    std::vector<QString> statuses;
    QObject::connect(&w, &ConsoleWindow::statusChanged, &guard,
                     [&](const QString& text, bool) { statuses.push_back(text); });
    ASSERT_TRUE(waitFor([&] { return w.sessions().idleSerialWait(); }, 20000))
        << w.protocol().text().toStdString();
    QTest::qWait(1500);
    EXPECT_TRUE(fs::exists(home() / "Tl.dat"));

    // The task's moment comes: the wait gives way and the number is dialled.
    clock_.offset = secondsSinceEpoch(due) - secondsSinceEpoch(now);
    auto dueAt = std::chrono::steady_clock::now();
    auto said = [&] {
        std::string all;
        for (const QString& text : statuses)
            all += text.toStdString() + " | ";
        return w.protocol().text().toStdString() + "\nstatus: " + all;
    };
    ASSERT_TRUE(waitFor([&] { return w.protocol().text().contains("> Dial: "); }, 10000)) << said();
    auto dialDelay = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - dueAt);
    std::printf("due task dialled %lld ms after its moment\n",
                static_cast<long long>(dialDelay.count()));
    EXPECT_LT(dialDelay, 2000ms);
    // The wait gave way without a trace: no cancelled session shown.
    for (const QString& text : statuses)
        EXPECT_NE(text, QStringLiteral("SESSION CANCELLED"));
    ASSERT_TRUE(waitFor([&] { return journal('4').size() == 1; }, 60000));
    // The running copy goes with the journal record; the emptied list turns sending off.
    EXPECT_TRUE(waitFor(
        [&] { return !fs::exists(home() / "Tl.running") && !fs::exists(home() / "Tl.dat"); },
        5000));
    EXPECT_GT(fs::file_size(remote), 1000u);

    // Waiting costs nothing: the console's own CPU over some seconds of the wait.
    auto cpuSeconds = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    QTest::qWait(1500);
    double before = cpuSeconds();
    auto from = std::chrono::steady_clock::now();
    QTest::qWait(6000);
    double share = (cpuSeconds() - before) /
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::printf("console waiting for calls: %.2f %% of a core\n", 100 * share);
    EXPECT_LT(share, 0.01);

    // Waiting again: the caller is answered on the third ring and the fax is kept.
    ASSERT_TRUE(waitFor([&] { return journal('3').size() == 1; }, 90000));
    EXPECT_EQ(rings, (std::vector<int>{1, 2, 3}));
    fs::path stored = journal('3')[0].path;
    EXPECT_TRUE(fs::exists(stored)) << stored;
    EXPECT_EQ(stored.parent_path(), home() / "InBox");
    EXPECT_TRUE(w.automatic().modes().answeringArmed());
    EXPECT_EQ(line->wait(30s), 0);
}

}  // namespace
}  // namespace pelmar::console::testing
