/*
 * PageList holds the document's pages, a list of grey viewer images and one preview image. Each
 * page slot has a source image, an optional backup and an optional thumbnail, and each of these
 * records the orientation it is stored in. The list keeps one view orientation: changeView
 * reorients the chosen page and every thumbnail at once, and bringToView later brings any other
 * page up to it. loadDocument reads a PMX file into the pages, the viewer list or the preview.
 * saveDocument undoes each page's orientation, turns it into the stored fax-width form and writes
 * the file. Every method that catches bad_alloc builds its new images before replacing any, so a
 * failure leaves those images unchanged. viewDirty_ is set whenever the visible page content
 * changes.
 */
#include "pelmar/imaging/page_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pelmar/imaging/first_page_reader.h"
#include "pelmar/imaging/grey_reduction.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

// Scales the height by the same factor as the width. For example, an 864 × 1100 page becomes 2200
// rows at 1728 wide. A width of zero or less gives 0.
int64_t faxHeightOf(const PageImage& image) {
    return image.width > 0 ? int64_t{image.height} * kFaxWidth / image.width : 0;
}

// The page as stored: 1728 wide; narrower pages kept at their width are padded on the right
// with the page's background.
std::optional<PageImage> storedForm(const PageImage& asLoaded, bool keepWidth, bool* scaled,
                                    std::string* why) {
    // A page is scaled when it is wider than fax width, or narrower when keepWidth is false; a
    // narrower page kept at its width is padded instead.
    const bool scale = asLoaded.width > kFaxWidth || (asLoaded.width < kFaxWidth && !keepWidth);
    const int64_t height = scale ? std::max<int64_t>(1, faxHeightOf(asLoaded)) : asLoaded.height;
    // The original size and the final height are both checked. A scaled height is at least 1, so
    // the check rejects only sizes of zero or less and heights over kMaxStoredPageRows.
    if (asLoaded.width <= 0 || asLoaded.height <= 0 || height > kMaxStoredPageRows) {
        *why = "a page of " + std::to_string(asLoaded.width) + " × " +
               std::to_string(asLoaded.height) + " pixels does not fit a document page";
        return std::nullopt;
    }
    *scaled = scale;
    if (asLoaded.width == kFaxWidth)
        return asLoaded;
    if (scale)
        return scaleToFaxWidth(asLoaded);
    PageImage padded = PageImage::filled(kFaxWidth, asLoaded.height, backgroundByte(asLoaded));
    const size_t fullBytes = static_cast<size_t>(asLoaded.width) / 8;
    for (int y = 0; y < asLoaded.height; ++y) {
        std::memcpy(padded.row(y), asLoaded.row(y), fullBytes);
        // Whole bytes are copied and the bits of the partial last byte are set pixel by pixel, so
        // the padding past the width keeps the background byte.
        for (int x = static_cast<int>(fullBytes) * 8; x < asLoaded.width; ++x)
            padded.setPixel(x, y, asLoaded.isWhite(x, y));
    }
    return padded;
}

}  // namespace

// Gives an empty string for None.
std::string documentMessageText(DocumentMessage message, bool russian) {
    switch (message) {
        case DocumentMessage::WrongFileFormat:
            return russian ? "Неверный формат файла" : "Wrong file format";
        case DocumentMessage::TooManyPages:  // the loaders' own words (the TIFF reader's too)
            return russian ? "Слишком много страниц в документе.\nДолжно быть не боьше 30"
                           : "Too many pages in document.\nMust be less or equal 30";
        case DocumentMessage::WriteFailed:
            return russian ? "Не удалось записать файл" : "The file could not be written";
        case DocumentMessage::NothingToWrite:
            return russian ? "Нет страниц для записи" : "There are no pages to write";
        case DocumentMessage::None:
            break;
    }
    return {};
}

// Gives the page as it was loaded by applying the inverse of the orientation it is stored in.
PageImage undoOrientation(const OrientedImage& oriented) {
    return applyOrientation(oriented.image, inverse(oriented.orientation()));
}

PageImage redoOrientation(const PageImage& asLoaded, uint16_t rotation, uint16_t mirror) {
    return applyOrientation(asLoaded, Orientation{rotation, mirror});
}

bool PageList::appendPage(PageImage image) {
    return setPage(pageCount(), std::move(image));
}

// The index may equal pageCount() to append, but only below kMaxPages. Resetting the slot drops
// any earlier backup and thumbnail.
bool PageList::setPage(int index, PageImage image) {
    if (index < 0 || index > pageCount() || index >= kMaxPages)
        return false;
    if (index == pageCount())
        pages_.emplace_back();
    PageSlot& slot = pages_[static_cast<size_t>(index)];
    slot = PageSlot{};
    slot.source.image = std::move(image);
    rebuildThumbnail(index);
    viewDirty_ = true;
    return true;
}

void PageList::rebuildThumbnail(int index) {
    if (index < 0 || index >= pageCount())
        return;
    PageSlot& slot = pages_[static_cast<size_t>(index)];
    // Made from the page as loaded, so a turned page's thumbnail is the turned thumbnail.
    const Orientation shown = slot.source.orientation();
    OrientedGrey thumbnail;
    // A turned page's thumbnail is made from the page as loaded and then turned, so it matches the
    // page as shown.
    thumbnail.image = shown.isIdentity()
                          ? thumbnailOf(slot.source.image)
                          : applyOrientation(thumbnailOf(undoOrientation(slot.source)), shown);
    thumbnail.setOrientation(shown);
    slot.thumbnail = std::move(thumbnail);
}

bool PageList::turnView(int index, int direction) {
    return changeView(index, afterTurn(orientation_, direction));
}

bool PageList::flipView(int index, int direction) {
    return changeView(index, afterFlip(orientation_, direction));
}

// Reorients this page's source and backup and every page's thumbnail to next, but not other pages'
// sources; bringToView catches those up. All new images are built before any are stored.
bool PageList::changeView(int index, Orientation next) {
    if (index < 0 || index >= pageCount())
        return false;
    try {
        // Everything new is made first, so running out of memory changes nothing.
        PageSlot& slot = pages_[static_cast<size_t>(index)];
        PageImage source =
            applyOrientation(slot.source.image, difference(slot.source.orientation(), next));
        std::optional<PageImage> backup;
        if (slot.backup)
            backup =
                applyOrientation(slot.backup->image, difference(slot.backup->orientation(), next));
        std::vector<std::optional<GreyImage>> thumbnails;
        for (const PageSlot& other : pages_)
            thumbnails.push_back(
                other.thumbnail
                    ? std::optional(applyOrientation(
                          other.thumbnail->image, difference(other.thumbnail->orientation(), next)))
                    : std::nullopt);
        slot.source.image = std::move(source);
        slot.source.setOrientation(next);
        if (slot.backup) {
            slot.backup->image = std::move(*backup);
            slot.backup->setOrientation(next);
        }
        for (size_t n = 0; n < pages_.size(); ++n) {
            if (!pages_[n].thumbnail)
                continue;
            pages_[n].thumbnail->image = std::move(*thumbnails[n]);
            pages_[n].thumbnail->setOrientation(next);
        }
        // The list orientation changes only after every image has been replaced.
        orientation_ = next;
        viewDirty_ = true;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Rebuilds the thumbnail in the source's orientation and then turns it to the list's orientation.
// It returns false on bad_alloc.
bool PageList::refreshThumbnail(int index) {
    if (index < 0 || index >= pageCount())
        return false;
    try {
        rebuildThumbnail(index);
        OrientedGrey& thumbnail = *pages_[static_cast<size_t>(index)].thumbnail;
        thumbnail.image =
            applyOrientation(thumbnail.image, difference(thumbnail.orientation(), orientation_));
        thumbnail.setOrientation(orientation_);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Turns each viewer image by a half turn; thumbnails and pages are left as they are.
void PageList::turnViewerImagesHalf() {
    for (GreyImage& image : viewer_)
        image = applyOrientation(image, Orientation{2, 0});
}

// Brings the source and backup to the list's orientation when either differs; if both already
// match, nothing changes. Both orientation tags are updated together once the needed images are
// built.
bool PageList::bringToView(int index) {
    if (index < 0 || index >= pageCount())
        return false;
    PageSlot& slot = pages_[static_cast<size_t>(index)];
    const bool sourceDue = !sameTransform(slot.source.orientation(), orientation_);
    const bool backupDue = slot.backup && !sameTransform(slot.backup->orientation(), orientation_);
    if (!sourceDue && !backupDue)
        return true;
    try {
        std::optional<PageImage> source;
        std::optional<PageImage> backup;
        if (sourceDue)
            source = applyOrientation(slot.source.image,
                                      difference(slot.source.orientation(), orientation_));
        if (backupDue)
            backup = applyOrientation(slot.backup->image,
                                      difference(slot.backup->orientation(), orientation_));
        if (source) {
            slot.source.image = std::move(*source);
            viewDirty_ = true;
        }
        if (backup)
            slot.backup->image = std::move(*backup);
        slot.source.setOrientation(orientation_);
        if (slot.backup)
            slot.backup->setOrientation(orientation_);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Mode 100 or more builds the preview from the first page, mode 0 appends the pages to the
// document, and modes 1–99 add viewer images. It returns the resulting page or viewer count, or 0
// with a message on failure.
int PageList::loadDocument(const std::filesystem::path& path, int mode, DocumentMessage* message) {
    auto fail = [&](DocumentMessage why) {
        if (message)
            *message = why;
        return 0;
    };
    if (message)
        *message = DocumentMessage::None;
    if (mode >= 100) {
        // The preview is a private read: the document, its path and flags stay as they are.
        std::optional<PageImage> first = readFirstPage(path, PageFileKind::Document);
        if (!first)
            return fail(DocumentMessage::WrongFileFormat);
        try {
            setPreviewFrom(*first);
        } catch (const std::bad_alloc&) {
            return fail(DocumentMessage::WrongFileFormat);
        }
        return 1;
    }
    // Non-preview loads clear keepWidth_, so the next save scales narrower pages to fax width.
    keepWidth_ = false;
    std::string error;
    std::optional<std::string> file = readWholeFile(path, &error);
    if (!file)
        return fail(DocumentMessage::WrongFileFormat);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
    std::optional<PmxHeader> header = parsePmxHeader(bytes);
    if (!header)
        return fail(DocumentMessage::WrongFileFormat);
    // The page count from the header is checked before the whole file is decoded.
    if (mode == 0 && pageCount() + header->pageCount > kMaxPages)
        return fail(DocumentMessage::TooManyPages);
    if (mode >= 1 && mode < 100 && viewerCount() + header->pageCount > kMaxPages)
        return fail(DocumentMessage::TooManyPages);
    try {
        std::optional<PmxDocument> document = decodePmx(bytes, 0);
        if (!document)
            return fail(DocumentMessage::WrongFileFormat);
        // The path is recorded for viewer loads too, not only document loads.
        currentPath_ = path;
        if (mode >= 1)
            return addViewerPages(document->pages);
        for (PageImage& page : document->pages)
            appendPage(std::move(page));
        return pageCount();
    } catch (const std::bad_alloc&) {
        return fail(DocumentMessage::WrongFileFormat);
    }
}

// All viewer images are made before any is appended. A bad_alloc thrown here reaches
// loadDocument's catch with viewer_ unchanged.
int PageList::addViewerPages(const std::vector<PageImage>& pages) {
    if (viewerCount() + static_cast<int>(pages.size()) > kMaxPages)
        return 0;
    std::vector<GreyImage> made;
    for (const PageImage& page : pages)
        made.push_back(viewerImageOf(page));
    for (GreyImage& image : made)
        viewer_.push_back(std::move(image));
    return viewerCount();
}

void PageList::setPreviewFrom(const PageImage& first) {
    preview_ = previewOf(first, previewScale_);
}

// The range is half-open, with first clamped to 0 and end to pageCount(). For example, first -2
// and end 5 with 3 pages writes pages 0–2.
bool PageList::saveDocument(const std::filesystem::path& path, int first, int end, int minLineWords,
                            DocumentMessage* message, std::string* detail) {
    auto fail = [&](DocumentMessage why, const std::string& text) {
        if (message)
            *message = why;
        if (detail)
            *detail = text;
        return false;
    };
    if (message)
        *message = DocumentMessage::None;
    first = std::max(first, 0);
    end = std::min(end, pageCount());
    if (first >= end)
        return fail(DocumentMessage::NothingToWrite, "no pages in range");
    try {
        std::vector<PageImage> stored;
        for (int n = first; n < end; ++n) {
            PageSlot& slot = pages_[static_cast<size_t>(n)];
            // The stored form is always made from the page as loaded, whatever the current view
            // orientation.
            PageImage asLoaded = undoOrientation(slot.source);
            std::string why;
            bool scaled = false;
            std::optional<PageImage> page = storedForm(asLoaded, keepWidth_, &scaled, &why);
            if (!page)
                return fail(DocumentMessage::WriteFailed,
                            "page " + std::to_string(n + 1) + ": " + why);
            // Pages scaled before a later page fails stay replaced in the list.
            if (scaled) {
                // The scaled page becomes the page's source, shown as before.
                slot.source.image =
                    redoOrientation(*page, slot.source.rotation, slot.source.mirror);
                viewDirty_ = true;
            }
            stored.push_back(std::move(*page));
        }
        // The minimum line words value goes straight to savePmx.
        Status saved = savePmx(path, stored, minLineWords);
        if (!saved)
            return fail(DocumentMessage::WriteFailed, saved.message());
        return true;
    } catch (const std::bad_alloc&) {
        return fail(DocumentMessage::WriteFailed, "out of memory");
    }
}

void PageList::deletePage(int index) {
    if (index < 0 || index >= pageCount())
        return;
    pages_.erase(pages_.begin() + index);
    viewDirty_ = true;
}

// Only the document pages are cleared; the viewer list, preview, path and view orientation are
// kept.
void PageList::releaseDocument() {
    pages_.clear();
    viewDirty_ = true;
}

void PageList::releaseViewerList() {
    viewer_.clear();
}

}  // namespace pelmar::imaging
