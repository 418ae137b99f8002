// Writes pages as a TIFF file that other fax programs open: little-endian, one directory of
// twelve entries (and its two resolutions) per page back to back from offset 8, then each page
// as one strip of T.4 one-dimensional rows (compression 2, first bit of a byte in its most
// significant position). Each page says its resolution: 204 columns per inch, and 98 (normal)
// or 196 (fine) rows per inch, so normal and fine pages stay apart in other programs.
#pragma once

#include <cstddef>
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

inline constexpr size_t kTiffHeaderSize = 8;
inline constexpr size_t kTiffDirectorySize = 166;
inline constexpr uint32_t kFineRowsPerInch = 196;
inline constexpr uint32_t kNormalRowsPerInch = 98;

// Builds the file page by page, holding only the coded pages, so a converter keeps one page
// raster at a time.
class TiffWriter {
  public:
    // Codes one page (scaled to the fax width first when wider than a reader here takes);
    // rowsPerInch 0 for fine.
    bool addPage(const PageImage& page, int rowsPerInch, std::string* error);
    size_t pageCount() const { return places_.size(); }
    // The whole file; fails when no page was added.
    std::optional<std::string> finish(std::string* error);
    // The same handed out piece by piece (directories first, then the data in small pieces),
    // so it can go to a file without a second copy in memory. False when no page was added or
    // `put` failed.
    using ChunkSink = std::function<bool(std::string_view chunk)>;
    bool writeChunks(const ChunkSink& put, std::string* error);
    // Room for this many coded bytes, so the coded pages are not copied as they grow.
    void reserve(size_t bytes) { stream_.bytes.reserve(bytes); }

  private:
    struct PagePlace {
        uint32_t width;
        uint32_t height;
        uint32_t rowsPerInch;
        size_t firstByte;  // in the coded stream
        size_t bytes;
    };
    t4::CodedStream stream_;
    std::vector<PagePlace> places_;
};

// The file's bytes. Pages wider than a TIFF reader here takes (2560) are scaled to the fax
// width first. rowsPerInch gives each page's vertical resolution; a page without one (or 0)
// is fine (196), as the suite keeps its pages. Fails (with the reason) for an empty page list
// or an empty page.
std::optional<std::string> encodeTiff(std::span<const PageImage> pages, std::string* error,
                                      std::span<const int> rowsPerInch = {});

// Writes the file through a temporary file in the same folder. The file gets `mode`.
Status saveTiff(const std::filesystem::path& path, std::span<const PageImage> pages,
                std::span<const int> rowsPerInch = {}, unsigned mode = 0644);

}  // namespace pelmar::imaging
