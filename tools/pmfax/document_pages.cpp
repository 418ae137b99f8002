/*
 * Reads a named document page by page, hands each page to the caller's sink and says why it could
 * not be read whole. `.pmx` files are read into memory and parsed here, and the read summary is
 * turned into a page-level reason. TIFF and BMP files go through the imaging readers. Every other
 * kind must match the type detected from the file and is rendered by the console's document
 * preparation. Every path fills the same `DocumentRead`: the pages handed over, the pages missing
 * where that is known, `ok`, and a reason in the installation's language.
 */
#include "document_pages.h"

#include <algorithm>

#include "messages.h"
#include "pelmar/console/prepare/document_rendering.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/page_list.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/file_lock.h"

namespace pmfax {
namespace {

namespace imaging = pelmar::imaging;

// Puts a multi-line reader message on one line, so it fits the one-line reason.
std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Adds the detail in parentheses only when there is one.
std::string withDetail(std::string text, const std::string& detail) {
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

// Reads a `.pmx` document into memory and counts each page that is not whole as missing.
DocumentRead readPmx(const std::filesystem::path& path, const DocumentPageSink& sink) {
    DocumentRead read;
    std::error_code code;
    uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        read.reason =
            say("cannot be read", "не читается") + " (" + systemReason(code.value()) + ")";
        return read;
    }
    // An oversized file is refused from its size alone, before it is read into memory.
    if (size > imaging::kMaxTiffFileBytes) {
        read.reason = say("is larger than any fax document", "больше любого факс-документа");
        return read;
    }
    std::string error;
    std::optional<std::string> bytes = pelmar::readWholeFile(path, &error);
    if (!bytes) {
        read.reason = say("cannot be read", "не читается") + " (" + error + ")";
        return read;
    }
    imaging::PmxReadSummary summary = imaging::readPmxPages(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), 0,
        [&](imaging::PageImage&& page) {
            // Every `.pmx` page is given the fine rows-per-inch value, and returning true keeps
            // the reader going.
            sink(std::move(page), static_cast<int>(imaging::kFineRowsPerInch));
            return true;
        });
    // The page count is recorded before the header check, so pages handed over before a bad header
    // are still counted.
    read.pagesRead = summary.pagesRead;
    if (!summary.headerValid) {
        read.reason =
            imaging::documentMessageText(imaging::DocumentMessage::WrongFileFormat, !english()) +
            say(" (not a .pmx fax document, or its header is damaged)",
                " (не факс-документ .pmx, или его заголовок повреждён)");
        return read;
    }
    const int announced = summary.pagesAnnounced;
    // A cut last page was handed to the sink but does not count as whole. For example, 5 announced
    // and 3 read with the last cut give whole = 2 and missing = 3, and the reason is "the data
    // ends inside page 3 of 5".
    const int whole = summary.pagesRead - (summary.lastPageCut ? 1 : 0);
    read.pagesMissing = announced - whole;
    // Success needs both a complete read and exactly the announced number of pages.
    if (summary.complete && summary.pagesRead == announced) {
        read.ok = true;
        return read;
    }
    // With 5 announced and 4 whole pages, the reason is "page 5 of 5 is missing"; with 2 whole
    // pages it is "pages 3–5 of 5 are missing".
    const std::string of = " " + say("of", "из") + " " + std::to_string(announced);
    if (summary.lastPageCut)
        read.reason = say("the data ends inside page ", "данные обрываются на странице ") +
                      std::to_string(summary.pagesRead) + of;
    else if (read.pagesMissing == 1)
        read.reason = say("page ", "страница ") + std::to_string(whole + 1) + of +
                      say(" is missing", " отсутствует");
    else
        read.reason = say("pages ", "страницы ") + std::to_string(whole + 1) + "–" +
                      std::to_string(announced) + of + say(" are missing", " отсутствуют");
    return read;
}

}  // namespace

// Chooses a reader by `kind`; each reader fills `pagesRead` as it hands pages to the sink.
DocumentRead readDocumentPages(const std::filesystem::path& path, DocumentKind kind,
                               const DocumentPageSink& sink) {
    if (kind == DocumentKind::Pmx)
        return readPmx(path, sink);
    DocumentRead read;
    if (kind == DocumentKind::Tiff) {
        // A TIFF file is read up to the page list's maximum page count, with each page's own rows
        // per inch.
        imaging::TiffReadResult result = imaging::readTiffFilePages(
            path, imaging::PageList::kMaxPages, [&](imaging::PageImage&& page, int rowsPerInch) {
                ++read.pagesRead;
                sink(std::move(page), rowsPerInch);
                return true;
            });
        read.ok = result.ok();
        if (!read.ok) {
            read.reason = withDetail(
                oneLine(imaging::tiffMessageText(result.message, !english(), result.pagesInFile)),
                result.detail);
            // Pages missing are those the file holds beyond the ones read, never fewer than 0.
            read.pagesMissing = std::max(0, result.pagesInFile - read.pagesRead);
        }
        return read;
    }
    if (kind == DocumentKind::Bitmap) {
        imaging::BitmapReadResult result = imaging::readBitmapFile(path);
        if (!result.page) {
            read.reason = withDetail(
                oneLine(imaging::bitmapMessageText(result.message, !english())), result.detail);
            return read;
        }
        read.ok = true;
        read.pagesRead = 1;
        // A bitmap is one page with rows per inch 0, since the reader gives none.
        sink(std::move(*result.page), 0);
        return read;
    }
    // Any other kind is rendered only when the file's checked type is that same kind; otherwise it
    // is reported as an unknown format without being rendered.
    if (kind == DocumentKind::Unknown || pelmar::console::checkedDocumentTypeOf(path) != kind) {
        read.reason = pelmar::console::prepareMessageText(
            pelmar::console::PrepareMessage::UnknownFileFormat, !english());
        return read;
    }
    pelmar::console::RenderOptions options;
    options.russian = !english();
    // Rendered pages go to the sink as they come, with the rows per inch the renderer gives.
    pelmar::console::RenderOutcome rendered = pelmar::console::renderDocumentPages(
        path, kind, options, {}, [&](imaging::PageImage&& page, int rowsPerInch) {
            ++read.pagesRead;
            sink(std::move(page), rowsPerInch);
            return true;
        });
    read.ok = rendered.ok();
    if (!read.ok) {
        read.reason = pelmar::console::prepareMessageText(rendered.message, !english());
        if (!rendered.reason.empty())
            read.reason += " (" + printable(rendered.reason) + ")";
    }
    return read;
}

}  // namespace pmfax
