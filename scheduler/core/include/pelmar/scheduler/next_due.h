// What the scheduler waits for: the first scheduled task and, while answering is armed, the
// start of the answering period, each taken as one moment (date and time together).
#pragma once

#include <optional>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/task_record.h"

namespace pelmar::scheduler {

// The work as read from the data folder and the settings.
struct Work {
    records::FirstTask list;   // the task list's header and first record
    bool answeringOn = false;  // "ARMOn"
    // The period's ends; nothing for "0" (as the console's close writes it) or unreadable text.
    std::optional<LocalDateTime> answeringBegin;
    std::optional<LocalDateTime> answeringEnd;
};

Work readWork(const Settings& settings);

enum class DueWhat { Nothing, Task, Answering };

struct NextDue {
    DueWhat what = DueWhat::Nothing;
    long long at = 0;  // local moment in seconds (secondsSinceEpoch)
};

// The earliest moment at which something falls due. A first task whose date cannot be read is
// due at once (running it journals and removes it, so it blocks nothing); an answering start
// of "0" is due at once, a period that has ended is not due at all.
NextDue nextDue(const Work& work, const LocalDateTime& now, bool watchAnswering);

}  // namespace pelmar::scheduler
