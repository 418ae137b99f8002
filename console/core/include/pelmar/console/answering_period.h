// The answering period ("GetBDate"/"GetBTime" to "GetEDate"/"GetETime"): each end compared
// with now as one moment, so a period across midnight resumes after a restart at 01:00 and
// an end missed while the modem was busy takes effect at once.
#pragma once

#include <optional>
#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar::console {

enum class PeriodPhase {
    Unreadable,       // a key is missing or not a moment
    EndsBeforeBegin,  // the end is not after the begin
    NotBegun,
    Running,
    Over,
};

PeriodPhase periodPhase(const std::optional<LocalDateTime>& begin,
                        const std::optional<LocalDateTime>& end, const LocalDateTime& now);

// The end of a wait given on a command line: "hh:mm" (the next time the clock shows it:
// today, else tomorrow) or a date in either stored form and a time ("31.12.2026 18:00",
// "12-31-2026 18:00"). Nothing for anything else.
std::optional<LocalDateTime> waitEndOf(std::string_view text, const LocalDateTime& now);

}  // namespace pelmar::console
