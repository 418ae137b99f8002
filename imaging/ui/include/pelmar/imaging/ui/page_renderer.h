// Pages on screen: the zoom view of one page, thumbnails, viewer images and the one-off
// preview, drawn from a page list (pelmar/imaging/page_list.h) with QPainter. The grey images
// of the page list are wrapped as Format_Grayscale8 QImages without copying; a page is turned
// into the current viewing orientation when it is drawn.
//
// Use on the UI thread only: the page list it draws from is not locked.
#pragma once

#include <QImage>
#include <QPainter>

#include "pelmar/imaging/page_list.h"

namespace pelmar::imaging::ui {

// A QImage over a grey image's bytes (no copy); valid while the grey image lives unchanged.
QImage wrapGrey(const GreyImage& image);
// A QImage over a page's bits as Format_Mono {black, white} (no copy); same lifetime rule.
QImage wrapPage(const PageImage& image);

class PageRenderer {
  public:
    static constexpr int kViewerZoom = 77;  // draws the viewer image instead of a zoom view

    explicit PageRenderer(PageList& list) : list_(list) {}

    // Draws page `page` at `zoom` (100, 50, 33, 25 or 12; 77 its viewer image) into the
    // painter at (0, 0), taking the pixels from (x, y) of the view: the caller's scroll
    // position. The view is rebuilt only for another page or zoom or when the page list says
    // the view is dirty; otherwise drawing is a copy. Offsets are clipped to the view, so
    // nothing outside it is drawn. False when there is no such page or zoom.
    bool drawPage(QPainter& painter, int page, int x, int y, int zoom);

    // The page's thumbnail at (0, 0) in its own size; the one-off preview likewise.
    bool drawThumbnail(QPainter& painter, int page);
    bool drawPreview(QPainter& painter);

    // The zoom view last built (empty before the first drawing), and how often one was built.
    const QImage& zoomView() const { return view_; }
    int renders() const { return renders_; }
    // Forgets the last page and zoom, so the next drawing renders afresh (document released).
    void forget();

    // The page list's images as QImages (no copies, valid until the list changes them).
    QImage thumbnail(int page) const;
    QImage viewerImage(int index) const;
    QImage preview() const;
    QImage source(int page) const;

  private:
    bool rebuild(int page, int zoom);

    PageList& list_;
    GreyImage grey_;  // the pixels behind view_ below zoom 100
    QImage view_;
    int lastPage_ = -1;
    int lastZoom_ = 0;
    int renders_ = 0;
};

// The renderer over the process's page list.
PageRenderer& processRenderer();

}  // namespace pelmar::imaging::ui
