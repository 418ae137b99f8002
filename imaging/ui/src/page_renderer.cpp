/*
 * Turns the process page list's images into QImages and paints them. wrapGrey and wrapPage build
 * QImages over the list's own pixel buffers without copying, so their results are only good while
 * those buffers stay unchanged. drawPage paints a viewer image as it is, or a zoomed page view
 * cached in view_ and rebuilt only when the page, the zoom or the list's dirty flag changes;
 * forget clears that cache. processRenderer gives the one renderer built over processPageList,
 * shared by the exports.
 */
#include "pelmar/imaging/ui/page_renderer.h"

#include <algorithm>
#include <new>

#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/grey_reduction.h"

namespace pelmar::imaging::ui {
namespace {

// Draws image from (x, y) at (0, 0), at most the image's own size, clipped to the image.
void drawFrom(QPainter& painter, const QImage& image, int x, int y) {
    const QRect source = QRect(x, y, image.width(), image.height()).intersected(image.rect());
    if (!source.isEmpty())
        painter.drawImage(QPoint(0, 0), image, source);
}

}  // namespace

QImage wrapGrey(const GreyImage& image) {
    if (image.empty())
        return {};
    return QImage(image.bytes.data(), image.width, image.height,
                  static_cast<qsizetype>(image.stride()), QImage::Format_Grayscale8);
}

QImage wrapPage(const PageImage& image) {
    if (image.empty())
        return {};
    // The non-const constructor, so setting the colour table does not copy the bits; the
    // renderer never paints into it.
    QImage wrapped(const_cast<uchar*>(image.bytes.data()), image.width, image.height,
                   static_cast<qsizetype>(image.stride()), QImage::Format_Mono);
    // In Format_Mono a bit of 0 maps to the first table entry, so clear bits show black and set
    // bits white.
    wrapped.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return wrapped;
}

bool PageRenderer::drawPage(QPainter& painter, int page, int x, int y, int zoom) {
    // Viewer images are drawn at their own size, with no zoom step and no cache; negative offsets
    // are clamped to zero.
    if (zoom == kViewerZoom) {
        if (page < 0 || page >= list_.viewerCount())
            return false;
        drawFrom(painter, viewerImage(page), std::max(x, 0), std::max(y, 0));
        return true;
    }
    // Only these five zoom percentages are accepted; any other value, such as 75, draws nothing
    // and returns false.
    if (zoom != 100 && zoom != 50 && zoom != 33 && zoom != 25 && zoom != 12)
        return false;
    if (page < 0 || page >= list_.pageCount())
        return false;
    if (!list_.bringToView(page))
        return false;
    // Rebuild only when the cache no longer matches: another page or zoom, a list change flagged
    // by viewDirty, or an empty cache after forget.
    if ((page != lastPage_ || zoom != lastZoom_ || list_.viewDirty() || view_.isNull()) &&
        !rebuild(page, zoom))
        return false;
    drawFrom(painter, view_, std::max(x, 0), std::max(y, 0));
    return true;
}

bool PageRenderer::rebuild(int page, int zoom) {
    try {
        const PageImage& source = list_.page(page).source.image;
        // At zoom 100 the bit-packed page is converted straight to RGB32 and grey_ is emptied;
        // other zooms first build a grey image with zoomViewOf, kept in grey_, and convert that.
        if (zoom == 100) {
            // The plain copy, converted once so every scroll is a straight copy.
            view_ = wrapPage(source).convertToFormat(QImage::Format_RGB32);
            grey_ = {};
        } else {
            grey_ = zoomViewOf(source, zoom);
            view_ = wrapGrey(grey_).convertToFormat(QImage::Format_RGB32);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A null view from a non-empty source means the conversion failed; an empty source yields a
    // null view and still counts as a render.
    if (view_.isNull() && !list_.page(page).source.image.empty())
        return false;  // the conversion could not allocate
    // The cache key and dirty flag change only after a successful build, so after a failure the
    // next draw tries again.
    lastPage_ = page;
    lastZoom_ = zoom;
    list_.clearViewDirty();
    ++renders_;
    return true;
}

bool PageRenderer::drawThumbnail(QPainter& painter, int page) {
    QImage image = thumbnail(page);
    if (image.isNull())
        return false;
    painter.drawImage(QPoint(0, 0), image);
    return true;
}

bool PageRenderer::drawPreview(QPainter& painter) {
    QImage image = preview();
    if (image.isNull())
        return false;
    painter.drawImage(QPoint(0, 0), image);
    return true;
}

void PageRenderer::forget() {
    lastPage_ = -1;
    lastZoom_ = 0;
    view_ = {};
    grey_ = {};
}

QImage PageRenderer::thumbnail(int page) const {
    // A page without a thumbnail gives a null image, which drawThumbnail reports as false.
    if (page < 0 || page >= list_.pageCount() || !list_.page(page).thumbnail)
        return {};
    return wrapGrey(list_.page(page).thumbnail->image);
}

QImage PageRenderer::viewerImage(int index) const {
    if (index < 0 || index >= list_.viewerCount())
        return {};
    return wrapGrey(list_.viewerImage(index));
}

QImage PageRenderer::preview() const {
    return list_.preview() ? wrapGrey(*list_.preview()) : QImage();
}

QImage PageRenderer::source(int page) const {
    if (page < 0 || page >= list_.pageCount())
        return {};
    return wrapPage(list_.page(page).source.image);
}

PageRenderer& processRenderer() {
    static PageRenderer renderer(processPageList());
    return renderer;
}

}  // namespace pelmar::imaging::ui
