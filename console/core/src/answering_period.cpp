#include "pelmar/console/answering_period.h"

#include "pelmar/platform/date_text.h"

namespace pelmar::console {

PeriodPhase periodPhase(const std::optional<LocalDateTime>& begin,
                        const std::optional<LocalDateTime>& end, const LocalDateTime& now) {
    if (!begin || !end)
        return PeriodPhase::Unreadable;
    long long from = secondsSinceEpoch(*begin);
    long long to = secondsSinceEpoch(*end);
    long long at = secondsSinceEpoch(now);
    if (to <= from)
        return PeriodPhase::EndsBeforeBegin;
    if (at >= to)
        return PeriodPhase::Over;
    return at >= from ? PeriodPhase::Running : PeriodPhase::NotBegun;
}

}  // namespace pelmar::console
