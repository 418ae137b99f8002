// Dates and times read out of records, compared as one moment. Each stored date keeps the
// form it was written in, so its form is told by its own separator ("." day first, "-" month
// first), never by the current setting.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

namespace pelmar::records {

// A moment ordered by a real day number and the minute of that day. A date that cannot be
// read orders after every readable one; a time that cannot be read, after every time of its
// day.
struct StoredMoment {
    bool dateUnreadable = true;  // first, so that unreadable dates order last
    long long day = 0;
    int minute = 0;

    friend auto operator<=>(const StoredMoment&, const StoredMoment&) = default;
};

StoredMoment momentOf(std::string_view dateText, std::string_view timeText);

// The moment of a scheduled task record: date at 277, time at 297 (fields of 20 bytes).
StoredMoment taskMoment(std::string_view record);

// The real day number of a journal record's date (offset 285, 15 bytes); nothing when it
// cannot be read.
std::optional<long long> journalDay(std::string_view record);

}  // namespace pelmar::records
