// The fax document file ".pmx": a 142-byte header (magic "PLMR", page count, file size,
// version 171, the height of each of up to 30 pages) and then every page as one T.4 stream
// of fax lines. Files come from outside (mail attachments, other programs), so the reader
// treats them as hostile: every field is checked and no page can grow past its bound.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging {

inline constexpr size_t kPmxHeaderSize = 142;
inline constexpr uint32_t kPmxVersion = 171;
inline constexpr int kMaxDocumentPages = 30;
// Fine pages of 3000 rows, and normal-resolution received pages stored doubled, fit.
inline constexpr uint32_t kMaxStoredPageRows = 6000;

struct PmxHeader {
    uint16_t pageCount = 0;
    uint32_t fileSize = 0;
    std::array<uint32_t, kMaxDocumentPages> heights{};
};

// The header when it is valid: magic, data offset 142, version 171, 1 to 30 pages, each
// announced page 1 to 6000 rows high.
std::optional<PmxHeader> parsePmxHeader(std::span<const uint8_t> file);

struct PmxDocument {
    std::vector<PageImage> pages;  // 1728 pixels wide, as many rows as were decoded
    int droppedRows = 0;           // rows beyond a page's stored height
    bool complete = true;          // false when the data ended inside a page
};

// Decodes up to maxPages pages (all when 0). Rows beyond a page's stored height are dropped;
// a page cut short keeps its whole rows, and pages with no data at all are left out. Fails
// when the header is invalid or no page has a row.
std::optional<PmxDocument> decodePmx(std::span<const uint8_t> file, int maxPages = 0);

// Page by page, for converters that keep one page at a time. The sink returns false to stop.
using PmxPageSink = std::function<bool(PageImage&& page)>;
struct PmxReadSummary {
    bool headerValid = false;
    int pagesAnnounced = 0;  // the header's page count
    int pagesRead = 0;       // pages handed to the sink
    int droppedRows = 0;
    bool complete = true;      // false when the data ended before the last announced page did
    bool lastPageCut = false;  // the last page handed over was cut short
};
PmxReadSummary readPmxPages(std::span<const uint8_t> file, int maxPages, const PmxPageSink& sink);

// Builds a file page by page, holding only the coded pages.
class PmxWriter {
  public:
    explicit PmxWriter(int minLineWords) : minLineWords_(minLineWords) {}
    void reserve(size_t bytes) { stream_.bytes.reserve(bytes); }
    // Fails for a page that is not 1728 pixels wide and 1 to 6000 rows high, or a 31st page.
    bool addPage(const PageImage& page, std::string* error);
    size_t pageCount() const { return heights_.size(); }
    std::optional<std::string> finish(std::string* error);
    // The same handed out as the header and the coded pages, so it can go to a file without a
    // second copy in memory.
    using ChunkSink = std::function<bool(std::string_view chunk)>;
    bool writeChunks(const ChunkSink& put, std::string* error);

  private:
    int minLineWords_;
    std::vector<uint32_t> heights_;
    t4::CodedStream stream_;
};

// The file's bytes for pages that are all 1728 pixels wide and 1 to 6000 rows high.
// minLineWords as for the fax-line encoder.
std::optional<std::string> encodePmx(std::span<const PageImage> pages, int minLineWords,
                                     std::string* error);

// Writes the file through a temporary file in the same folder, so that a failed write leaves
// an existing document as it was. The file gets `mode`.
Status savePmx(const std::filesystem::path& path, std::span<const PageImage> pages,
               int minLineWords, unsigned mode = 0644);

}  // namespace pelmar::imaging
