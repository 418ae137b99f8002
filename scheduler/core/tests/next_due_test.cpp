// The next due moment: a task's date and time as one moment, in the form each date was written
// in, and the answering start only while it is armed and its period has not ended.
#include "pelmar/scheduler/next_due.h"

#include <gtest/gtest.h>

#include "pelmar/platform/date_text.h"
#include "pelmar/records/task_record.h"

namespace pelmar::scheduler {
namespace {

Work taskAt(std::string_view date, std::string_view time) {
    Work work;
    work.list.state = records::FirstTask::State::Present;
    work.list.count = 1;
    records::TaskRecord task;
    task.number = "123";
    task.date = date;
    task.time = time;
    work.list.record = records::encodeTask(task);
    return work;
}

bool dueAt(const Work& work, const LocalDateTime& now, bool answering = false) {
    NextDue next = nextDue(work, now, answering);
    return next.what != DueWhat::Nothing && next.at <= secondsSinceEpoch(now);
}

TEST(NextDue, ATaskIsDueFromItsMinuteOn) {
    struct Case {
        const char* what;
        std::string_view date, time;
        LocalDateTime now;
        bool due;
    };
    for (const Case& c : {
             Case{"today 14:30, a second before",
                  "13.12.2026",
                  "14:30",
                  {2026, 12, 13, 14, 29, 59},
                  false},
             Case{"today 14:30, on the minute",
                  "13.12.2026",
                  "14:30",
                  {2026, 12, 13, 14, 30, 0},
                  true},
             Case{
                 "tomorrow 08:00 at 23:00", "14.12.2026", "08:00", {2026, 12, 13, 23, 0, 0}, false},
             Case{
                 "tomorrow 08:00 at 07:59", "14.12.2026", "08:00", {2026, 12, 14, 7, 59, 0}, false},
             Case{"tomorrow 08:00 at 08:00", "14.12.2026", "08:00", {2026, 12, 14, 8, 0, 0}, true},
             Case{"yesterday 23:00 at 10:00: at once",
                  "12.12.2026",
                  "23:00",
                  {2026, 12, 13, 10, 0, 0},
                  true},
             Case{"month first: 4 March, on 3 April",
                  "03-04-2004",
                  "09:00",
                  {2004, 4, 3, 9, 0, 0},
                  true},
             Case{"month first: 4 March, on 3 March",
                  "03-04-2004",
                  "09:00",
                  {2004, 3, 3, 9, 0, 0},
                  false},
             Case{"a date that cannot be read: at once",
                  "31.02.2026",
                  "09:00",
                  {2020, 1, 1, 0, 0, 0},
                  true},
         })
        EXPECT_EQ(dueAt(taskAt(c.date, c.time), c.now), c.due) << c.what;

    EXPECT_LT(nextDue(taskAt("31.01.2027", "23:59"), {}, false).at,
              nextDue(taskAt("01.02.2027", "00:00"), {}, false).at);
    EXPECT_EQ(nextDue(taskAt("03-04-2004", "09:00"), {}, false).at,
              secondsSinceEpoch({2004, 3, 4, 9, 0, 0}));
}

TEST(NextDue, TheAnsweringStartCountsOnlyWhileArmedAndNotOver) {
    const LocalDateTime now{2026, 12, 13, 10, 0, 0};
    Work work;  // no task list
    work.answeringOn = true;
    // "0"/"0", as the console's close writes them: due at once, but only when watched.
    EXPECT_TRUE(dueAt(work, now, true));
    EXPECT_FALSE(dueAt(work, now, false));
    work.answeringOn = false;
    EXPECT_EQ(nextDue(work, now, true).what, DueWhat::Nothing);

    work.answeringOn = true;
    work.answeringBegin = LocalDateTime{2026, 12, 13, 18, 0, 0};
    work.answeringEnd = LocalDateTime{2026, 12, 14, 8, 0, 0};
    EXPECT_EQ(nextDue(work, now, true).at, secondsSinceEpoch(*work.answeringBegin));
    // A period that ended while the PC was off starts nothing.
    EXPECT_EQ(nextDue(work, {2026, 12, 14, 9, 0, 0}, true).what, DueWhat::Nothing);
    // Inside the period: at once.
    EXPECT_TRUE(dueAt(work, {2026, 12, 14, 1, 0, 0}, true));

    // The earlier of the task and the answering start comes first.
    Work both = taskAt("13.12.2026", "12:00");
    both.answeringOn = true;
    both.answeringBegin = work.answeringBegin;
    EXPECT_EQ(nextDue(both, now, true).what, DueWhat::Task);
    both.answeringBegin = LocalDateTime{2026, 12, 13, 11, 0, 0};
    EXPECT_EQ(nextDue(both, now, true).what, DueWhat::Answering);
}

}  // namespace
}  // namespace pelmar::scheduler
