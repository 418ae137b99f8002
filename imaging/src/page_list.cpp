#include "pelmar/imaging/page_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pelmar/imaging/page_transform.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

PageImage turn(const PageImage& image, int quarterTurnsClockwise) {
    switch (quarterTurnsClockwise & 3) {
        case 1:
            return rotateClockwise(image);
        case 2:
            return rotateHalf(image);
        case 3:
            return rotateCounterClockwise(image);
        default:
            return image;
    }
}

PageImage flip(const PageImage& image, int mirror) {
    switch (mirror & 3) {
        case 1:
            return mirrorLeftRight(image);
        case 2:
            return mirrorTopBottom(image);
        case 3:
            return rotateHalf(image);
        default:
            return image;
    }
}

int64_t faxHeightOf(const PageImage& image) {
    return image.width > 0 ? int64_t{image.height} * kFaxWidth / image.width : 0;
}

// The page as stored: 1728 wide; narrower pages kept at their width are padded on the right
// with the page's background.
std::optional<PageImage> storedForm(const PageImage& asLoaded, bool keepWidth, bool* scaled,
                                    std::string* why) {
    const bool scale = asLoaded.width > kFaxWidth || (asLoaded.width < kFaxWidth && !keepWidth);
    const int64_t height = scale ? std::max<int64_t>(1, faxHeightOf(asLoaded)) : asLoaded.height;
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
        for (int x = static_cast<int>(fullBytes) * 8; x < asLoaded.width; ++x)
            padded.setPixel(x, y, asLoaded.isWhite(x, y));
    }
    return padded;
}

}  // namespace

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

PageImage undoOrientation(const OrientedImage& oriented) {
    // Rotation first (1 back by a counter-clockwise turn, 3 by a clockwise one), then the flips.
    return flip(turn(oriented.image, 4 - (oriented.rotation & 3)), oriented.mirror);
}

PageImage redoOrientation(const PageImage& asLoaded, uint16_t rotation, uint16_t mirror) {
    // The exact reverse of undoOrientation: flips, then the rotation.
    return turn(flip(asLoaded, mirror), rotation);
}

bool PageList::appendPage(PageImage image) {
    return setPage(pageCount(), std::move(image));
}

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
    const PageImage& source = slot.source.image;
    OrientedImage thumbnail;
    thumbnail.image = stretchBlackWins(source, kThumbnailWidth, source.height / kThumbnailRowsPer);
    thumbnail.rotation = slot.source.rotation;
    thumbnail.mirror = slot.source.mirror;
    slot.thumbnail = std::move(thumbnail);
}

int PageList::loadDocument(const std::filesystem::path& path, int mode, DocumentMessage* message) {
    auto fail = [&](DocumentMessage why) {
        if (message)
            *message = why;
        return 0;
    };
    if (message)
        *message = DocumentMessage::None;
    keepWidth_ = false;
    std::string error;
    std::optional<std::string> file = readWholeFile(path, &error);
    if (!file)
        return fail(DocumentMessage::WrongFileFormat);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()), file->size());
    std::optional<PmxHeader> header = parsePmxHeader(bytes);
    if (!header)
        return fail(DocumentMessage::WrongFileFormat);
    if (mode == 0 && pageCount() + header->pageCount > kMaxPages)
        return fail(DocumentMessage::TooManyPages);
    if (mode >= 1 && mode < 100 && viewerCount() + header->pageCount > kMaxPages)
        return fail(DocumentMessage::TooManyPages);
    try {
        std::optional<PmxDocument> document = decodePmx(bytes, mode >= 100 ? 1 : 0);
        if (!document)
            return fail(DocumentMessage::WrongFileFormat);
        currentPath_ = path;
        if (mode >= 100) {
            setPreviewFrom(document->pages.front());
            return 1;
        }
        if (mode >= 1)
            return addViewerPages(document->pages);
        for (PageImage& page : document->pages)
            appendPage(std::move(page));
        return pageCount();
    } catch (const std::bad_alloc&) {
        return fail(DocumentMessage::WrongFileFormat);
    }
}

int PageList::addViewerPages(const std::vector<PageImage>& pages) {
    if (viewerCount() + static_cast<int>(pages.size()) > kMaxPages)
        return 0;
    for (const PageImage& page : pages)
        viewer_.push_back(stretchBlackWins(page, kViewerWidth, page.height / kViewerRowsPer));
    return viewerCount();
}

void PageList::setPreviewFrom(const PageImage& first) {
    int rows = std::min(first.height / 16, 135) * previewScale_;
    preview_ = stretchBlackWins(first, 108 * previewScale_, rows);
}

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
            PageImage asLoaded = undoOrientation(slot.source);
            std::string why;
            bool scaled = false;
            std::optional<PageImage> page = storedForm(asLoaded, keepWidth_, &scaled, &why);
            if (!page)
                return fail(DocumentMessage::WriteFailed,
                            "page " + std::to_string(n + 1) + ": " + why);
            if (scaled) {
                // The scaled page becomes the page's source, shown as before.
                slot.source.image =
                    redoOrientation(*page, slot.source.rotation, slot.source.mirror);
                viewDirty_ = true;
            }
            stored.push_back(std::move(*page));
        }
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

void PageList::releaseDocument() {
    pages_.clear();
    viewDirty_ = true;
}

void PageList::releaseViewerList() {
    viewer_.clear();
}

}  // namespace pelmar::imaging
