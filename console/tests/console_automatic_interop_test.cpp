// The console left alone on the virtual line, its modem on a serial port: waiting for calls
// in its answering period, it gives the idle wait up for a task that falls due, sends it, waits
// again and answers the next call on the third ring.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <sstream>

#include "automatic_driver.h"
#include "console_fixture.h"
#include "pelmar/console/delivery_moments.h"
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

TEST_F(AutomaticOnLine, OnATelephonyLineTheCallIsAnsweredOnTheThirdRing) {
    const fs::path port = path("ttyTapi" + std::to_string(::getpid()));
    std::string error;
    auto line = vline::VirtualLine::start(
        {"--modem", port.string() + "=100", "--machine",
         "role=call,dial=100,delay=3000,file=" + kLetter.string(), "--machine",
         "role=call,dial=100,delay=40000,file=" + kLetter.string(), "--ring-period", "1500",
         "--calls", "2", "--timeout", "80"},
        path("").string(), &error);
    ASSERT_TRUE(line) << error;
    // The telephony way: line device 0 is the modem behind COM1, watched between calls.
    setModemPort(port);
    Settings s = settings();
    LocalDateTime now = clock_.localNow();
    auto shifted = [&](long long seconds) {
        return dateTimeFromSeconds(secondsSinceEpoch(now) + seconds);
    };
    ASSERT_TRUE(s.set(setting::TAPICOM, 0).ok());
    ASSERT_TRUE(s.set(setting::TAPIDevice, 0).ok());
    ASSERT_TRUE(s.set(setting::WaitCalls, 3).ok());
    ASSERT_TRUE(s.set(setting::AnswerPeriodBegin, shifted(-3600)).ok());
    ASSERT_TRUE(s.set(setting::AnswerPeriodEnd, shifted(3600)).ok());
    ASSERT_TRUE(s.set(setting::ARMOn, true).ok());

    ConsoleWindow& w = openWindow();
    QObject guard;
    using Steady = std::chrono::steady_clock;
    std::vector<Steady::time_point> rings;
    std::optional<Steady::time_point> ataAt;
    QObject::connect(&w, &ConsoleWindow::lineRang, &guard, [&] { rings.push_back(Steady::now()); });
    QObject::connect(&w.host(), &ConsoleHost::traceArrived, &guard, [&](const QString& lines) {
        if (!ataAt && lines.contains(QStringLiteral("> ATA")))
            ataAt = Steady::now();
    });

    ASSERT_TRUE(waitFor([&] { return journal('3').size() == 1; }, 50000))
        << w.protocol().text().toStdString();
    ASSERT_TRUE(ataAt);
    // Rings 1, 2 and 3 counted, then the answer; none counted after it.
    long ringsBefore =
        std::count_if(rings.begin(), rings.end(), [&](Steady::time_point t) { return t < *ataAt; });
    EXPECT_EQ(ringsBefore, 3);
    EXPECT_EQ(w.automatic().modes().ringCount(), 0);
    if (ringsBefore >= 3) {
        auto ringToAta = std::chrono::duration_cast<std::chrono::milliseconds>(*ataAt - rings[2]);
        // Measured on the console's thread: the ring's queued notification to the traced ATA
        // (the trace reaches the window in batches, so this is an upper bound).
        std::printf("telephony line: ring %d to ATA %lld ms\n", 3,
                    static_cast<long long>(ringToAta.count()));
        EXPECT_LT(ringToAta, 200ms);
    }
    fs::path stored = journal('3')[0].path;
    EXPECT_TRUE(fs::exists(stored)) << stored;
    // The line is watched again after the session: the next caller's rings are counted.
    EXPECT_TRUE(waitFor([&] { return w.automatic().modes().ringCount() >= 1; }, 30000));
    line->stop();
}

// A delivery cycle that faxes one document out, as a mail-to-fax rule does.
class FaxingCycle final : public DeliveryCycle {
  public:
    explicit FaxingCycle(fs::path document) : document_(std::move(document)) {}
    void run(DeliveryContext& context) override {
        context.sendFax(document_.string(), "300");
        ran = true;
    }
    std::atomic<bool> ran{false};

  private:
    fs::path document_;
};

TEST_F(AutomaticOnLine, AfterTheDeliveryCycleTheWindowGoesBackToTheTray) {
    // No modem behind the port: the waits fail and are tried again each second, the cycle's
    // fax fails; what counts here is where the window ends up.
    setModemPort(path("no-modem"));
    Settings s = settings();
    LocalDateTime now = clock_.localNow();
    auto shifted = [&](long long seconds) {
        return dateTimeFromSeconds(secondsSinceEpoch(now) + seconds);
    };
    ASSERT_TRUE(s.set(setting::AnswerPeriodBegin, shifted(-3600)).ok());
    ASSERT_TRUE(s.set(setting::AnswerPeriodEnd, shifted(3600)).ok());
    ASSERT_TRUE(s.set(setting::ARMOn, true).ok());
    auto cycle = std::make_shared<FaxingCycle>(kLetter);
    registerDeliveryCycle(cycle);

    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 5000));  // the period has begun
    w.hide();                                                   // the user sends it to the tray
    ASSERT_TRUE(s.set(setting::CheckConnectionTime, 0).ok());
    ASSERT_TRUE(switchDeliveryServer(s, true, shifted(-600)).ok());  // its moment has passed

    bool shownDuring = false;
    EXPECT_TRUE(waitFor(
        [&] {
            shownDuring = shownDuring || w.isVisible();
            return cycle->ran && !w.automatic().modes().deliveryRunning();
        },
        20000));
    EXPECT_TRUE(shownDuring) << "the cycle's fax was not shown";
    EXPECT_TRUE(waitFor([&] { return !w.isVisible() || w.isMinimized(); }, 3000));
    registerDeliveryCycle(nullptr);
}

}  // namespace
}  // namespace pelmar::console::testing
