/*
 * Reserves a new, empty document file in a folder, named after a moment; when that name is taken,
 * numbered variants are tried.
 */
#include "pelmar/platform/dated_file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pelmar {
namespace {

// Names tried before giving up (a folder with that many documents of one second is broken).
constexpr int kMaxNameTries = 100;

}  // namespace

std::string datedFileStem(const LocalDateTime& m, DateOrder order) {
    char text[32];
    int first = order == DateOrder::MonthFirst ? m.month : m.day;
    int second = order == DateOrder::MonthFirst ? m.day : m.month;
    // Each field is cut to its printed width so the text always fits 32 bytes; day 5, month 3,
    // year 2024 at 14:07:09, day first, gives 05032024_140709.
    std::snprintf(text, sizeof text, "%02d%02d%04d_%02d%02d%02d", first % 100, second % 100,
                  m.year % 10000, m.hour % 100, m.minute % 100, m.second % 100);
    return text;
}

std::optional<std::filesystem::path> reserveDatedFile(const std::filesystem::path& folder,
                                                      const LocalDateTime& moment, DateOrder order,
                                                      bool tiff, Status* error) {
    std::string stem = datedFileStem(moment, order);
    const char* extension = tiff ? ".tif" : ".pmx";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The bare stem is tried first, then stem_2 up to stem_100.
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::filesystem::path path =
            folder / (stem + (n == 1 ? "" : "_" + std::to_string(n)) + extension);
        // O_EXCL makes checking and creating one step, so two callers never receive the same name;
        // the empty file stays behind to hold the name.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            if (error)
                *error = Status::failure(path.string() + ": " + std::strerror(errno));
            return std::nullopt;
        }
    }
    if (error)
        *error = Status::failure(folder.string() + ": no free name for " + stem);
    return std::nullopt;
}

}  // namespace pelmar
