// Turns one scanned frame, as its bytes arrive, into a fax page: 1-bit, 1728 pixels wide at
// 204 dots per inch across and 196 rows per inch. Grey and colour are resampled by area
// averaging and then thresholded or diffused; 1-bit input is resampled so that black wins.
// Narrower scans are centred on white, slightly wider ones cropped evenly, wider ones scaled
// to fit. Every size the scanner
// reports is checked before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/platform/status.h"

namespace pelmar::scanner {

inline constexpr double kFaxDpiAcross = 204.0;
inline constexpr double kFaxRowsPerInch = 196.0;
// A hand scanner reports no height; we stop there (about 78 cm of paper).
inline constexpr int kMaxPageRows = 6000;
// Limits on what a scanner may announce: far beyond any real device, small enough that no
// size computed from them overflows or asks for absurd memory.
inline constexpr long kMaxPixelsPerLine = 1L << 16;
inline constexpr long kMaxBytesPerLine = 1L << 20;
inline constexpr long kMaxAnnouncedLines = 1L << 20;
// A scan up to 2 % wider than the page is cropped evenly rather than shrunk.
inline constexpr double kCropTolerance = 1.02;
inline constexpr double kMinDpi = 10.0;
inline constexpr double kMaxDpi = 20000.0;

enum class PixelFormat { Gray, Rgb };

// What the scanner announces for a frame (its lines may be -1: unknown until the end).
struct FrameLayout {
    PixelFormat format = PixelFormat::Gray;
    int depth = 8;  // 1, 8 or 16 bits per sample; 1-bit grey has 1 = black
    long pixelsPerLine = 0;
    long bytesPerLine = 0;
    long lines = -1;
    double xDpi = 0;
    double yDpi = 0;
};

enum class Halftone { Threshold = 0, ErrorDiffusion = 1 };

struct ConversionOptions {
    int threshold = 128;  // grey levels below this are black
    Halftone halftone = Halftone::Threshold;
    int maxRows = kMaxPageRows;
};

class PageConverter {
  public:
    // Nothing, with the reason in *error, when the layout is nonsense or beyond the limits.
    static std::unique_ptr<PageConverter> create(const FrameLayout& layout,
                                                 const ConversionOptions& options,
                                                 std::string* error);
    ~PageConverter();

    // The next bytes of the frame, in any pieces. Fails when the frame runs past its announced
    // lines or when data comes after finish(). Once the page is full, data is dropped.
    Status feed(std::span<const uint8_t> bytes);
    // The end of the frame: the last partial output row is kept when at least half filled.
    Status finish();

    bool full() const;
    long linesRead() const;
    // Output rows so far.
    int rows() const;
    // The page (1728 wide, rows top to bottom, 1 = white); empty before any row is complete.
    imaging::PageImage takePage();

  private:
    struct Impl;
    explicit PageConverter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelmar::scanner
