/*
 * Checks reading stored dates and times, the date order taken from a format setting, date and time
 * formatting, day numbers counted from 1970-01-01, and a ManualClock installed as the process
 * clock.
 */
#include "pelmar/platform/date_text.h"

#include <gtest/gtest.h>

namespace pelmar {
namespace {

TEST(DateTextTest, FormOfEachStoredDateIsToldByItsSeparator) {
    // The separator decides the order: '.' reads day first, while '-' and '/' read month first. A
    // two-digit year such as 26 reads as 2026. Impossible dates, mixed separators, missing parts
    // and trailing text are all refused.
    struct {
        const char* text;
        std::optional<CalendarDate> expected;
    } cases[] = {
        {"31.01.2026", CalendarDate{2026, 1, 31}},
        {"01-31-2026", CalendarDate{2026, 1, 31}},
        {"01/31/2026", CalendarDate{2026, 1, 31}},
        {" 05.03.26 ", CalendarDate{2026, 3, 5}},
        {"29.02.2024", CalendarDate{2024, 2, 29}},
        {"29.02.2026", std::nullopt},
        {"31-01-2026", std::nullopt},  // month 31
        {"0", std::nullopt},
        {"", std::nullopt},
        {"12.12", std::nullopt},
        {"12.12-2026", std::nullopt},
        {"12.12.2026x", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(parseStoredDate(c.text), c.expected) << c.text;
}

TEST(DateTextTest, FormatFollowsTheSetting) {
    EXPECT_EQ(dateOrderOfFormat("dd.mm.yyyy"), DateOrder::DayFirst);
    EXPECT_EQ(dateOrderOfFormat("MM-DD-YYYY"), DateOrder::MonthFirst);
    // An empty format falls back to day first.
    EXPECT_EQ(dateOrderOfFormat(""), DateOrder::DayFirst);
    EXPECT_EQ(formatDate({2026, 2, 3}, DateOrder::DayFirst), "03.02.2026");
    // Month first is written with '-', and day first with '.'.
    EXPECT_EQ(formatDate({2026, 2, 3}, DateOrder::MonthFirst), "02-03-2026");
    EXPECT_EQ(formatTime({7, 5, 9}), "07:05:09");
}

TEST(DateTextTest, Times) {
    EXPECT_EQ(parseStoredTime("23:59:59"), (TimeOfDay{23, 59, 59}));
    // Seconds may be left out. 24:00 and a 12-hour form are refused.
    EXPECT_EQ(parseStoredTime("7:05"), (TimeOfDay{7, 5, 0}));
    EXPECT_FALSE(parseStoredTime("24:00").has_value());
    EXPECT_FALSE(parseStoredTime("1:00 PM").has_value());
}

TEST(DateTextTest, DayNumbersAreRealDays) {
    EXPECT_EQ(dayNumber({1970, 1, 1}), 0);
    EXPECT_EQ(dayNumber({2026, 2, 1}) - dayNumber({2026, 1, 31}), 1);
    EXPECT_EQ(dayNumber({2025, 1, 1}) - dayNumber({2024, 12, 31}), 1);
    // Days from -800000 to 800000, in steps of 997, span about 2190 years on each side of 1970,
    // and each must convert back to the same number.
    for (long long d = -800000; d < 800000; d += 997)
        ASSERT_EQ(dayNumber(dateFromDayNumber(d)), d);
    LocalDateTime m{2026, 12, 31, 23, 59, 59};
    // One second after 23:59:59 on 31 December must roll over to the next year.
    EXPECT_EQ(dateTimeFromSeconds(secondsSinceEpoch(m) + 1), (LocalDateTime{2027, 1, 1, 0, 0, 0}));
}

TEST(ManualClockTest, AdvancesAcrossMidnight) {
    ManualClock clock({2026, 2, 28, 23, 0, 0});
    auto before = clock.steadyNow();
    clock.advance(std::chrono::hours(2));
    EXPECT_EQ(clock.localNow(), (LocalDateTime{2026, 3, 1, 1, 0, 0}));
    EXPECT_EQ(clock.steadyNow() - before, std::chrono::hours(2));
    // The process clock is put back to nullptr before the ManualClock leaves scope, and afterwards
    // processClock() must no longer return it.
    setProcessClock(&clock);
    EXPECT_EQ(processClock().localNow().month, 3);
    setProcessClock(nullptr);
    EXPECT_NE(&processClock(), &clock);
}

}  // namespace
}  // namespace pelmar
