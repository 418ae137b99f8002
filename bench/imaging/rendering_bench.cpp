// Pages on screen: grey zoom views of a fine page (1728 × 2200) against Qt's smooth scaling of
// the same page as Format_Grayscale8, a quarter turn against QImage::transformed on
// Format_Mono, a scroll repaint, 30 thumbnails, and the preview of a 30-page TIFF file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <filesystem>

#include "page_fixtures.h"
#include "pelmar/imaging/first_page_reader.h"
#include "pelmar/imaging/grey_reduction.h"
#include "pelmar/imaging/page_list.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/imaging/ui/page_renderer.h"

namespace {

using namespace pelmar::imaging;

// Built on first use and shared, so building it is not part of any timed loop.
const PageImage& finePage() {
    static const PageImage page = fixtures::denseTextPage(kFaxWidth, 2200);
    return page;
}

// Zoom percent to Qt's reduction factor: 50 gives 2, 33 gives 3, 25 gives 4 and any other value,
// 12 here, gives 8; at 25 the 1728 × 2200 page becomes 432 × 550.
int sideOf(int zoom) {
    return zoom == 50 ? 2 : zoom == 33 ? 3 : zoom == 25 ? 4 : 8;
}

void BM_ZoomViewOurs(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(zoomViewOf(finePage(), zoom));
}

void BM_ZoomViewQtSmooth(benchmark::State& state) {
    const int side = sideOf(static_cast<int>(state.range(0)));
    // The grey conversion happens once, before the loop, so only the scaling is timed.
    const QImage grey = ui::wrapPage(finePage()).convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state)
        benchmark::DoNotOptimize(grey.scaled(grey.width() / side, grey.height() / side,
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void BM_QuarterTurnOurs(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rotateClockwise(finePage()));
}

void BM_QuarterTurnQtMono(benchmark::State& state) {
    // copy gives the Qt image its own pixels before the loop, so the loop times only the rotation.
    const QImage mono = ui::wrapPage(finePage()).copy();
    for (auto _ : state)
        benchmark::DoNotOptimize(mono.transformed(QTransform().rotate(90)));
}

void BM_ScrollRepaint(benchmark::State& state) {
    PageList list;
    list.appendPage(finePage());
    ui::PageRenderer renderer(list);
    QImage target(900, 700, QImage::Format_RGB32);
    QPainter painter(&target);
    const int zoom = static_cast<int>(state.range(0));
    // This first draw renders the view; inside the loop only the scroll offset changes, y stepping
    // by 7 through 0 to 399, and renders() must still be 1 afterwards or the benchmark fails.
    renderer.drawPage(painter, 0, 0, 0, zoom);
    int y = 0;
    for (auto _ : state) {
        renderer.drawPage(painter, 0, 0, y, zoom);
        y = (y + 7) % 400;
    }
    if (renderer.renders() != 1)
        state.SkipWithError("scrolling rendered the view again");
}

void BM_ThirtyThumbnails(benchmark::State& state) {
    std::vector<PageImage> pages;
    for (int n = 0; n < 30; ++n)
        pages.push_back(n % 2 ? fixtures::denseTextPage() : fixtures::businessLetterPage());
    for (auto _ : state)
        for (const PageImage& page : pages)
            benchmark::DoNotOptimize(thumbnailOf(page));
}

void BM_PreviewOfThirtyPageTiff(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("pelmar-bench-" + std::to_string(::getpid()) + ".tif");
    std::vector<PageImage> pages(30, fixtures::denseTextPage());
    // The file is written once, outside the timed loop; each iteration reads only its first page
    // and builds the preview from it.
    if (!saveTiff(path, pages).ok()) {
        state.SkipWithError("cannot write the TIFF file");
        return;
    }
    for (auto _ : state) {
        std::optional<PageImage> first = readFirstPage(path);
        benchmark::DoNotOptimize(previewOf(*first, 1));
    }
    // Removed after timing, so the next run writes the file again.
    std::filesystem::remove(path);
}

// The arguments are zoom percents, matching the Qt benchmark's sideOf cases.
BENCHMARK(BM_ZoomViewOurs)->Arg(50)->Arg(33)->Arg(25)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomViewQtSmooth)->Arg(50)->Arg(33)->Arg(25)->Arg(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarterTurnOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarterTurnQtMono)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollRepaint)->Arg(100)->Arg(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThirtyThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewOfThirtyPageTiff)->Unit(benchmark::kMillisecond);

}  // namespace
