// The live preview of a page being received: every few decoded lines one row of 352 grey
// pixels, gathered in strips of three rows that are handed to a sink as they fill.
#pragma once

#include <array>
#include <cstdint>

#include "pelmar/imaging/grey_reduction.h"  // previewGrey
#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging {

inline constexpr int kPreviewWidth = 352;
inline constexpr int kPreviewStripRows = 3;
// Source pixels per preview pixel.
inline constexpr int kPreviewGroup = 5;

// One strip as the receiving window paints it at (0, 3 × index): 352 × 3 grey bytes (0 black,
// 255 white), rows top to bottom. Rows after `rowsFilled` still show the previous strip.
struct PreviewStrip {
    int pageIndex = 0;
    int index = 0;
    int rowsFilled = 0;
    std::array<uint8_t, kPreviewWidth * kPreviewStripRows> grey{};
};

class PreviewSink {
  public:
    virtual ~PreviewSink() = default;
    // Called on the receiving thread after each new preview row, strips in order.
    virtual void previewStrip(const PreviewStrip& strip) = 0;
};

// Makes preview rows from decoded page rows.
class ReceivePreview {
  public:
    // resolution 3 (normal): a row every 3 lines; 7 (fine): every 6.
    ReceivePreview(int pageIndex, int resolution, PreviewSink* sink);

    // Tells the preview that `rows` rows of `page` are decoded; makes the rows that are due.
    void rowsDecoded(const PageImage& page, int rows);

    int stripsStarted() const { return strip_.index + (strip_.rowsFilled > 0 ? 1 : 0); }

  private:
    void makeRow(const PageImage& page, int lastRow);

    PreviewSink* sink_;
    int every_;
    int seen_ = 0;
    int lastPreviewed_ = 0;  // rows already combined into preview rows
    PreviewStrip strip_;
    bool first_ = true;
};

}  // namespace pelmar::imaging
