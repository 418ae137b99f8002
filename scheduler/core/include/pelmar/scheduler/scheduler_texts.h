// What the scheduler says about its waiting, in both languages.
#pragma once

#include <string_view>

#include "pelmar/scheduler/scheduler_loop.h"

namespace pelmar::scheduler {

std::string_view noteText(SchedulerNote note, bool english);

}  // namespace pelmar::scheduler
