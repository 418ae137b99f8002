// Builds coded fax data line by line, for streams no well-behaved encoder would make: lines of
// the wrong width, noise, runs of EOLs, missing RTC.
#pragma once

#include <cstdint>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/t4_encoder.h"

namespace pelmar::imaging::fixtures {

class CodedLines {
  public:
    // EOL, the row's codes and fill to the next word (any width).
    CodedLines& row(const PageImage& page, int y) {
        PageImage one = PageImage::filled(page.width, 1);
        std::copy(page.row(y), page.row(y) + page.stride(), one.row(0));
        t4::CodedStream stream;
        t4::encodeRows(one, t4::Framing::FaxLines, 0, stream);
        bytes_.insert(bytes_.end(), stream.bytes.begin(), stream.bytes.end() - 10);  // no RTC
        return *this;
    }
    CodedLines& rows(const PageImage& page) {
        for (int y = 0; y < page.height; ++y)
            row(page, y);
        return *this;
    }
    // One word holding an EOL, repeated.
    CodedLines& eols(int count) {
        for (int i = 0; i < count; ++i) {
            bytes_.push_back(0x00);
            bytes_.push_back(0x08);
        }
        return *this;
    }
    CodedLines& raw(const std::vector<uint8_t>& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // RTC as the encoder writes it: six EOLs in 72 bits, filled to a word.
    CodedLines& rtc() {
        t4::CodedStream stream;
        t4::encodeRows(PageImage::filled(kFaxWidth, 0), t4::Framing::FaxLines, 0, stream);
        return raw(stream.bytes);
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace pelmar::imaging::fixtures
