// The scheduled task record: its fields where other programs put them, the due rule over one
// moment, the speeds a task may name, and the list's first record read from damaged files.
#include "pelmar/records/task_record.h"

#include <gtest/gtest.h>

#include "pelmar/records/task_due.h"
#include "record_fixtures.h"

namespace pelmar::records {
namespace {

using fixtures::fileImage;
using fixtures::task;

// Each field is checked at its byte offset in the fixed-size record. The voice flag is stored as
// the character '1', and byte 573 after it stays NUL.
TEST(TaskRecord, FieldsSitWhereTheListWritesThem) {
    TaskRecord t{"Ivanov", "Director",   "Acme",  "+7 495 1234567",
                 "9600",   "13.12.2026", "23:00", "/home/u/OutBox/letter.pmx",
                 true};
    std::string record = encodeTask(t);
    ASSERT_EQ(record.size(), kTaskRecordSize);
    EXPECT_EQ(record.substr(240, 14), "+7 495 1234567");
    EXPECT_EQ(record.substr(270, 4), "9600");
    EXPECT_EQ(record.substr(277, 10), "13.12.2026");
    EXPECT_EQ(record.substr(297, 5), "23:00");
    EXPECT_EQ(record.substr(317, 25), "/home/u/OutBox/letter.pmx");
    EXPECT_EQ(record[572], '1');
    EXPECT_EQ(record[573], '\0');
    EXPECT_EQ(decodeTask(record), t);

    // Overlong text stays inside its field; a short record is no task.
    t.number = std::string(40, '9');
    std::string cut = encodeTask(t);
    EXPECT_EQ(decodeTask(cut)->number, std::string(30, '9'));
    EXPECT_EQ(cut.substr(270, 4), "9600");
    // A record cut to 573 bytes is shorter than a task record and decodes to nothing.
    EXPECT_FALSE(decodeTask(cut.substr(0, 573)));
}

// Only the file name's own extension counts, and its case is ignored. A folder named x.wav, or a
// file named just wav, gives a fax.
TEST(TaskRecord, KindFollowsTheExtension) {
    EXPECT_EQ(taskKindOf("/x/Greeting.WAV"), TaskKind::VoiceMessage);
    EXPECT_EQ(taskKindOf("/x/a.pmx"), TaskKind::Fax);
    EXPECT_EQ(taskKindOf("/x.wav/letter"), TaskKind::Fax);
    EXPECT_EQ(taskKindOf("wav"), TaskKind::Fax);
}

// Only the six listed speeds yield a code. Anything else, whether 300, Auto, empty, 96000 or a
// speed with trailing characters, gives no limit.
TEST(TaskRecord, OnlyTheListedSpeedsLimit) {
    struct Case {
        std::string_view speed;
        std::optional<int> code;
    };
    for (const Case& c :
         {Case{"14400", 145}, Case{"12000", 121}, Case{"9600", 96}, Case{"7200", 72},
          Case{"4800", 48}, Case{"2400", 24}, Case{"300", std::nullopt}, Case{"Auto", std::nullopt},
          Case{"", std::nullopt}, Case{"96000", std::nullopt}, Case{"9600x", std::nullopt}})
        EXPECT_EQ(taskSpeedLimit(c.speed), c.code) << c.speed;
}

// The date and time are compared together, to the minute. At 10:00:30, a task at 10:00 is due and
// one at 10:01 is not. A task tomorrow at an earlier hour is not yet due. An empty time, 31
// February or a word is unreadable.
TEST(TaskDue, DateAndTimeAreOneMoment) {
    const LocalDateTime now{2026, 12, 13, 10, 0, 30};
    struct Case {
        std::string_view date, time;
        TaskTiming timing;
    };
    for (const Case& c : {
             Case{"12.12.2026", "23:00", TaskTiming::Due},     // yesterday late: due at once
             Case{"12-12-2026", "23:00", TaskTiming::Due},     // month-first form
             Case{"13.12.2026", "10:00", TaskTiming::Due},     // this minute
             Case{"13.12.2026", "10:01", TaskTiming::NotYet},  // next minute
             Case{"14.12.2026", "08:00", TaskTiming::NotYet},  // tomorrow, earlier hour
             Case{"31.12.2025", "23:59", TaskTiming::Due},     // last year
             Case{"13.12.2026", "", TaskTiming::Unreadable},
             Case{"31.02.2026", "09:00", TaskTiming::Unreadable},
             Case{"someday", "09:00", TaskTiming::Unreadable},
         }) {
        std::string record = task("123", c.date, c.time);
        EXPECT_EQ(taskTiming(record, now), c.timing) << c.date << ' ' << c.time;
        // taskDue is true exactly when the timing is Due, so an unreadable task is never due.
        EXPECT_EQ(taskDue(record, now), c.timing == TaskTiming::Due);
    }
}

TEST(FirstTask, ReadsRecordZeroAndTellsDamageFromEmpty) {
    testing::TempFolder dir;
    std::filesystem::path list = dir / "Tl.dat";
    // A list file that does not exist is Missing, not Damaged.
    EXPECT_EQ(readFirstTask(list).state, FirstTask::State::Missing);

    std::string a = task("1", "01.01.2026", "08:00"), b = task("2", "02.01.2026", "08:00");
    testing::writeFile(list, fileImage(2, {a, b}));
    FirstTask first = readFirstTask(list);
    EXPECT_EQ(first.state, FirstTask::State::Present);
    // The count comes from the header, and the record is the first one's bytes unchanged.
    EXPECT_EQ(first.count, 2u);
    EXPECT_EQ(first.record, a);

    testing::writeFile(list, fileImage(0, {}));
    // A valid header counting zero records is Empty, which is kept apart from Damaged.
    EXPECT_EQ(readFirstTask(list).state, FirstTask::State::Empty);

    struct Case {
        const char* what;
        std::string image;
    };
    // Each image is damaged in one way: a wrong magic, a cut record, a count beyond the records
    // present, or a header only three bytes long.
    for (const Case& c : {Case{"bad magic", "RCDX" + fileImage(1, {a}).substr(4)},
                          Case{"cut record", fileImage(1, {a}).substr(0, 300)},
                          Case{"count beyond records", fileImage(3, {a, b})},
                          Case{"short header", std::string("RCD")}}) {
        testing::writeFile(list, c.image);
        EXPECT_EQ(readFirstTask(list).state, FirstTask::State::Damaged) << c.what;
    }
}

}  // namespace
}  // namespace pelmar::records
