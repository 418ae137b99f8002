// The open document of a process: up to 30 pages with their orientation, undo copy and
// thumbnail, the viewer list of reduced pages, and a one-off preview of a file's first page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/pmx_file.h"

namespace pelmar::imaging {

// An image with the quarter turns (0–3, clockwise) and mirror flips (0 none, 1 left–right,
// 2 top–bottom, 3 both) applied to it since its page was loaded.
struct OrientedImage {
    PageImage image;
    uint16_t rotation = 0;
    uint16_t mirror = 0;
};

struct PageSlot {
    OrientedImage source;
    std::optional<OrientedImage> backup;  // the undo copy
    std::optional<OrientedImage> thumbnail;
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
    static constexpr int kThumbnailWidth = 72;
    static constexpr int kThumbnailRowsPer = 24;
    static constexpr int kViewerWidth = 352;
    static constexpr int kViewerRowsPer = 5;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    const PageSlot& page(int index) const { return pages_.at(static_cast<size_t>(index)); }
    PageSlot& page(int index) { return pages_.at(static_cast<size_t>(index)); }

    int viewerCount() const { return static_cast<int>(viewer_.size()); }
    const PageImage& viewerImage(int index) const { return viewer_.at(static_cast<size_t>(index)); }
    const std::optional<PageImage>& preview() const { return preview_; }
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

    void rebuildThumbnail(int index);

  private:
    std::vector<PageSlot> pages_;
    std::vector<PageImage> viewer_;
    std::optional<PageImage> preview_;
    std::filesystem::path currentPath_;
    int previewScale_ = 1;
    bool keepWidth_ = false;
    bool viewDirty_ = false;
};

// The image in the orientation it had when loaded, and back again. An oriented image is its
// as-loaded image flipped by `mirror` and then turned by `rotation`.
PageImage undoOrientation(const OrientedImage& oriented);
PageImage redoOrientation(const PageImage& asLoaded, uint16_t rotation, uint16_t mirror);

}  // namespace pelmar::imaging
