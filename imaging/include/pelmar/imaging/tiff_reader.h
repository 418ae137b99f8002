// Reads bilevel TIFF files (either byte order) into pages: one bit per pixel, uncompressed,
// PackBits or T.4 one-dimensional (compression 2, or 3 without two-dimensional coding), any number
// of strips, several pages. Files come from mail and other programs, so every offset, count and
// size is checked against the file before it is used, and the directory chain is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging {

// Limits of pages read from TIFF files. Received normal-resolution pages are stored with their
// rows doubled, so a long page can reach 6000 rows.
inline constexpr int kMaxTiffWidth = 2560;
inline constexpr int kMaxTiffHeight = 6000;
inline constexpr int kMaxTiffDirectories = 100;
inline constexpr uint64_t kMaxTiffFileBytes = 64ull << 20;

// Why a TIFF file was refused, for the program to show in its own words.
enum class TiffMessage {
    None,
    NotTiff,                // not a TIFF file at all
    ByteOrderNotSupported,  // no longer given: big-endian files are read
    TooWide,
    TooHigh,
    MonochromeOnly,  // a compression we do not read, several samples or bits per pixel
    Color,           // photometric interpretation above 1
    OneLevelOnly,    // planar configuration other than 1
    TwoDimensional,  // T.4 two-dimensional coding
    RequiredFieldMissing,
    TooManyPages,
    Damaged,  // offsets past the end, corrupt coded data, missing strips
    CannotRead,
};

// The system's text for a message; `pages` fills the page count of TooManyPages.
std::string tiffMessageText(TiffMessage message, bool russian, int pages = 0);

struct TiffReadResult {
    std::vector<PageImage> pages;  // every page, or none when the file was refused
    // Each page's vertical resolution in rows per inch (98 normal, 196 fine); 0 when the file
    // does not give it.
    std::vector<int> rowsPerInch;
    TiffMessage message = TiffMessage::None;
    std::string detail;   // what exactly was wrong, in English (for logs and the command line)
    int pagesInFile = 0;  // page directories counted (also beyond maxPages)

    bool ok() const { return message == TiffMessage::None; }
};

// Reads every page of a TIFF file held in memory. More than maxPages pages refuses the file
// with TooManyPages. Directories marked as reduced images or masks are skipped.
TiffReadResult readTiff(std::span<const uint8_t> file, int maxPages);

// The same from a file on disk; files above kMaxTiffFileBytes are refused unread.
TiffReadResult readTiffFile(const std::filesystem::path& path, int maxPages);

// Page by page, for converters that keep one page at a time: each page is handed to the sink
// as soon as it is decoded (with its rows per inch, 0 when not given) and not kept in the
// result. A later page can still refuse the file: the pages handed over are then to be
// dropped. The sink returns false to stop reading.
using TiffPageSink = std::function<bool(PageImage&& page, int rowsPerInch)>;
TiffReadResult readTiffPages(std::span<const uint8_t> file, int maxPages, const TiffPageSink& sink);
TiffReadResult readTiffFilePages(const std::filesystem::path& path, int maxPages,
                                 const TiffPageSink& sink);

// A name for a TIFF compression number ("LZW (5)"), for messages.
std::string tiffCompressionName(uint32_t compression);

}  // namespace pelmar::imaging
