#include "pelmar/imaging/receive_preview.h"

#include <algorithm>

namespace pelmar::imaging {

namespace {

// Rows are combined with the ones before them only once the page has this many.
constexpr int kRowsBeforeCombining = 22;

}  // namespace

ReceivePreview::ReceivePreview(int pageIndex, int resolution, PreviewSink* sink)
    : sink_(sink), every_(resolution == 3 ? 3 : 6) {
    strip_.pageIndex = pageIndex;
    strip_.grey.fill(0xFF);
}

void ReceivePreview::rowsDecoded(const PageImage& page, int rows) {
    rows = std::min(rows, page.height);
    while (seen_ < rows) {
        ++seen_;
        if (seen_ % every_ == 0)
            makeRow(page, seen_ - 1);
    }
}

void ReceivePreview::makeRow(const PageImage& page, int lastRow) {
    // The line just decoded, black winning over the lines since the last preview row.
    int firstRow = lastRow + 1 >= kRowsBeforeCombining ? lastPreviewed_ : lastRow;
    lastPreviewed_ = lastRow + 1;
    if (!first_ && strip_.rowsFilled == kPreviewStripRows) {
        ++strip_.index;
        strip_.rowsFilled = 0;
    }
    first_ = false;
    uint8_t* out = strip_.grey.data() + static_cast<size_t>(strip_.rowsFilled) * kPreviewWidth;
    for (int p = 0; p < kPreviewWidth; ++p) {
        int white = 0;
        for (int x = p * kPreviewGroup; x < (p + 1) * kPreviewGroup; ++x) {
            bool isWhite = true;  // past the page's edge
            for (int y = firstRow; y <= lastRow && isWhite && x < page.width; ++y)
                isWhite = page.isWhite(x, y);
            white += isWhite ? 1 : 0;
        }
        int level = 6 * white;
        out[p] = previewGrey(level == 30 ? 31 : level);
    }
    ++strip_.rowsFilled;
    if (sink_)
        sink_->previewStrip(strip_);
}

}  // namespace pelmar::imaging
