// Decodes a received fax page while its data arrives in pieces of any size: every line starts
// after an EOL; a line that is not exactly 1728 pixels is bad and, from the 17th row on, is
// replaced by a copy of the row above. Empty lines (no code between two EOLs, as in RTC) add no
// row. Rows beyond the page's room are decoded and dropped, so no stream of
// data can make the page grow past its bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging::t4 {

class ReceivedPageDecoder {
  public:
    // 3000 fine rows of 1728 pixels: the received page raster.
    static constexpr int kDefaultMaxRows = 3000;
    // Bad lines among the first rows of a page stay as decoded.
    static constexpr int kRowsKeptAsDecoded = 16;

    explicit ReceivedPageDecoder(int maxRows = kDefaultMaxRows);

    // Decodes as far as the data allows; resumes at the same code on the next call.
    void feed(std::span<const uint8_t> data);

    int rows() const { return rows_; }
    int badLines() const { return badLines_; }
    int droppedLines() const { return droppedLines_; }
    // Times an EOL was followed by another EOL with nothing but fill between (RTC).
    int consecutiveEols() const { return consecutiveEols_; }

    // The rows decoded so far (the line in progress is not part of the page).
    PageImage page() const;
    // The whole raster, for drawing strips while the page arrives.
    const PageImage& raster() const { return raster_; }

  private:
    enum class State { LineStart, AfterEol, White, WhiteAfterMakeUp, Black, BlackAfterMakeUp };

    void decode();
    bool decodeCode();  // false when more data is needed
    void startLine();
    void endLine(bool overflow);
    uint8_t* currentRow();
    void compact();

    PageImage raster_;
    std::vector<uint8_t> spareRow_;
    std::vector<uint8_t> data_;
    size_t position_ = 0;  // bit position in data_
    State state_ = State::LineStart;
    int total_ = 0;
    int run_ = 0;  // make-up run waiting for its terminating code
    int codes_ = 0;
    int rows_ = 0;
    int badLines_ = 0;
    int droppedLines_ = 0;
    int consecutiveEols_ = 0;
    bool fillAfterEol_ = false;  // only fill since the last EOL, so far
};

}  // namespace pelmar::imaging::t4
