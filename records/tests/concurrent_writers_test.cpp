// Several processes and threads writing one record file at once, and writers killed in the
// middle of a write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <thread>

#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_store.h"
#include "record_fixtures.h"

namespace pelmar::records {
namespace {

using fixtures::fileImage;
using fixtures::task;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// One style for every record, so a record rebuilt from its path matches the stored bytes.
constexpr journal::JournalStyle kStyle{journal::Language::English, DateOrder::DayFirst};

// The record depends only on writer and index, so the check can rebuild it from the path:
// '/p1/37.wav' holds the two-letter writer at characters 1 and 2 and the index from character 4.
std::string journalRecordOf(const std::string& writer, int i) {
    journal::JournalEvent event = journal::voiceRecordedEvent(
        "/" + writer + "/" + std::to_string(i) + ".wav", LocalDateTime{2004, 1, 1, 0, 0, 0});
    event.note = std::string(70, static_cast<char>('a' + i % 26));  // fills to the kind byte
    return *journal::encodeJournalRecord(event, kStyle, nullptr);
}

// Runs `work` in a child process; returns its pid.
template <typename Work>
pid_t runChild(Work work) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // _exit skips exit handlers and stream flushing copied from the test process; the status
        // is 0 only when work reported no failures.
        int failures = work();
        ::_exit(failures == 0 ? 0 : 1);
    }
    return pid;
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal reads as 128 plus the signal, as shells report it, so a SIGKILL
    // differs from any normal exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int appendMany(const std::filesystem::path& folder, const std::string& writer, int count) {
    // Each writer opens its own store; file 3 is the one read back as Sesjrn.dat.
    RecordStore store(folder);
    int failures = 0;
    for (int i = 0; i < count; ++i)
        if (!store.addRec(3, journalRecordOf(writer, i)).ok())
            ++failures;
    return failures;
}

TEST(ConcurrentWriters, TwoProcessesAndTwoThreadsAppendWithoutLoss) {
    TempFolder folder;
    RecordStore store(folder.path());
    ASSERT_TRUE(store.createDB(3).ok());
    constexpr int kPerProcess = 10000;
    constexpr int kPerThread = 1000;
    // Both children are forked before any thread starts, so each child copies a single-threaded
    // process.
    pid_t first = runChild([&] { return appendMany(folder.path(), "p1", kPerProcess); });
    pid_t second = runChild([&] { return appendMany(folder.path(), "p2", kPerProcess); });
    int threadFailures[2] = {0, 0};
    std::thread t1([&] { threadFailures[0] = appendMany(folder.path(), "t1", kPerThread); });
    std::thread t2([&] { threadFailures[1] = appendMany(folder.path(), "t2", kPerThread); });
    t1.join();
    t2.join();
    EXPECT_EQ(exitCodeOf(first), 0);
    EXPECT_EQ(exitCodeOf(second), 0);
    EXPECT_EQ(threadFailures[0] + threadFailures[1], 0);

    std::string file = readFile(folder / "Sesjrn.dat");
    constexpr std::uint32_t kTotal = 2 * kPerProcess + 2 * kPerThread;
    // All 22000 records must follow the 8-byte header, and the header must hold exactly that
    // count.
    ASSERT_EQ(file.size(), 8 + kTotal * journal::kRecordSize);
    ASSERT_EQ(file.substr(0, 8), fileImage(kTotal, {}));
    std::set<std::string> seen;
    std::map<std::string, int> nextOf;
    for (std::uint32_t n = 0; n < kTotal; ++n) {
        std::string record = file.substr(8 + n * journal::kRecordSize, journal::kRecordSize);
        std::string path = journal::readJournalRecord(record).path;
        std::string writer = path.substr(1, 2);
        int i = std::stoi(path.substr(4));
        // A record differing from the one rebuilt from its own path was mixed with another write.
        ASSERT_EQ(record, journalRecordOf(writer, i)) << "record " << n << " is torn";
        // Each writer's indexes must appear as 0, 1, 2 and so on, however writers interleave.
        EXPECT_EQ(nextOf[writer]++, i) << writer << "'s records are out of order";
        seen.insert(path);
    }
    EXPECT_EQ(seen.size(), kTotal);
}

TEST(ConcurrentWriters, AnAppenderAndADeleterLoseNothing) {
    TempFolder folder;
    constexpr int kOld = 300;
    constexpr int kNew = 1500;
    std::vector<std::string> old;
    for (int i = 0; i < kOld; ++i)
        old.push_back(journalRecordOf("od", i));
    writeFile(folder / "Sesjrn.dat", fileImage(kOld, old));
    pid_t appender = runChild([&] { return appendMany(folder.path(), "nw", kNew); });
    pid_t deleter = runChild([&] {
        RecordStore store(folder.path());
        int failures = 0;
        for (int i = 0; i < kOld; ++i)
            if (!store.modRec(3, 2, 0, {}, journalRecordOf("od", i)).ok())
                ++failures;
        return failures;
    });
    EXPECT_EQ(exitCodeOf(appender), 0);
    EXPECT_EQ(exitCodeOf(deleter), 0);
    std::vector<std::string> fresh;
    for (int i = 0; i < kNew; ++i)
        fresh.push_back(journalRecordOf("nw", i));
    // Only the new records may remain, in order: a lost append or a delete that hit a new record
    // changes this image.
    EXPECT_EQ(readFile(folder / "Sesjrn.dat"), fileImage(kNew, fresh));
}

// A writer stopped for good at a chosen stage of its write.
class KilledWriter : public ::testing::Test {
  protected:
    KilledWriter() {
        // Fifty tasks dated on days 1 to 28 of February 2004; i = 30 gives '03.02.2004'.
        for (int i = 0; i < 50; ++i) {
            char date[16];
            std::snprintf(date, sizeof date, "%02d.02.2004", i % 28 + 1);
            tasks.push_back(task(std::to_string(i), date, "10:00"));
        }
        // Sorting by the day digits at the date field's offset puts the file in date order;
        // stable_sort keeps equal days in creation order.
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const std::string& a, const std::string& b) {
                             return a.substr(277, 2) < b.substr(277, 2);
                         });
        oldImage = fileImage(50, tasks);
        writeFile(folder / "Tl.dat", oldImage);
    }

    // Runs `write` in a child that stops at `stage`, kills it there, and returns the file.
    template <typename Write>
    std::string killAt(WriteStage stage, Write write) {
        int signal[2];
        EXPECT_EQ(::pipe(signal), 0);
        pid_t pid = runChild([&] {
            // At the chosen stage the child signals the parent through the pipe and then waits
            // forever, so the kill lands exactly there.
            setWriteHookForTesting([&](WriteStage reached) {
                if (reached != stage)
                    return;
                char byte = 1;
                (void)!::write(signal[1], &byte, 1);
                for (;;)
                    ::pause();
            });
            RecordStore store(folder.path());
            write(store);
            return 0;
        });
        char byte = 0;
        EXPECT_EQ(::read(signal[0], &byte, 1), 1) << "the writer never reached the stage";
        ::kill(pid, SIGKILL);
        EXPECT_EQ(exitCodeOf(pid), 128 + SIGKILL);
        ::close(signal[0]);
        ::close(signal[1]);
        return readFile(folder / "Tl.dat");
    }

    TempFolder folder;
    std::vector<std::string> tasks;
    std::string oldImage;
};

TEST_F(KilledWriter, DeleteLeavesTheOldOrTheNewFile) {
    std::vector<std::string> without = tasks;
    without.erase(without.begin() + 7);
    // Killed before the replace the file is untouched; after it, row 7 is already gone.
    EXPECT_EQ(killAt(WriteStage::BeforeReplace, [](RecordStore& s) { s.modRec(5, 2, 7, {}); }),
              oldImage);
    EXPECT_EQ(killAt(WriteStage::AfterReplace, [](RecordStore& s) { s.modRec(5, 2, 7, {}); }),
              fileImage(49, without));
}

TEST_F(KilledWriter, OrderedInsertLeavesTheOldOrTheNewFile) {
    // Dated before every February task, so an ordered insert puts it at row 0.
    std::string early = task("early", "01.01.2004", "10:00");
    std::vector<std::string> with = tasks;
    with.insert(with.begin(), early);
    EXPECT_EQ(killAt(WriteStage::BeforeReplace, [&](RecordStore& s) { s.addRec(5, early); }),
              oldImage);
    EXPECT_EQ(killAt(WriteStage::AfterReplace, [&](RecordStore& s) { s.addRec(5, early); }),
              fileImage(51, with));
}

TEST_F(KilledWriter, AppendStoppedBeforeItsHeaderIsOverwrittenByTheNextAppend) {
    std::string late = task("late1", "01.01.2005", "10:00");
    std::string file =
        killAt(WriteStage::AppendRecordWritten, [&](RecordStore& s) { s.addRec(5, late); });
    EXPECT_EQ(file.substr(0, oldImage.size()), oldImage);  // header still says 50
    RecordStore store(folder.path());
    // The store goes by the header and ignores the unfinished record.
    EXPECT_EQ(store.openDB(5, 0), 50u);
    std::string later = task("late2", "02.01.2005", "10:00");
    // The next append lands where the orphan was, so 'late1' vanishes and the file ends with
    // 'late2'.
    ASSERT_TRUE(store.addRec(5, later).ok());
    std::vector<std::string> with = tasks;
    with.push_back(later);
    EXPECT_EQ(readFile(folder / "Tl.dat"), fileImage(51, with));
}

TEST_F(KilledWriter, KillsAtRandomMomentsNeverLeaveAShortFile) {
    // Larger records make each rewrite long enough to be hit in the middle.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(task(std::to_string(i), "01.02.2004", "10:00"));
    std::string start = fileImage(3000, many);
    std::vector<std::string> withExtra = many;
    withExtra.insert(withExtra.begin(), task("x", "01.01.2004", "09:00"));
    std::string extended = fileImage(3001, withExtra);
    // A fixed seed repeats the same kill delays, up to 30 ms, on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 30000);
    for (int round = 0; round < 12; ++round) {
        writeFile(folder / "Tl.dat", start);
        pid_t pid = runChild([&] {
            RecordStore store(folder.path());
            for (;;) {
                store.addRec(5, task("x", "01.01.2004", "09:00"));  // inserted at row 0
                // Deleting row 0 undoes the insert, so the file alternates between the start and
                // extended images.
                store.modRec(5, 2, 0, {});
            }
            return 0;
        });
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(pid, SIGKILL);
        exitCodeOf(pid);
        std::string file = readFile(folder / "Tl.dat");
        // Only the two complete images are allowed; any other size or content means a kill exposed
        // a half-done rewrite.
        ASSERT_TRUE(file == start || file == extended)
            << "round " << round << ": a file of " << file.size() << " bytes";
    }
}

}  // namespace
}  // namespace pelmar::records
