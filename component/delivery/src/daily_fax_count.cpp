/*
 * Counts the faxes sent per address per day in a small tab-separated text file with one line for
 * each day, address and count. sentToday reads the file and returns today's count for an address.
 * addOne rewrites the file so that it keeps only today's lines, with one more for that address.
 * Addresses are lower-cased before they are compared, and days are compared as zero-padded
 * year-month-day text.
 */
#include "pelmar/delivery/daily_fax_count.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>


namespace pelmar::delivery {

namespace {

std::string dayOf(const LocalDateTime& now) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year, now.month, now.day);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Line {
    std::string day, address;
    int count = 0;
};

// A missing or unreadable file gives no lines. A line that lacks a field or has no leading number
// in its third field is skipped.
std::vector<Line> readLines(const std::filesystem::path& file) {
    std::vector<Line> lines;
    std::ifstream in(file);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        Line line;
        if (std::getline(fields, line.day, '\t') && std::getline(fields, line.address, '\t') &&
            (fields >> line.count))
            lines.push_back(line);
    }
    return lines;
}

}  // namespace

DailyFaxCount::DailyFaxCount(std::filesystem::path file) : file_(std::move(file)) {}

// The first line that matches wins, and no line for today gives zero.
int DailyFaxCount::sentToday(std::string_view address, const LocalDateTime& now) const {
    const std::string day = dayOf(now);
    const std::string who = lower(address);
    for (const Line& line : readLines(file_))
        if (line.day == day && line.address == who)
            return line.count;
    return 0;
}

bool DailyFaxCount::addOne(std::string_view address, const LocalDateTime& now) const {
    const std::string day = dayOf(now);
    const std::string who = lower(address);
    std::vector<Line> kept;
    bool found = false;
    // Lines of earlier days are dropped here, so the rewritten file holds only today's counts.
    for (Line& line : readLines(file_)) {
        if (line.day != day)
            continue;
        if (line.address == who) {
            ++line.count;
            found = true;
        }
        kept.push_back(line);
    }
    if (!found)
        kept.push_back({day, who, 1});
    // The counts go to a side file that is then renamed over the old one. If writing fails, the
    // function returns false before the rename and the old file stays as it was.
    std::filesystem::path temporary = file_;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const Line& line : kept)
            out << line.day << '\t' << line.address << '\t' << line.count << '\n';
        if (!out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file_, error);
    return !error;
}

}  // namespace pelmar::delivery
