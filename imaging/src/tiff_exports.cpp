/*
 * Exported entry points that move pages between files and the process-wide page list. TIFFToScreen
 * loads TIFF pages into the document or the viewer list, SetBM appends one bitmap page, and
 * BMToTIFF writes a range of pages as one TIFF file. Each entry point first clears its own part of
 * a single static LastOutcome, and the Last* getters read that record afterward, so results must
 * be fetched before the next call of the same kind. A TIFF mode of 100 or more, or a bitmap index
 * of exactly 100, takes the first-page preview path, which sets no message. The bitmap page writer
 * is registered during static initialization and again by installBitmapPageWriter.
 */
#include "pelmar/imaging/tiff_exports.h"

#include <algorithm>
#include <new>
#include <vector>

#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/first_page_reader.h"
#include "pelmar/imaging/tiff_writer.h"

namespace pelmar::imaging {
namespace {

// Mode or index from which the entry points build a preview instead of adding pages.
constexpr int kPreviewIndex = 100;

// TIFF and bitmap calls clear only their own fields, so one kind of call does not wipe the other's
// outcome.
struct LastOutcome {
    TiffMessage tiffMessage = TiffMessage::None;
    int tiffPageCount = 0;
    std::string tiffDetail;
    std::string tiffWriteError;
    BitmapMessage bitmapMessage = BitmapMessage::None;
    std::string bitmapDetail;
};

// A function-local static is built on first use, so it is ready even when reached from other
// static initializers.
LastOutcome& last() {
    static LastOutcome outcome;
    return outcome;
}

// HandleBM operation 1 hands over the page's source image; the page is saved as it was loaded.
bool writeBitmapPage(const PageImage& image, std::string_view path) {
    // Finds the page by comparing the image's address with each page's source image. A page from
    // the list is saved with its orientation undone; any other image is saved as given. A failed
    // allocation reports false instead of escaping to the caller.
    PageList& list = processPageList();
    try {
        for (int n = 0; n < list.pageCount(); ++n)
            if (&list.page(n).source.image == &image)
                return saveBitmap(std::string(path), undoOrientation(list.page(n).source)).ok();
        return saveBitmap(std::string(path), image).ok();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The one-off preview of a file's first page, read privately; the preview shows no message.
int setPreviewFromFile(PageList& list, std::string_view path, PageFileKind kind) {
    // A file that cannot be read returns 0 and leaves the list untouched.
    std::optional<PageImage> first = readFirstPage(std::string(path), kind);
    if (!first)
        return 0;
    try {
        list.setPreviewFrom(*first);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// The comma expression runs the registration during static initialization; the bool exists only to
// make that call.
const bool kWriterInstalled = (SetBitmapPageWriter(writeBitmapPage), true);

}  // namespace

void installBitmapPageWriter() {
    (void)kWriterInstalled;
    // Repeats the registration at a point the caller chooses; the void use keeps kWriterInstalled
    // referenced.
    SetBitmapPageWriter(writeBitmapPage);
}

int TIFFToScreen(std::string_view path, int mode) {
    LastOutcome& outcome = last();
    outcome.tiffMessage = TiffMessage::None;
    outcome.tiffDetail.clear();
    outcome.tiffPageCount = 0;
    PageList& list = processPageList();
    // Mode 0 appends to the document, 1..99 to the viewer list, 100 and up makes the preview
    // of the first page only (quietly, leaving the document's path and flags alone).
    if (mode >= kPreviewIndex)
        return setPreviewFromFile(list, path, PageFileKind::Tiff);
    // TIFF pages never keep their width; SetBM takes that choice from its caller.
    list.setKeepWidth(false);
    // Free places under kMaxPages in the list being filled. When the list is full, room is 0 and
    // clamped there, so any page in the file exceeds maxPages and the read reports TooManyPages.
    int room = PageList::kMaxPages - (mode == 0 ? list.pageCount() : list.viewerCount());
    TiffReadResult read = readTiffFile(std::string(path), std::max(room, 0));
    if (!read.ok() || read.pages.empty()) {
        // A successful read with no pages leaves the message None. The page count adds the pages
        // already held to those in the file, the total the too-many-pages text reports.
        outcome.tiffMessage = read.ok() ? TiffMessage::None : read.message;
        outcome.tiffDetail = read.detail;
        outcome.tiffPageCount =
            (mode == 0 ? list.pageCount() : list.viewerCount()) + read.pagesInFile;
        return 0;
    }
    try {
        // The path is recorded only after a successful read and before any page is added.
        list.setCurrentPath(std::string(path));
        if (mode != 0)
            return list.addViewerPages(read.pages);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (PageImage& page : read.pages)
        list.appendPage(std::move(page));
    // Returns the document's page count after appending, not the number of pages added.
    return list.pageCount();
}

TiffMessage LastTiffMessage() {
    return last().tiffMessage;
}
int LastTiffPageCount() {
    return last().tiffPageCount;
}
const std::string& LastTiffDetail() {
    return last().tiffDetail;
}

int BMToTIFF(std::string_view path, int first, int end) {
    LastOutcome& outcome = last();
    outcome.tiffWriteError.clear();
    PageList& list = processPageList();
    // Clamps the half-open range to the list. For example, first -2 and end 50 with 4 pages writes
    // pages 0 to 3.
    first = std::max(first, 0);
    end = std::min(end, list.pageCount());
    if (first >= end) {
        outcome.tiffWriteError = "no pages to write";
        return 0;
    }
    try {
        std::vector<PageImage> pages;
        for (int n = first; n < end; ++n)
            pages.push_back(undoOrientation(list.page(n).source));
        Status saved = saveTiff(std::string(path), pages);
        // The status message is stored whether saving succeeded or not.
        outcome.tiffWriteError = saved.message();
        return saved ? 1 : 0;
    } catch (const std::bad_alloc&) {
        outcome.tiffWriteError = "out of memory";
        return 0;
    }
}

const std::string& LastTiffWriteError() {
    return last().tiffWriteError;
}

int SetBM(std::string_view path, int index, int flip, int keepWidth) {
    LastOutcome& outcome = last();
    outcome.bitmapMessage = BitmapMessage::None;
    outcome.bitmapDetail.clear();
    PageList& list = processPageList();
    if (index == kPreviewIndex)
        return setPreviewFromFile(list, path, PageFileKind::Bitmap);
    list.setKeepWidth(keepWidth != 0);
    // Only appending keeps the page list whole: an index past the count would leave a hole, one
    // below it would overwrite a page.
    if ((index != list.pageCount() || index >= PageList::kMaxPages)) {
        // A wrong index and a full list both report TooManyPages; the detail gives the index and
        // the page count.
        outcome.bitmapMessage = BitmapMessage::TooManyPages;
        outcome.bitmapDetail = "page index " + std::to_string(index) + " with " +
                               std::to_string(list.pageCount()) + " pages";
        return 0;
    }
    BitmapReadResult read = readBitmapFile(std::string(path));
    if (!read.page) {
        outcome.bitmapMessage = read.message;
        outcome.bitmapDetail = read.detail;
        return 0;
    }
    PageImage& page = *read.page;
    // Swaps row y with row height-1-y over the first half. Height 5 swaps rows 0 and 4, then 1 and
    // 3, and leaves row 2 in place.
    if (flip == 0) {
        // The rows as the file stores them, bottom-up.
        for (int y = 0; y < page.height / 2; ++y)
            std::swap_ranges(page.row(y), page.row(y) + page.stride(),
                             page.row(page.height - 1 - y));
    }
    // 1 only when the list accepts the page.
    return list.appendPage(std::move(page)) ? 1 : 0;
}

BitmapMessage LastBitmapMessage() {
    return last().bitmapMessage;
}
const std::string& LastBitmapDetail() {
    return last().bitmapDetail;
}

}  // namespace pelmar::imaging
