#include "pelmar/scanner/page_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pelmar::scanner {

using imaging::kFaxWidth;
using imaging::PageImage;

namespace {

// Where input samples land on the output grid when `scale` output cells make one input sample:
// for each output cell, its inputs and their shares (in output units; a whole cell is 1),
// kept in flat arrays that the per-line loop walks in order. An input counts for black-wins
// when at least half of it, or half a cell, lies in the cell.
struct Shares {
    std::vector<int> begin;  // cell c's shares are [begin[c], begin[c + 1])
    std::vector<int> input;
    std::vector<float> weight;
    std::vector<uint8_t> counts;
};

Shares sharesFor(long inputs, int outputs, double scale) {
    std::vector<std::vector<std::pair<int, double>>> cells(static_cast<size_t>(outputs));
    for (long i = 0; i < inputs; ++i) {
        const double from = static_cast<double>(i) * scale;
        const double to = static_cast<double>(i + 1) * scale;
        for (long c = static_cast<long>(std::floor(from)); c < outputs && c < to; ++c) {
            const double overlap =
                std::min(to, static_cast<double>(c + 1)) - std::max(from, static_cast<double>(c));
            if (overlap > 1e-9)
                cells[static_cast<size_t>(c)].push_back({static_cast<int>(i), overlap});
        }
    }
    const double countAbove = 0.5 * std::min(scale, 1.0) - 1e-9;
    Shares s;
    for (const auto& cell : cells) {
        s.begin.push_back(static_cast<int>(s.input.size()));
        double total = 0;
        for (const auto& share : cell)
            total += share.second;
        for (const auto& [input, overlap] : cell) {
            s.input.push_back(input);
            s.weight.push_back(static_cast<float>(overlap / total));  // the weights sum to 1
            s.counts.push_back(overlap >= countAbove);
        }
    }
    s.begin.push_back(static_cast<int>(s.input.size()));
    return s;
}

// One output row across: out[c] = sum over k of weights[k * width + c] * in[first[c] + k].
// This runs once per output row over every cell and was most of a scan's own time; with AVX2
// eight cells take each of their inputs in one gather.
void gatherAcrossPlain(const float* in, const int* first, const float* weights, int taps,
                       int width, int from, float* out) {
    for (int c = from; c < width; ++c) {
        float total = 0;
        for (int k = 0; k < taps; ++k)
            total += weights[static_cast<size_t>(k) * static_cast<size_t>(width) +
                             static_cast<size_t>(c)] *
                     in[first[c] + k];
        out[c] = total;
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void gatherAcrossAvx2(const float* in, const int* first,
                                                           const float* weights, int taps,
                                                           int width, float* out) {
    int c = 0;
    for (; c + 8 <= width; c += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + c));
        __m256 total = _mm256_setzero_ps();
        for (int k = 0; k < taps; ++k) {
            const __m256 value = _mm256_i32gather_ps(in + k, at, 4);
            const __m256 weight = _mm256_loadu_ps(
                weights + static_cast<size_t>(k) * static_cast<size_t>(width) + c);
            total = _mm256_fmadd_ps(weight, value, total);
        }
        _mm256_storeu_ps(out + c, total);
    }
    gatherAcrossPlain(in, first, weights, taps, width, c, out);
}

bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
}
#endif

void gatherAcross(const float* in, const int* first, const float* weights, int taps, int width,
                  float* out) {
#if defined(__x86_64__)
    if (hasAvx2())
        return gatherAcrossAvx2(in, first, weights, taps, width, out);
#endif
    gatherAcrossPlain(in, first, weights, taps, width, 0, out);
}

}  // namespace

struct PageConverter::Impl {
    FrameLayout layout;
    ConversionOptions options;
    bool bilevel = false;  // 1-bit input: black wins
    int width = 0;         // scanned width on the page, in fax pixels
    int left = 0;          // white margin that centres it
    double rowScale = 0;   // output rows per input line

    Shares columns;
    // The same shares as fixed-length runs for the grey path: cell c takes inputs
    // tapFirst[c] .. tapFirst[c] + taps - 1 with weights tapWeight[k * width + c] (zero where
    // an input is not in the cell). Stored tap by tap, so that eight neighbouring cells take
    // their k-th inputs in one vector gather.
    int taps = 0;
    std::vector<int> tapFirst;
    std::vector<float> tapWeight;
    std::vector<uint8_t> pending;  // the input line being filled
    size_t pendingBytes = 0;
    std::vector<float> luminance;  // one input line
    std::vector<float> across;     // 1-bit input: one input line on the output columns
    // Grey and colour are averaged down the page first, on the input's columns (a plain
    // weighted sum of whole lines, which the compiler vectorises), and across only once per
    // output row: the costly gather across runs for rows, not for every scanned line.
    std::vector<float> down;  // the output row being gathered, on the input's columns
    std::vector<float> sum;   // the output row being gathered, on the output columns
    double sumWeight = 0;
    std::vector<float> errorHere, errorNext;
    std::vector<uint8_t> inkRow;  // one byte per fax pixel: 1 black; the margins stay 0

    long lines = 0;
    int outRows = 0;
    bool finished = false;
    bool pageFull = false;
    PageImage page;

    void decodeLine(const uint8_t* line);
    void addLine();
    void emitRow();
};

PageConverter::PageConverter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PageConverter::~PageConverter() = default;

std::unique_ptr<PageConverter> PageConverter::create(const FrameLayout& layout,
                                                     const ConversionOptions& options,
                                                     std::string* error) {
    auto fail = [&](std::string why) {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    if (layout.depth != 1 && layout.depth != 8 && layout.depth != 16)
        return fail("unsupported depth of " + std::to_string(layout.depth) + " bits");
    if (layout.pixelsPerLine <= 0 || layout.pixelsPerLine > kMaxPixelsPerLine)
        return fail("the scanner reports a line of " + std::to_string(layout.pixelsPerLine) +
                    " pixels");
    const size_t channels = layout.format == PixelFormat::Rgb ? 3 : 1;
    const size_t needed =
        (static_cast<size_t>(layout.pixelsPerLine) * channels * layout.depth + 7) / 8;
    if (layout.bytesPerLine < 0 || static_cast<size_t>(layout.bytesPerLine) < needed ||
        layout.bytesPerLine > kMaxBytesPerLine)
        return fail("the scanner reports " + std::to_string(layout.bytesPerLine) +
                    " bytes for a line of " + std::to_string(layout.pixelsPerLine) + " pixels");
    if (layout.lines < -1 || layout.lines == 0 || layout.lines > kMaxAnnouncedLines)
        return fail("the scanner reports " + std::to_string(layout.lines) + " lines");
    if (!(layout.xDpi >= kMinDpi && layout.xDpi <= kMaxDpi && layout.yDpi >= kMinDpi &&
          layout.yDpi <= kMaxDpi))
        return fail("the scanner reports a resolution out of range");
    if (options.maxRows <= 0)
        return fail("no room for any row");

    auto impl = std::make_unique<Impl>();
    impl->layout = layout;
    impl->options = options;
    impl->options.threshold = std::clamp(options.threshold, 1, 255);
    impl->bilevel = layout.depth == 1;
    // Across: 204 dpi. A scan a little wider than the page (a device's area rounded up to its
    // step) loses its edges evenly; a wider one is scaled to fit; a narrower one is centred.
    const double scaled = static_cast<double>(layout.pixelsPerLine) * kFaxDpiAcross / layout.xDpi;
    const long scaledWidth = std::max(1L, std::lround(scaled));
    double scale = static_cast<double>(scaledWidth) / layout.pixelsPerLine;
    if (scaledWidth > kFaxWidth * kCropTolerance)
        scale = static_cast<double>(kFaxWidth) / layout.pixelsPerLine;
    const long onPage = std::min<long>(std::lround(layout.pixelsPerLine * scale), 1L << 20);
    impl->width = static_cast<int>(onPage);
    impl->left = static_cast<int>((kFaxWidth - onPage) / 2);  // negative: cropped
    impl->rowScale = kFaxRowsPerInch / layout.yDpi;
    impl->columns = sharesFor(layout.pixelsPerLine, impl->width, scale);
    if (!impl->bilevel) {
        const Shares& sh = impl->columns;
        int taps = 1;
        for (size_t c = 0; c + 1 < sh.begin.size(); ++c)
            taps = std::max(taps, sh.begin[c + 1] - sh.begin[c]);
        const int inputs = static_cast<int>(layout.pixelsPerLine);
        impl->taps = std::min(taps, inputs);
        impl->tapFirst.assign(static_cast<size_t>(impl->width), 0);
        impl->tapWeight.assign(static_cast<size_t>(impl->width) * impl->taps, 0.0f);
        for (size_t c = 0; c < static_cast<size_t>(impl->width); ++c) {
            const int from = sh.begin[c], to = sh.begin[c + 1];
            if (from == to)
                continue;
            const int first = std::min(sh.input[static_cast<size_t>(from)], inputs - impl->taps);
            impl->tapFirst[c] = first;
            for (int k = from; k < to; ++k)
                impl->tapWeight[static_cast<size_t>(sh.input[static_cast<size_t>(k)] - first) *
                                    static_cast<size_t>(impl->width) +
                                c] = sh.weight[static_cast<size_t>(k)];
        }
    }
    impl->pending.resize(static_cast<size_t>(layout.bytesPerLine));
    impl->luminance.resize(static_cast<size_t>(layout.pixelsPerLine));
    impl->across.resize(static_cast<size_t>(impl->width));
    if (!impl->bilevel)
        impl->down.assign(static_cast<size_t>(layout.pixelsPerLine), 0.0f);
    impl->sum.assign(static_cast<size_t>(impl->width), impl->bilevel ? 255.0f : 0.0f);
    impl->errorHere.assign(static_cast<size_t>(impl->width) + 2, 0.0f);
    impl->errorNext.assign(static_cast<size_t>(impl->width) + 2, 0.0f);
    impl->inkRow.assign(kFaxWidth, 0);
    impl->page.width = kFaxWidth;
    if (layout.lines > 0) {
        const double expected = std::ceil(static_cast<double>(layout.lines) * impl->rowScale) + 1;
        impl->page.bytes.reserve(imaging::kFaxStride *
                                 static_cast<size_t>(std::min<double>(expected, options.maxRows)));
    }
    return std::unique_ptr<PageConverter>(new PageConverter(std::move(impl)));
}

void PageConverter::Impl::decodeLine(const uint8_t* line) {
    const long n = layout.pixelsPerLine;
    const bool rgb = layout.format == PixelFormat::Rgb;
    float* out = luminance.data();
    if (layout.depth == 8 && !rgb) {
        for (long x = 0; x < n; ++x)
            out[x] = line[x];
        return;
    }
    const int channels = rgb ? 3 : 1;
    auto sample = [&](long index) -> float {
        if (layout.depth == 8)
            return line[index];
        if (layout.depth == 16) {
            uint16_t v;  // SANE gives 16-bit samples in the machine's byte order
            std::memcpy(&v, line + index * 2, 2);
            return static_cast<float>(v) / 257.0f;
        }
        const bool set = (line[index >> 3] >> (7 - (index & 7))) & 1;
        // Grey 1-bit: 1 is black. Colour 1-bit: 1 is the channel at full strength.
        return rgb ? (set ? 255.0f : 0.0f) : (set ? 0.0f : 255.0f);
    };
    for (long x = 0; x < n; ++x) {
        if (!rgb) {
            out[x] = sample(x);
            continue;
        }
        const long base = x * channels;
        out[x] = 0.299f * sample(base) + 0.587f * sample(base + 1) + 0.114f * sample(base + 2);
    }
}

void PageConverter::Impl::addLine() {
    const Shares& sh = columns;
    const bool plainGrey = layout.depth == 8 && layout.format == PixelFormat::Gray;
    if (!plainGrey)
        decodeLine(pending.data());
    const uint8_t* bytes = pending.data();
    const float* lum = luminance.data();
    const size_t inputs = static_cast<size_t>(layout.pixelsPerLine);
    if (bilevel) {
        for (int c = 0; c < width; ++c) {
            const int from = sh.begin[static_cast<size_t>(c)],
                      to = sh.begin[static_cast<size_t>(c) + 1];
            float value = 255.0f;
            for (int k = from; k < to; ++k)
                if (sh.counts[static_cast<size_t>(k)] &&
                    lum[sh.input[static_cast<size_t>(k)]] < 128.0f)
                    value = 0.0f;
            across[static_cast<size_t>(c)] = value;
        }
    }
    // This line covers output rows [from, to); every row it completes is emitted.
    double from = static_cast<double>(lines) * rowScale;
    const double to = static_cast<double>(lines + 1) * rowScale;
    const double countAbove = 0.5 * std::min(rowScale, 1.0) - 1e-9;
    ++lines;
    while (from < to - 1e-12 && !pageFull) {
        const double end = std::min(to, static_cast<double>(outRows + 1));
        const double w = end - from;
        if (bilevel) {
            if (w >= countAbove)
                for (int c = 0; c < width; ++c)
                    sum[static_cast<size_t>(c)] =
                        std::min(sum[static_cast<size_t>(c)], across[static_cast<size_t>(c)]);
        } else {
            const float fw = static_cast<float>(w);
            float* into = down.data();
            if (plainGrey)
                for (size_t x = 0; x < inputs; ++x)
                    into[x] += fw * static_cast<float>(bytes[x]);
            else
                for (size_t x = 0; x < inputs; ++x)
                    into[x] += fw * lum[x];
        }
        sumWeight += w;
        from = end;
        if (end >= static_cast<double>(outRows + 1) - 1e-9)
            emitRow();
    }
}

void PageConverter::Impl::emitRow() {
    if (!bilevel) {
        gatherAcross(down.data(), tapFirst.data(), tapWeight.data(), taps, width, sum.data());
        std::fill(down.begin(), down.end(), 0.0f);
    }
    const size_t at = page.bytes.size();
    page.bytes.resize(at + imaging::kFaxStride, 0xFF);
    uint8_t* row = page.bytes.data() + at;
    const float threshold = static_cast<float>(options.threshold);
    const bool diffuse = options.halftone == Halftone::ErrorDiffusion && !bilevel;
    if (!diffuse) {
        // Only the cells that land on the page; a row's sum is compared with the threshold
        // times its weight rather than divided cell by cell.
        // The comparisons go into a byte per pixel first and are packed eight at a time: setting
        // bits in the row one by one made every pixel wait for the one before it.
        const float limit = bilevel ? threshold : threshold * static_cast<float>(sumWeight);
        const int first = std::max(0, -left), last = std::min(width, kFaxWidth - left);
        uint8_t* ink = inkRow.data();
        const float* cells = sum.data();
        uint8_t* const cellInk = ink + left;  // a local, so the loop needs no member reads
        for (int c = first; c < last; ++c)
            cellInk[c] = cells[c] < limit;
        for (int byte = 0; byte < kFaxWidth / 8; ++byte) {
            const uint8_t* eight = ink + byte * 8;
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b)
                bits |= static_cast<unsigned>(eight[b]) << (7 - b);
            row[byte] = static_cast<uint8_t>(~bits);
        }
    }
    for (int c = 0; diffuse && c < width; ++c) {
        // Floyd and Steinberg's weights; the error arrays carry one cell of margin each side.
        const float value = sum[static_cast<size_t>(c)] / static_cast<float>(sumWeight) +
                            errorHere[static_cast<size_t>(c) + 1];
        const bool black = value < threshold;
        const float error = value - (black ? 0.0f : 255.0f);
        errorHere[static_cast<size_t>(c) + 2] += error * 7.0f / 16.0f;
        errorNext[static_cast<size_t>(c)] += error * 3.0f / 16.0f;
        errorNext[static_cast<size_t>(c) + 1] += error * 5.0f / 16.0f;
        errorNext[static_cast<size_t>(c) + 2] += error * 1.0f / 16.0f;
        const int x = left + c;
        if (black && x >= 0 && x < kFaxWidth)
            row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
    if (diffuse) {
        std::swap(errorHere, errorNext);
        std::fill(errorNext.begin(), errorNext.end(), 0.0f);
    }
    if (bilevel)
        std::fill(sum.begin(), sum.end(), 255.0f);
    sumWeight = 0;
    ++outRows;
    page.height = outRows;
    if (outRows >= options.maxRows)
        pageFull = true;
}

Status PageConverter::feed(std::span<const uint8_t> bytes) {
    Impl& d = *impl_;
    if (d.finished)
        return bytes.empty() ? Status::success()
                             : Status::failure("the scanner sent data after the end of the page");
    while (!bytes.empty()) {
        if (d.pageFull)
            return Status::success();
        if (d.layout.lines >= 0 && d.lines >= d.layout.lines)
            return Status::failure("the scanner sent more than the " +
                                   std::to_string(d.layout.lines) + " lines it announced");
        const size_t take = std::min(bytes.size(), d.pending.size() - d.pendingBytes);
        std::memcpy(d.pending.data() + d.pendingBytes, bytes.data(), take);
        d.pendingBytes += take;
        bytes = bytes.subspan(take);
        if (d.pendingBytes == d.pending.size()) {
            d.pendingBytes = 0;
            d.addLine();
        }
    }
    return Status::success();
}

Status PageConverter::finish() {
    Impl& d = *impl_;
    if (d.finished)
        return Status::success();
    d.finished = true;
    // A partial last line is dropped; a partial last output row is kept when half filled.
    if (!d.pageFull && d.sumWeight >= 0.5)
        d.emitRow();
    return Status::success();
}

bool PageConverter::full() const {
    return impl_->pageFull;
}
long PageConverter::linesRead() const {
    return impl_->lines;
}
int PageConverter::rows() const {
    return impl_->outRows;
}

PageImage PageConverter::takePage() {
    PageImage page = std::move(impl_->page);
    impl_->page = PageImage{};
    impl_->page.width = kFaxWidth;
    if (page.height == 0)
        page.width = 0;
    return page;
}

}  // namespace pelmar::scanner
