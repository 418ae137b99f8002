// How many faxes each mail-to-fax rule has sent today, kept in a small text file beside the
// rules ("SrvDay.txt": one "date<TAB>address<TAB>count" line per rule) so the daily limit holds
// across cycles and processes. Lines of other days are dropped when the file is written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"

namespace pelmar::delivery {

inline constexpr std::string_view kDailyCountFile = "SrvDay.txt";

class DailyFaxCount {
  public:
    explicit DailyFaxCount(std::filesystem::path file);
    int sentToday(std::string_view address, const LocalDateTime& now) const;
    // False when the file could not be written.
    bool addOne(std::string_view address, const LocalDateTime& now) const;

  private:
    std::filesystem::path file_;
};

}  // namespace pelmar::delivery
