// The open document of a process: up to 30 pages with their orientation, undo copy and
// thumbnail, the viewer list of reduced pages, and a one-off preview of a file's first page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pelmar/imaging/grey_image.h"
#include "pelmar/imaging/orientation.h"
#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/pmx_file.h"

namespace pelmar::imaging {

// An image with the transform (orientation.h) applied to it since its page was loaded.
template <typename Image>
struct Oriented {
    Image image;
    uint16_t rotation = 0;
    uint16_t mirror = 0;

    Orientation orientation() const { return {rotation, mirror}; }
    void setOrientation(Orientation o) {
        rotation = o.rotation;
        mirror = o.mirror;
    }
};
using OrientedImage = Oriented<PageImage>;
using OrientedGrey = Oriented<GreyImage>;

struct PageSlot {
    OrientedImage source;
    std::optional<OrientedImage> backup;  // the undo copy
    std::optional<OrientedGrey> thumbnail;
};

// Why a load or save failed, for the program to show in its own words.
enum class DocumentMessage {
    None,
    WrongFileFormat,  // "Wrong file format"
    TooManyPages,     // the document would pass 30 pages
    WriteFailed,      // the file could not be written; an existing file is unchanged
    NothingToWrite,
};

// The system's text for a message; Russian when the language setting selects it.
std::string documentMessageText(DocumentMessage message, bool russian);

class PageList {
  public:
    static constexpr int kMaxPages = kMaxDocumentPages;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const PageSlot& page(int index) const { return pages_.at(static_cast<size_t>(index)); }
    PageSlot& page(int index) { return pages_.at(static_cast<size_t>(index)); }

    int viewerCount() const { return static_cast<int>(viewer_.size()); }
    const GreyImage& viewerImage(int index) const { return viewer_.at(static_cast<size_t>(index)); }
    GreyImage& viewerImage(int index) { return viewer_.at(static_cast<size_t>(index)); }
    const std::optional<GreyImage>& preview() const { return preview_; }
    int previewScale() const { return previewScale_; }
    // Screen dots per inch / 96, for the one-off preview's size.
    void setPreviewScale(int scale) { previewScale_ = std::max(1, scale); }

    const std::filesystem::path& currentPath() const { return currentPath_; }
    bool keepWidth() const { return keepWidth_; }
    void setKeepWidth(bool keep) { keepWidth_ = keep; }
    bool viewDirty() const { return viewDirty_; }
    void clearViewDirty() { viewDirty_ = false; }

    // Adds a page at the end (loaders of other formats, the page receiver). False when the
    // document already holds 30 pages.
    bool appendPage(PageImage image);
    // Replaces page index, or appends it when index is the page count.
    bool setPage(int index, PageImage image);

    // Loads a document. mode 0: appends its pages to the document (refused when it would pass
    // 30 pages) and rebuilds the thumbnails; returns the new page count. mode 1–99: adds
    // reduced viewer images; returns the new viewer count. mode 100 or more: decodes only the
    // first page into the preview; returns 1. 0 on failure, with the reason in *message; the
    // page list is then unchanged.
    int loadDocument(const std::filesystem::path& path, int mode, DocumentMessage* message);

    // Writes pages [first, end) as a document, each in its as-loaded orientation, scaled to
    // 1728 pixels where needed (narrower pages padded with their background when keep-width
    // is set). An existing file is replaced only when the whole new file is written.
    bool saveDocument(const std::filesystem::path& path, int first, int end, int minLineWords,
                      DocumentMessage* message, std::string* detail = nullptr);

    // Loaders of other formats (TIFF, bitmaps) fill the viewer list and the preview through
    // these, with the same reductions as documents. addViewerPages returns the new viewer
    // count, or 0 (nothing added) when the list would pass 30 pages.
    int addViewerPages(const std::vector<PageImage>& pages);
    void setPreviewFrom(const PageImage& firstPage);
    void setCurrentPath(const std::filesystem::path& path) { currentPath_ = path; }

    // Removes a page; later pages move down with their backups and thumbnails. Out-of-range
    // pages are ignored.
    void deletePage(int index);
    void releaseDocument();
    void releaseViewerList();
    void releasePreview() { preview_.reset(); }

    // Rebuilds a page's thumbnail from its source image (after an edit), in the source's
    // orientation.
    void rebuildThumbnail(int index);

    // The orientation the user views the document in (process-wide; 0/0 when loaded).
    Orientation orientation() const { return orientation_; }
    // The user's turn (direction 0 clockwise, 1 half, 2 counter-clockwise) or flip (0
    // left–right, 1 top–bottom) of page `index`: the page and its backup are brought into the
    // new orientation at once, every thumbnail too; other pages follow when shown or written.
    // False (nothing changed) when memory runs out or the page does not exist.
    bool turnView(int index, int direction);
    bool flipView(int index, int direction);
    // Brings a page's source and backup from their own orientation into the current one, in
    // one pass each. False (page unchanged) when memory runs out.
    bool bringToView(int index);
    void resetOrientation() { orientation_ = {}; }
    // Rebuilds a thumbnail from its source and turns it into the current orientation.
    bool refreshThumbnail(int index);
    // Turns every viewer image by a half turn (reversed rows and pixel order).
    void turnViewerImagesHalf();

  private:
    bool changeView(int index, Orientation next);
    std::vector<PageSlot> pages_;
    std::vector<GreyImage> viewer_;
    std::optional<GreyImage> preview_;
    Orientation orientation_;
    std::filesystem::path currentPath_;
    int previewScale_ = 1;
    bool keepWidth_ = false;
    bool viewDirty_ = false;
};

// The image in the orientation it had when loaded, and back again. An oriented image is its
// as-loaded image flipped by `mirror` and then turned by `rotation` (orientation.h).
PageImage undoOrientation(const OrientedImage& oriented);
PageImage redoOrientation(const PageImage& asLoaded, uint16_t rotation, uint16_t mirror);

}  // namespace pelmar::imaging
