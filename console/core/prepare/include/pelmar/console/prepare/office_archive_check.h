// Office files of today (docx, xlsx, odt, ods) are zip archives. A small file can declare
// gigabytes of content, which would keep LibreOffice busy until its time limit and fill the
// disk; the archive's own table of contents says how much it expands to, so it is read first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelmar::console {

struct ArchiveLimits {
    std::uint64_t maxExpandedBytes = 256ull << 20;  // all entries together, as declared
    std::uint64_t maxEntries = 20000;
    // An entry that expands more than this many times over is refused once it is past
    // `ratioCheckedFrom` bytes (small entries of repeated text compress that well honestly).
    std::uint64_t maxRatio = 200;
    std::uint64_t ratioCheckedFrom = 1ull << 20;
};

// Why the archive is refused, in English or Russian, or nothing when it may be converted.
// A file that is not a zip archive is not this check's business and passes.
std::optional<std::string> refuseOversizedArchive(const std::filesystem::path& file,
                                                  const ArchiveLimits& limits, bool russian);

}  // namespace pelmar::console
