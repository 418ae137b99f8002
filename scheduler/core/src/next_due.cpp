/*
 * Reads the task list's first record and the answering settings into a Work, then picks the
 * earliest due moment from them as local seconds; the answering start competes with the task only
 * when watched and armed.
 */
#include "pelmar/scheduler/next_due.h"

#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/settings_table.h"
#include "pelmar/records/stored_moment.h"

namespace pelmar::scheduler {

namespace {

constexpr long long kSecondsPerDay = 24 * 60 * 60;

}  // namespace

Work readWork(const Settings& settings) {
    Work work;
    work.list = records::readFirstTask(settings.installFolder() / names::kTaskListFile);
    work.answeringOn = settings.get(setting::ARMOn);
    work.answeringBegin = settings.get(setting::AnswerPeriodBegin);
    work.answeringEnd = settings.get(setting::AnswerPeriodEnd);
    return work;
}

NextDue nextDue(const Work& work, const LocalDateTime& now, bool watchAnswering) {
    const long long current = secondsSinceEpoch(now);
    NextDue next;
    if (work.list.state == records::FirstTask::State::Present) {
        records::StoredMoment moment = records::taskMoment(work.list.record);
        next.what = DueWhat::Task;
        // The stored day times 86400 plus the minute times 60: day 2, minute 90 gives 172800 +
        // 5400 = 178200; an unreadable date counts as now.
        next.at =
            moment.dateUnreadable ? current : moment.day * kSecondsPerDay + moment.minute * 60;
    }
    if (watchAnswering && work.answeringOn) {
        bool ended = work.answeringEnd && secondsSinceEpoch(*work.answeringEnd) <= current;
        long long begin = work.answeringBegin ? secondsSinceEpoch(*work.answeringBegin) : current;
        // A tie keeps the task, since the start must be strictly earlier.
        if (!ended && (next.what == DueWhat::Nothing || begin < next.at))
            next = {DueWhat::Answering, begin};
    }
    return next;
}

}  // namespace pelmar::scheduler
