// Scheduled sending: a due task taken only when the modem is free, removed by the bytes read,
// kept as a running copy until its journal record exists, and every failure journalled.
#include <filesystem>

#include "automatic_fixture.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/task_record.h"

namespace pelmar::console {
namespace {

using namespace std::chrono_literals;
using testing_support::at;
namespace s = pelmar::setting;
namespace fs = std::filesystem;
// The record kinds as the int identifiers that the store's calls take.
constexpr int kTasks = static_cast<int>(records::RecordKind::Tasks);
constexpr int kJournal = static_cast<int>(records::RecordKind::Journal);

// The helpers build task records and read the task list and the journal back through store_, the
// store inherited from AutomaticTest.
class Sending : public testing_support::AutomaticTest {
  protected:
    fs::path home() const { return dir_ / "home"; }
    fs::path list() const { return home() / "Tl.dat"; }
    // Writes the outbound document on first use only, with the same content whatever the name, and
    // returns its path.
    fs::path document(const std::string& name = "letter.pmx") {
        fs::path path = home() / "OutBox" / name;
        if (!fs::exists(path))
            ::pelmar::testing::writeFile(path, "PLMR");
        return path;
    }
    // An empty path means the default letter, which is created on demand; the speed defaults to
    // "Auto".
    records::TaskRecord task(std::string number, std::string date, std::string time,
                             std::string path = {}, std::string speed = "Auto") {
        return {"",   "", "", number, speed, date, time, path.empty() ? document().string() : path,
                false};
    }
    void add(const records::TaskRecord& t) {
        // Makes sure the task list exists before each append, so the first add creates it and
        // later ones extend it.
        store_.createDB(kTasks);
        ASSERT_TRUE(store_.addRec(kTasks, records::encodeTask(t)).ok());
    }
    std::vector<std::string> listedNumbers() {
        std::vector<std::string> numbers;
        // openDB gives the record count, used to read records 0 to n-1 in stored order.
        std::uint32_t n = store_.openDB(kTasks, 0);
        for (std::uint32_t i = 0; i < n; ++i)
            numbers.push_back(records::decodeTask(*store_.record(kTasks, i))->number);
        return numbers;
    }
    // The outcome words of the journal's records.
    std::vector<std::string> journalOutcomes() {
        std::vector<std::string> words;
        std::uint32_t n = store_.openDB(kJournal, 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string r = *store_.record(kJournal, i);
            // Only an error record is told from any other: one whose bytes contain "Error" counts
            // as an error.
            words.push_back(r.find("Error") != std::string::npos ? "Error" : "other");
        }
        return words;
    }
};

// At 10:00 on the 13th the 09:00 task is due and the next day's 08:00 task is not. Five busy ticks
// start and remove nothing. The first free tick calls 111 with the "9600" limit reaching the
// engine as 96, and takes it off the list.
TEST_F(Sending, ADueTaskWaitsForTheModemThenGoesOnce) {
    add(task("111", "13.12.2026", "09:00", {}, "9600"));
    add(task("222", "14.12.2026", "08:00"));  // tomorrow: not before
    startAt(at(13, 10, 0));
    EXPECT_TRUE(fake_.sendingLamp);
    fake_.busy = true;  // a reception runs
    ticks(5);
    EXPECT_TRUE(fake_.calls.empty());
    EXPECT_EQ(listedNumbers(), (std::vector<std::string>{"111", "222"}));
    fake_.busy = false;
    ticks(1);
    ASSERT_EQ(fake_.calls.size(), 1u);
    EXPECT_EQ(fake_.calls[0].number, "111");
    EXPECT_EQ(fake_.calls[0].speedLimit, 96);
    EXPECT_TRUE(fake_.has("showWindow"));
    EXPECT_TRUE(fake_.has("tray"));
    EXPECT_TRUE(fake_.has("sound Drumroll.wav"));
    EXPECT_EQ(listedNumbers(), std::vector<std::string>{"222"});
    // The running copy stays until the session has written its record.
    EXPECT_TRUE(fs::exists(home() / "Tl.running"));
    ticks(3);
    // endSession(true) stands for a session that has written its own journal record; only then
    // does the running copy go.
    endSession(true);
    EXPECT_FALSE(fs::exists(home() / "Tl.running"));
    // At one second a tick, 60 × 22 = 1320 ticks bring the clock to 10:22, still before tomorrow's
    // task.
    ticks(60 * 22);  // 10:22 today: the 08:00 task of tomorrow stays
    EXPECT_EQ(fake_.calls.size(), 1u);
    EXPECT_TRUE(journalOutcomes().empty());  // the session writes its own record
}

// A task dated before today is due at once, whatever its clock time.
TEST_F(Sending, YesterdaysTaskIsDueAtOnce) {
    add(task("333", "12.12.2026", "23:00"));
    startAt(at(13, 10, 0));
    ticks(1);
    ASSERT_EQ(fake_.calls.size(), 1u);
}

// The removal compares the bytes read earlier with those now listed, so a same-size edit with the
// old write time restored is still noticed.
TEST_F(Sending, TheListEditedBetweenReadAndRemoval) {
    add(task("111", "13.12.2026", "09:00"));
    startAt(at(13, 10, 0));
    fake_.busy = true;
    ticks(1);  // record 0 read: "111"
    // Another program replaces the task by one of the same size and keeps the file's time.
    auto written = fs::last_write_time(list());
    std::string image = ::pelmar::testing::readFile(list());
    // Three bytes of the list image are overwritten in place, so the file's length does not
    // change.
    image.replace(8 + 240, 3, "444");
    ::pelmar::testing::writeFile(list(), image);
    // Restoring the write time leaves only the content to show the edit.
    fs::last_write_time(list(), written);
    fake_.busy = false;
    ticks(1);  // the removal finds other bytes: nothing removed, nothing sent
    EXPECT_TRUE(fake_.calls.empty());
    EXPECT_EQ(listedNumbers(), std::vector<std::string>{"444"});
    EXPECT_FALSE(fs::exists(home() / "Tl.running"));
    // The next tick reads the list afresh and sends the task now listed.
    ticks(1);  // read afresh: the task now listed goes
    ASSERT_EQ(fake_.calls.size(), 1u);
    EXPECT_EQ(fake_.calls[0].number, "444");
    EXPECT_TRUE(listedNumbers().empty());
}

// Each failing task is journalled as an Error, named in red and sounded with Error.wav, and leaves
// no running copy. The 09:30 task "555" still goes on the next tick.
TEST_F(Sending, FailuresAreJournalledAndTheNextTaskFollows) {
    struct Case {
        const char* what;
        records::TaskRecord task;
        bool initialises;
        std::string said;
    };
    for (const Case& c : {
             Case{"failed initialisation", task("111", "13.12.2026", "09:00"), false,
                  "red INITIALIZATION ERROR"},
             Case{"missing file", task("111", "13.12.2026", "09:00", "/no/such.pmx"), true,
                  "red UNKNOWN FILE FORMAT"},
             Case{"unknown kind", task("111", "13.12.2026", "09:00", document("a.doc").string()),
                  true, "red UNKNOWN FILE FORMAT"},
             Case{"a command in the number", task("111;ATH", "13.12.2026", "09:00"), true,
                  "red WRONG NUMBER"},
             // Until the answering machine can place a voice call, the task is not dropped
             // silently: it is journalled like any other failure.
             Case{"a voice message", task("111", "13.12.2026", "09:00", document("a.WAV").string()),
                  true, "red MODE IS NOT SUPPORTED"},
         }) {
        SCOPED_TRACE(c.what);
        // Each case starts without a list or session journal and with a fresh fake, so no earlier
        // case carries over.
        fs::remove(list());
        fs::remove(home() / "Sesjrn.dat");
        fake_ = {};
        // Initialisation fails only in the case that asks for it; it is made to succeed again
        // before the second task.
        fake_.taskStarts = c.initialises;
        add(c.task);
        add(task("555", "13.12.2026", "09:30"));
        startAt(at(13, 10, 0));
        ticks(1);
        EXPECT_EQ(journalOutcomes(), std::vector<std::string>{"Error"});
        EXPECT_TRUE(fake_.has(c.said));
        EXPECT_TRUE(fake_.has("sound Error.wav"));
        EXPECT_FALSE(fs::exists(home() / "Tl.running"));
        fake_.taskStarts = true;
        ticks(1);
        ASSERT_FALSE(fake_.calls.empty());
        EXPECT_EQ(fake_.calls.back().number, "555");
    }
}

// endSession(false) stands for a session that ended without a record, so the Error is journalled
// for it and the running copy removed.
TEST_F(Sending, ASessionThatEndsWithoutARecordIsJournalled) {
    add(task("111", "13.12.2026", "09:00"));
    startAt(at(13, 10, 0));
    ticks(1);
    endSession(false);  // initialisation failed on the engine thread
    EXPECT_EQ(journalOutcomes(), std::vector<std::string>{"Error"});
    EXPECT_FALSE(fs::exists(home() / "Tl.running"));
}

// 31.02.2026 is no real date. The store keeps it after the valid task, so 222 goes first. The
// unreadable task is then journalled and removed, and the emptied list deleted with sending turned
// off.
TEST_F(Sending, AnUnreadableDateNeverBlocksTheList) {
    add(task("111", "31.02.2026", "09:00"));
    add(task("222", "13.12.2026", "09:00"));
    startAt(at(13, 10, 0));
    ticks(1);  // the store keeps the unreadable date last
    ASSERT_EQ(fake_.calls.size(), 1u);
    EXPECT_EQ(fake_.calls[0].number, "222");
    endSession(true);
    ticks(1);  // it can never fall due: journalled and removed
    EXPECT_EQ(journalOutcomes(), std::vector<std::string>{"Error"});
    ticks(1);
    EXPECT_FALSE(fs::exists(list()));
    EXPECT_FALSE(modes_->sending().on());
    EXPECT_EQ(fake_.calls.size(), 1u);
}

// A leftover running copy is journalled at start only when its task is no longer listed; a task
// still in the list gets no record. The copy is removed either way.
TEST_F(Sending, ARunningCopyLeftByACrashIsJournalledAtStart) {
    records::TaskRecord taken = task("111", "13.12.2026", "09:00");
    records::TaskRecord listed = task("222", "13.12.2026", "09:00");
    add(listed);
    struct Case {
        const char* what;
        records::TaskRecord copy;
        std::vector<std::string> journal;
    };
    for (const Case& c : {Case{"taken from the list", taken, {"Error"}},
                          Case{"still in the list (crash before the removal)", listed, {}}}) {
        SCOPED_TRACE(c.what);
        fs::remove(home() / "Sesjrn.dat");
        ::pelmar::testing::writeFile(home() / "Tl.running", records::encodeTask(c.copy));
        // 08:00 is before both tasks' 09:00, so nothing is sent during the check.
        startAt(at(13, 8, 0));
        EXPECT_EQ(journalOutcomes(), c.journal);
        EXPECT_FALSE(fs::exists(home() / "Tl.running"));
    }
}

// An emptied list file is deleted and sending mode and lamp go off. A damaged list stays on disk
// and is reported once over three ticks, while sending stays off.
TEST_F(Sending, AnEmptyListTurnsSendingOffAndADamagedOneIsKept) {
    add(task("111", "13.12.2026", "09:00"));
    startAt(at(13, 10, 0));
    ticks(1);
    endSession(true);
    ticks(1);  // the list is empty now
    EXPECT_FALSE(fs::exists(list()));
    EXPECT_FALSE(modes_->sending().on());
    EXPECT_FALSE(fake_.sendingLamp);

    ::pelmar::testing::writeFile(list(), "RCDB\x02\0\0\0short");
    fake_ = {};
    startAt(at(13, 10, 0));
    ticks(3);
    EXPECT_TRUE(fs::exists(list()));
    EXPECT_EQ(fake_.count("red TASK LIST DAMAGED"), 1);
    EXPECT_FALSE(modes_->sending().on());
}

// With TAPICOM set and a period of 08:00 to 18:00 the console waits on the serial port. The idle
// wait is ended when the 10:00 task falls due, 60 ticks after 09:59. The task goes, and after its
// session the wait starts again.
TEST_F(Sending, AnIdleSerialWaitYieldsForADueTask) {
    ASSERT_TRUE(settings_.set(s::TAPICOM, 1).ok());
    setPeriod(at(13, 8, 0), at(13, 18, 0));
    add(task("111", "13.12.2026", "10:00"));
    startAt(at(13, 9, 59));
    ticks(1);
    EXPECT_EQ(fake_.count("serialWait"), 1);
    fake_.idleWait = true;
    ticks(59);
    EXPECT_FALSE(fake_.has("endIdleWait"));
    ticks(1);  // 10:00: due
    EXPECT_EQ(fake_.count("endIdleWait"), 1);
    // The ended wait reports no record of its own, so nothing is journalled for it.
    endSession(false);  // the wait ended silently
    ticks(1);
    ASSERT_EQ(fake_.calls.size(), 1u);
    endSession(true);
    ticks(1);  // and the wait resumes
    EXPECT_EQ(fake_.count("serialWait"), 2);
    EXPECT_TRUE(journalOutcomes().empty());
}

// While the list dialog is open the due task is neither removed nor sent; it goes on the first
// tick after the dialog closes.
TEST_F(Sending, NoTaskIsRemovedWhileTheListDialogIsOpen) {
    add(task("111", "13.12.2026", "09:00"));
    startAt(at(13, 10, 0));
    modes_->sending().setListDialogOpen(true);
    ticks(3);
    EXPECT_EQ(listedNumbers(), std::vector<std::string>{"111"});
    modes_->sending().setListDialogOpen(false);
    ticks(1);
    EXPECT_EQ(fake_.calls.size(), 1u);
}

}  // namespace
}  // namespace pelmar::console
