/*
 * Exposes the process renderer and page list as plain functions: drawing and editing calls return
 * 1 on success and 0 otherwise, and the query functions pick a value by a small index, returning 0
 * for an unknown index or page. GetNImage and GetSourceImage return references to static QImage
 * slots that the next call of the same function overwrites.
 */
#include "pelmar/imaging/ui/page_view_exports.h"

#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/ui/page_renderer.h"

namespace pelmar::imaging {
namespace {

using ui::processRenderer;

// The handles handed out stay valid until the next call of the same function.
QImage& handle(int which) {
    // Slot 0 serves GetNImage and slot 1 GetSourceImage; each assignment replaces the previous
    // image, so a held reference then sees the new one.
    static QImage handles[3];
    return handles[which];
}

}  // namespace

int ImageToScreen(int page, QPainter& painter, int x, int y, int zoom) {
    return processRenderer().drawPage(painter, page, x, y, zoom) ? 1 : 0;
}

int NIToScreen(QPainter& painter, int page) {
    return processRenderer().drawThumbnail(painter, page) ? 1 : 0;
}

int NIRefresh(int page) {
    return processPageList().refreshThumbnail(page) ? 1 : 0;
}

// what 0 is the width and 1 the height of the page's thumbnail; a page without one gives 0 for
// both, since a null QImage has zero size.
int GetNParam(int page, int what) {
    QImage image = processRenderer().thumbnail(page);
    if (what == 0)
        return image.width();
    if (what == 1)
        return image.height();
    return 0;
}

const QImage& GetNImage(int page) {
    return handle(0) = processRenderer().thumbnail(page);
}

// An index out of range yields a null image and so a height of 0.
int ShImageHeight(int index) {
    return processRenderer().viewerImage(index).height();
}

// Rotation and mirror come from the list's current orientation; 2 and 3 give the size of the
// renderer's zoom view.
int GetBmParam(int what) {
    const Orientation o = processPageList().orientation();
    switch (what) {
        case 0:
            return o.rotation;
        case 1:
            return o.mirror;
        case 2:
            return processRenderer().zoomView().width();
        case 3:
            return processRenderer().zoomView().height();
        default:
            return 0;
    }
}

const QImage& GetBmImage() {
    return processRenderer().zoomView();
}

// Unlike GetBmParam, these read the page's own stored orientation and the size of its bit-packed
// source image.
int GetSourceParam(int page, int what) {
    PageList& list = processPageList();
    if (page < 0 || page >= list.pageCount())
        return 0;
    const OrientedImage& source = list.page(page).source;
    switch (what) {
        case 0:
            return source.rotation;
        case 1:
            return source.mirror;
        case 2:
            return source.image.width;
        case 3:
            return source.image.height;
        default:
            return 0;
    }
}

const QImage& GetSourceImage(int page) {
    return handle(1) = processRenderer().source(page);
}

int OFIToScreen(QPainter& painter) {
    return processRenderer().drawPreview(painter) ? 1 : 0;
}

// Directions 0 to 2 are accepted here and 0 to 1 in MirrorBM; other values return 0 without
// touching the list.
int RotateBM(int page, int direction) {
    if (direction < 0 || direction > 2)
        return 0;
    return processPageList().turnView(page, direction) ? 1 : 0;
}

int MirrorBM(int page, int direction) {
    if (direction < 0 || direction > 1)
        return 0;
    return processPageList().flipView(page, direction) ? 1 : 0;
}

void RotateFSheet() {
    processPageList().turnViewerImagesHalf();
}

}  // namespace pelmar::imaging
