// TIFF files made by other programs read as libtiff reads them, page by page and pixel by pixel,
// and the files we write pass libtiff's own checks, decode to our pixels and convert to PDF.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>

#include "page_fixtures.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/imaging/tiff_writer.h"
#include "tiff_test_support.h"

namespace pelmar::imaging {
namespace {

using tifftest::haveTool;
using tifftest::libtiffPages;
using tifftest::runTool;

// Fine and normal resolution fax pages and a narrower page.
std::vector<PageImage> sourcePages() {
    // The three pages are rebuilt on each call from the same fixture arguments. The source file
    // gives them 196, 98 and 196 rows per inch, in this order, so two fine pages surround a normal
    // one, and the last page is 1000 pixels wide.
    return {fixtures::denseTextPage(kFaxWidth, 300), tifftest::letterPage(kFaxWidth, 150),
            fixtures::randomPage(1000, 120, 5, 12)};
}

// libtiff is the reference. Its page count is checked before our reader runs, so a file libtiff
// cannot read fails here rather than in a pixel comparison.
void expectSameAsLibtiff(const std::filesystem::path& file, size_t expectedPages) {
    std::vector<PageImage> theirs = libtiffPages(file);
    ASSERT_EQ(theirs.size(), expectedPages) << "libtiff could not read " << file;
    // 30 is the reader's page limit. Every peer file has at most three pages, so the limit never
    // refuses one here.
    TiffReadResult ours = readTiffFile(file, 30);
    ASSERT_TRUE(ours.ok()) << tiffMessageText(ours.message, false) << ": " << ours.detail;
    ASSERT_EQ(ours.pages.size(), theirs.size());
    // Pages are compared in file order. The failure message gives a 1-based page number and
    // libtiff's size for that page.
    for (size_t n = 0; n < theirs.size(); ++n)
        EXPECT_TRUE(ours.pages[n].samePixels(theirs[n]))
            << "page " << n + 1 << " (" << theirs[n].width << " × " << theirs[n].height << ")";
}

// One converter run. `name` becomes the test's name, `tool` is checked with haveTool before
// anything runs, and `pages` is how many pages the output must hold.
struct PeerCase {
    const char* name;
    const char* tool;
    size_t pages;
    // The peer's command line, given the source TIFF, a PostScript file and the output file.
    std::function<std::vector<std::string>(const std::string& tiff, const std::string& ps,
                                           const std::string& out)>
        command;
};

// Two PostScript pages: text and shapes, for Ghostscript's fax devices.
const char* kPostScript =
    "%!PS\n/Helvetica findfont 28 scalefont setfont\n"
    "72 720 moveto (Pelmar peer page one) show 100 100 200 300 rectfill\n"
    "300 400 moveto 400 500 lineto 6 setlinewidth stroke showpage\n"
    "72 720 moveto (Page two) show 50 50 moveto 500 700 lineto 2 setlinewidth stroke showpage\n";

// Runs once for each PeerCase listed in the instantiation below.
class TiffFromPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(TiffFromPeers, ReadsAsLibtiffDoes) {
    const PeerCase& peer = GetParam();
    // A missing program skips the case instead of failing it.
    if (!haveTool(peer.tool))
        GTEST_SKIP() << peer.tool << " is not installed (scripts/deps/tiff.txt)";
    testing::TempFolder folder;
    const std::string source = folder / "source.tif";
    const std::string ps = folder / "pages.ps";
    const std::string out = folder / "peer.tif";
    // Written through the support helper with one resolution per page. The Ghostscript cases
    // ignore this file and render the PostScript instead.
    tifftest::writeLibtiffPages(source, sourcePages(), {196.f, 98.f, 196.f});
    testing::writeFile(ps, kPostScript);
    // The tool runs in the temporary folder. A nonzero exit status fails the case and shows the
    // tool's output.
    tifftest::ToolRun run = runTool(peer.command(source, ps, out), folder.path());
    ASSERT_EQ(run.status, 0) << run.output;
    expectSameAsLibtiff(out, peer.pages);
    // Ghostscript renders PostScript, so there are no source pixels to compare against; its output
    // is only checked against libtiff. The converters get page n compared with source page n.
    if (std::string(peer.tool) != "gs") {
        // The converters keep the pixels too.
        TiffReadResult ours = readTiffFile(out, 30);
        std::vector<PageImage> expected = sourcePages();
        for (size_t n = 0; n < ours.pages.size(); ++n)
            EXPECT_TRUE(ours.pages[n].samePixels(expected[n])) << "page " << n + 1;
    }
    // rowsPerInch holds one value per page. Only tiffcp is expected to carry 196, 98 and 196
    // through unchanged.
    if (std::string(peer.tool) == "tiffcp") {  // it keeps each page's resolution
        EXPECT_EQ(readTiffFile(out, 30).rowsPerInch, (std::vector<int>{196, 98, 196}));
    }
}

using Args = std::vector<std::string>;
// The -c argument names the compression scheme, optionally followed by colon-separated options
// such as 1d or fill.
std::vector<std::string> tiffcp(const char* compression, const std::string& in,
                                const std::string& out) {
    return {"tiffcp", "-c", compression, in, out};
}
// Builds a Ghostscript command line: quiet, restricted file access, batch mode, no pause between
// pages, the given fax device and an "HxV" resolution in dots per inch.
std::vector<std::string> ghostscript(const char* device, const char* resolution,
                                     std::vector<std::string> extra, const std::string& ps,
                                     const std::string& out) {
    Args args = {"gs",
                 "-q",
                 "-dSAFER",
                 "-dBATCH",
                 "-dNOPAUSE",
                 std::string("-sDEVICE=") + device,
                 std::string("-r") + resolution,
                 "-sOutputFile=" + out};
    // The extra options are placed before the PostScript file, because Ghostscript applies options
    // that come before the file it processes.
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(ps);
    return args;
}

// The name generator turns each PeerCase name into the test's suffix, so a failure names the
// converter and settings involved.
INSTANTIATE_TEST_SUITE_P(
    Peers, TiffFromPeers,
    ::testing::Values(
        PeerCase{"tiffcp_g3_1d", "tiffcp", 3,
                 [](auto& in, auto&, auto& out) { return tiffcp("g3:1d", in, out); }},
        PeerCase{"tiffcp_g3_1d_fill", "tiffcp", 3,
                 [](auto& in, auto&, auto& out) { return tiffcp("g3:1d:fill", in, out); }},
        PeerCase{"tiffcp_packbits", "tiffcp", 3,
                 [](auto& in, auto&, auto& out) { return tiffcp("packbits", in, out); }},
        PeerCase{"tiffcp_big_endian", "tiffcp", 3,
                 [](auto& in, auto&, auto& out) {
                     // -B makes tiffcp write the file in big-endian byte order, which exercises
                     // the reader's "MM" path.
                     return Args{"tiffcp", "-B", "-c", "g3:1d", in, out};
                 }},
        PeerCase{"tiffcp_none", "tiffcp", 3,
                 [](auto& in, auto&, auto& out) { return tiffcp("none", in, out); }},
        PeerCase{"imagemagick_fax", "convert", 3,
                 [](auto& in, auto&, auto& out) {
                     // -compress fax asks ImageMagick for CCITT Group 3 coding.
                     return Args{"convert", in, "-compress", "fax", out};
                 }},
        PeerCase{"imagemagick_none", "convert", 3,
                 [](auto& in, auto&, auto& out) {
                     return Args{"convert", in, "-compress", "none", out};
                 }},
        PeerCase{"gs_tiffg3_fine", "gs", 2,
                 [](auto&, auto& ps, auto& out) {
                     // 204×196 is fine fax resolution. The two showpage calls in kPostScript give
                     // two pages.
                     return ghostscript("tiffg3", "204x196", {}, ps, out);
                 }},
        PeerCase{"gs_tiffg3_normal", "gs", 2,
                 [](auto&, auto& ps, auto& out) {
                     // The same device at normal fax resolution: half as many rows per inch.
                     return ghostscript("tiffg3", "204x98", {}, ps, out);
                 }},
        PeerCase{"gs_tiffcrle_narrow", "gs", 2,
                 [](auto&, auto& ps, auto& out) {
                     // -g sets the page to 900×1100 pixels, and AdjustWidth=0 keeps Ghostscript
                     // from widening it to a standard fax width, so the page stays narrow.
                     return ghostscript("tiffcrle", "100x100", {"-dAdjustWidth=0", "-g900x1100"},
                                        ps, out);
                 }}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// Pages we write: a fax page, a 2560-pixel page of long white runs (extended make-up codes) and
// a narrow page.
std::vector<PageImage> writtenPages() {
    // 2560 pixels is the widest page the reader accepts; 2561 is refused as too wide.
    return {tifftest::letterPage(kFaxWidth, 400), fixtures::randomPage(2560, 100, 72, 700),
            fixtures::randomPage(1000, 60, 9, 10)};
}

// Our writer's output is checked by three libtiff-based tools: tiffinfo, libtiff decoding and
// tiff2pdf.
TEST(TiffWrittenForPeers, PassesTiffinfoAndDecodesToOurPixels) {
    testing::TempFolder folder;
    const std::string file = folder / "ours.tif";
    std::vector<PageImage> pages = writtenPages();
    ASSERT_TRUE(saveTiff(file, pages).ok());

    // -D makes tiffinfo decode the image data as well as list the fields, so bad codes are
    // reported too.
    tifftest::ToolRun info = runTool({"tiffinfo", "-D", file}, folder.path());
    EXPECT_EQ(info.status, 0) << info.output;
    // "arning" and "rror" match both the capitalised and lowercase forms in tiffinfo's messages.
    EXPECT_EQ(info.output.find("arning"), std::string::npos) << info.output;
    EXPECT_EQ(info.output.find("rror"), std::string::npos) << info.output;
    // min-is-white is how tiffinfo prints photometric 0.
    EXPECT_NE(info.output.find("min-is-white"), std::string::npos) << info.output;

    // libtiff shows what we show, not the inverse.
    std::vector<PageImage> theirs = libtiffPages(file);
    // Compared with the pages as written, not inverted, so the photometric field and the bit sense
    // agree.
    ASSERT_EQ(theirs.size(), pages.size());
    for (size_t n = 0; n < pages.size(); ++n)
        EXPECT_TRUE(theirs[n].samePixels(pages[n])) << "page " << n + 1;

    // tiff2pdf must succeed and write a non-empty PDF.
    tifftest::ToolRun pdf = runTool({"tiff2pdf", "-o", folder / "ours.pdf", file}, folder.path());
    EXPECT_EQ(pdf.status, 0) << pdf.output;
    EXPECT_GT(std::filesystem::file_size(folder / "ours.pdf"), 0u);
}

// A round trip: ImageMagick reads our file and writes it uncompressed, then libtiff reads that
// copy.
TEST(TiffWrittenForPeers, ImageMagickShowsOurPixels) {
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    testing::TempFolder folder;
    PageImage page = tifftest::letterPage(kFaxWidth, 300);
    ASSERT_TRUE(saveTiff(folder / "ours.tif", std::vector{page}).ok());
    // Through ImageMagick and back into a TIFF libtiff reads: the same page.
    tifftest::ToolRun run = runTool(
        {"convert", folder / "ours.tif", "-compress", "none", folder / "back.tif"}, folder.path());
    // Without ImageMagick the test has already been skipped above, so a failure here means the
    // conversion itself failed.
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<PageImage> back = libtiffPages(folder / "back.tif");
    ASSERT_EQ(back.size(), 1u);
    // The single page must match the original pixel for pixel.
    EXPECT_TRUE(back[0].samePixels(page));
}

}  // namespace
}  // namespace pelmar::imaging
