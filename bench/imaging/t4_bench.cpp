// T.4 one-dimensional encoding and decoding of whole fine pages (1728 × 2200), ours against
// libtiff's Group 3 one-dimensional codec on the same pages in the same run, and the
// resumable decoder of received data in modem-sized pieces.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "memory_tiff.h"
#include "page_fixtures.h"
#include "pelmar/imaging/received_page_decoder.h"
#include "pelmar/imaging/t4_decoder.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/platform/process.h"

namespace {

using namespace pelmar::imaging;

// The values are the benchmarks' range(0) arguments 0 to 4 and index the names in nameOf, so the
// order must stay the same as that array.
enum PageKind { kDenseText, kLetter, kBlank, kHalftone, kSetText };

// Sixty lines of 11 pt Times set by Ghostscript on a fine page (1728 × 2292): real type.
PageImage ghostscriptTextPage() {
    char folder[] = "/tmp/pelmar-bench-XXXXXX";
    // If no temporary folder can be made, an empty page is returned.
    if (!mkdtemp(folder))
        return {};
    const std::string ps = std::string(folder) + "/page.ps";
    const std::string tif = std::string(folder) + "/page.tif";
    std::ofstream(ps) << "/Times-Roman findfont 11 scalefont setfont /line 0 def\n"
                         "60 { 50 760 line 12.5 mul sub moveto (Dear customer, the quick brown "
                         "fox jumps over the lazy dog: 0123456789, pack my box) show "
                         "/line line 1 add def } repeat showpage\n";
    std::string error;
    // Ghostscript renders the PostScript to a G3 TIFF at 204 × 196 dpi on A4, given at most 60 s.
    auto exit =
        pelmar::runProcess({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg3",
                            "-r204x196", "-sPAPERSIZE=a4", "-sOutputFile=" + tif, ps},
                           std::chrono::seconds(60), &error);
    PageImage page;
    // The TIFF is read only if Ghostscript ran and exited with 0; otherwise the default page is
    // returned.
    if (TIFF* tiff = exit && *exit == 0 ? TIFFOpen(tif.c_str(), "r") : nullptr) {
        uint32_t width = 0, height = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        page = PageImage::filled(static_cast<int>(width), static_cast<int>(height));
        std::vector<uint8_t> row(TIFFScanlineSize(tiff));
        for (uint32_t y = 0; y < height; ++y) {
            TIFFReadScanline(tiff, row.data(), y);
            for (size_t i = 0; i < row.size(); ++i)
                page.row(static_cast<int>(y))[i] = ~row[i];
        }
        TIFFClose(tiff);
    }
    std::filesystem::remove_all(folder);
    return page;
}

// Pages are built once per kind and kept, so the Ghostscript run and fixture building stay out of
// timing; std::map never moves its elements, so returned references stay valid.
const PageImage& pageOf(int kind) {
    static std::map<int, PageImage> pages;
    auto found = pages.find(kind);
    if (found != pages.end())
        return found->second;
    PageImage page;
    switch (kind) {
        case kDenseText:
            page = fixtures::denseTextPage();
            break;
        case kLetter:
            page = fixtures::businessLetterPage();
            break;
        case kBlank:
            page = fixtures::blankPage();
            break;
        case kHalftone:
            page = fixtures::halftonePage();
            break;
        // Every kind other than the four fixtures, that is kSetText, comes from Ghostscript.
        default:
            page = ghostscriptTextPage();
            break;
    }
    return pages.emplace(kind, std::move(page)).first->second;
}

const char* nameOf(int kind) {
    static const char* names[] = {"dense_text", "letter", "blank", "halftone", "set_text"};
    return names[kind];
}

// Each kind is encoded once with our encoder; both of our decode benchmarks read this cached
// stream.
const t4::CodedStream& codedOf(int kind) {
    static std::map<int, t4::CodedStream> coded;
    auto found = coded.find(kind);
    if (found != coded.end())
        return found->second;
    t4::CodedStream stream;
    t4::encodeRows(pageOf(kind), t4::Framing::FaxLines, 0, stream);
    return coded.emplace(kind, std::move(stream)).first->second;
}

std::vector<uint8_t> tiffRowsOf(const PageImage& page) {
    const size_t rowBytes = kFaxStride;
    // kFaxStride bytes per row, so the page must be fax width; bytes are inverted into the TIFF's
    // MINISWHITE sense.
    std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(page.height));
    for (int y = 0; y < page.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            rows[y * rowBytes + i] = static_cast<uint8_t>(~page.row(y)[i]);
    return rows;
}

void setTags(TIFF* tiff, const PageImage& page) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // A Group 3 options value of 0 means one-dimensional coding without fill bits.
    TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);  // one-dimensional
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The whole page is one strip, so one TIFFWriteEncodedStrip or TIFFReadEncodedStrip call codes
    // all of it.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.height));
}

void Ours_Encode(benchmark::State& state) {
    const PageImage& page = pageOf(static_cast<int>(state.range(0)));
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
    size_t bytes = 0;
    for (auto _ : state) {
        t4::CodedStream stream;
        t4::encodeRows(page, t4::Framing::FaxLines, 0, stream);
        // coded_bytes reports the size of the last iteration's stream.
        bytes = stream.bytes.size();
        benchmark::DoNotOptimize(stream.bytes.data());
    }
    state.counters["coded_bytes"] = static_cast<double>(bytes);
}

void Ours_Decode(benchmark::State& state) {
    const t4::CodedStream& coded = codedOf(static_cast<int>(state.range(0)));
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
    const int rows = pageOf(static_cast<int>(state.range(0))).height;
    PageImage page = PageImage::filled(kFaxWidth, rows);
    for (auto _ : state) {
        // The raster is reused like libtiff's output buffer below; filling it white is timed.
        page.height = rows;
        page.bytes.assign(kFaxStride * static_cast<size_t>(rows), 0xFF);
        t4::BitReader reader(coded.bytes);
        t4::decodeDocumentPage(reader, page);
        benchmark::DoNotOptimize(page.bytes.data());
    }
    // Only the last iteration's output is compared with the source page.
    if (!page.samePixels(pageOf(static_cast<int>(state.range(0)))))
        state.SkipWithError("decoded other pixels");
}

void Ours_DecodeReceived(benchmark::State& state) {
    const t4::CodedStream& coded = codedOf(static_cast<int>(state.range(0)));
    // range(1) is 1 or 256 bytes per call to feed.
    const size_t kPiece = static_cast<size_t>(state.range(1));  // bytes per modem read
    state.SetLabel(std::string(nameOf(static_cast<int>(state.range(0)))) + ", pieces of " +
                   std::to_string(kPiece));
    for (auto _ : state) {
        t4::ReceivedPageDecoder decoder;
        // The last piece takes what remains; 1000 coded bytes in pieces of 256 are fed as 256,
        // 256, 256 and 232.
        for (size_t at = 0; at < coded.bytes.size(); at += kPiece)
            decoder.feed(
                std::span(coded.bytes).subspan(at, std::min(kPiece, coded.bytes.size() - at)));
        benchmark::DoNotOptimize(decoder.rows());
    }
    // Reported as iterations × coded size, so the output shows coded bytes decoded per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coded.bytes.size()));
}

void Libtiff_Encode(benchmark::State& state) {
    const PageImage& page = pageOf(static_cast<int>(state.range(0)));
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
    std::vector<uint8_t> rows = tiffRowsOf(page);
    pelmar::bench::MemoryTiff file;
    for (auto _ : state) {
        // Opening in "w" empties the buffer, so each timed iteration writes a fresh file into it.
        TIFF* tiff = file.open("w");
        setTags(tiff, page);
        TIFFWriteEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
        TIFFClose(tiff);
        benchmark::DoNotOptimize(file.bytes().data());
    }
}

void Libtiff_Decode(benchmark::State& state) {
    const PageImage& page = pageOf(static_cast<int>(state.range(0)));
    state.SetLabel(nameOf(static_cast<int>(state.range(0))));
    std::vector<uint8_t> rows = tiffRowsOf(page);
    pelmar::bench::MemoryTiff file;
    // The file is written once outside timing; each iteration reopens it for reading from the
    // start.
    TIFF* tiff = file.open("w");
    setTags(tiff, page);
    TIFFWriteEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(tiff);
    std::vector<uint8_t> decoded(rows.size());
    for (auto _ : state) {
        TIFF* in = file.open("r");
        TIFFReadEncodedStrip(in, 0, decoded.data(), static_cast<tmsize_t>(decoded.size()));
        TIFFClose(in);
        benchmark::DoNotOptimize(decoded.data());
    }
    // Only the last iteration's decode is compared with the source rows.
    if (decoded != rows)
        state.SkipWithError("libtiff decoded other pixels");
}

// DenseRange(0, 4) runs each PageKind once.
BENCHMARK(Ours_Encode)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(Libtiff_Encode)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_Decode)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(Libtiff_Decode)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
// 5 page kinds × 2 piece sizes give 10 runs.
BENCHMARK(Ours_DecodeReceived)
    ->ArgsProduct({{kDenseText, kLetter, kBlank, kHalftone, kSetText}, {1, 256}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
