// The live preview of a received page: rows every 3 (normal) or 6 (fine) lines, strips in
// order, grey levels from the count of white pixels in each group of five.
#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "pelmar/imaging/receive_worker.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/platform/dle_reader.h"

namespace pelmar::imaging {
namespace {

struct RecordingSink : PreviewSink {
    void previewStrip(const PreviewStrip& strip) override { strips.push_back(strip); }
    std::vector<PreviewStrip> strips;
};

std::vector<uint8_t> pageOnLine(const PageImage& page) {
    t4::CodedStream stream;
    t4::encodeRows(page, t4::Framing::FaxLines, 0, stream);
    std::string line = shieldDle(
        std::string_view(reinterpret_cast<const char*>(stream.bytes.data()), stream.bytes.size()),
        true);
    return {line.begin(), line.end()};
}

TEST(PreviewGrey, FollowsTheRamp) {
    const std::vector<std::pair<int, int>> ramp = {{0, 0x00}, {1, 0x01},  {2, 8},
                                                   {6, 40},   {12, 88},   {24, 184},
                                                   {29, 224}, {30, 0xF0}, {31, 0xFF}};
    for (auto [level, grey] : ramp)
        EXPECT_EQ(previewGrey(level), grey) << level;
}

TEST(ReceivePreview, StripsArriveInOrderThroughTheSink) {
    // Rows alternate: in every group of five pixels one is black (columns 0, 5, 10 ...), so
    // every preview pixel has four white pixels: level 24.
    PageImage page = PageImage::filled(kFaxWidth, 120);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < kFaxWidth; x += kPreviewGroup)
            page.setPixel(x, y, false);
    for (int resolution : {kFineResolution, kNormalResolution}) {
        RecordingSink sink;
        ReceiveWorker worker;
        ASSERT_TRUE(worker.begin(4, resolution, &sink));
        std::vector<uint8_t> stream = pageOnLine(page);
        for (size_t at = 0; at < stream.size(); at += 33)
            worker.feed(std::span(stream).subspan(at, std::min<size_t>(33, stream.size() - at)));
        worker.finish({}, false);
        size_t expectedRows = resolution == kFineResolution ? 120 / 6 : 120 / 3;
        ASSERT_EQ(sink.strips.size(), expectedRows) << resolution;
        for (size_t i = 0; i < sink.strips.size(); ++i) {
            const PreviewStrip& strip = sink.strips[i];
            EXPECT_EQ(strip.pageIndex, 4);
            EXPECT_EQ(strip.index, static_cast<int>(i / 3));
            EXPECT_EQ(strip.rowsFilled, static_cast<int>(i % 3) + 1);
            const uint8_t* row =
                strip.grey.data() + static_cast<size_t>(strip.rowsFilled - 1) * kPreviewWidth;
            // 1728 = 345 × 5 + 3: the last full group has one black pixel, the rest is white.
            EXPECT_EQ(row[0], previewGrey(24));
            EXPECT_EQ(row[344], previewGrey(24));
            EXPECT_EQ(row[345], previewGrey(24));  // columns 1725-1729: 1725 is black
            EXPECT_EQ(row[351], previewGrey(31));  // past the page edge: white
        }
    }
}

TEST(ReceivePreview, LinesSinceThePreviousRowCombineBlackWinsAfterTwentyTwoLines) {
    // One black line at row 40, which is not itself a preview row at fine resolution.
    PageImage page = PageImage::filled(kFaxWidth, 60);
    for (int x = 0; x < kFaxWidth; ++x)
        page.setPixel(x, 40, false);
    page.setPixel(0, 4, false);  // before 22 lines: only the row itself counts, so this is lost
    RecordingSink sink;
    ReceivePreview preview(0, kFineResolution, &sink);
    preview.rowsDecoded(page, page.height);
    ASSERT_EQ(sink.strips.size(), 10u);
    auto rowOf = [&](size_t n) {
        return sink.strips[n].grey.data() +
               static_cast<size_t>(sink.strips[n].rowsFilled - 1) * kPreviewWidth;
    };
    EXPECT_EQ(rowOf(0)[0], previewGrey(31));   // rows 0-5: row 4 is not combined yet
    EXPECT_EQ(rowOf(6)[100], previewGrey(0));  // rows 36-41 hold the black line
    EXPECT_EQ(rowOf(5)[100], previewGrey(31));
    EXPECT_EQ(rowOf(7)[100], previewGrey(31));
}

}  // namespace
}  // namespace pelmar::imaging
