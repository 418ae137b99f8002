/*
 * Turns one page of a fax document into the bytes sent on the line. prepareTransmitPage picks the
 * loader from the extension (PMX, or TIFF through an optional custom loader) and checks the page
 * index. It then scales the page to fax width, optionally adds the header line, and halves rows
 * for normal resolution. Finally it T.4-encodes the page and shields DLE bytes. writeTransmitFile
 * stores the result under a fixed name in the work folder, creating the folder owner-only if
 * needed.
 */
#include "pelmar/imaging/transmit_preparation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "pelmar/imaging/page_header_line.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/receive_worker.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/dle_reader.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {

namespace {

// The extension in lower case, from a copy: the path itself keeps its case.
std::string lowerExtension(const std::filesystem::path& path) {
    // extension() includes the leading dot, which is removed: "Page.TIF" gives "tif".
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Reads at most PageList::kMaxPages pages. It fails if any page cannot be appended or if no page
// ends up in the list.
bool loadTiff(const std::filesystem::path& path, PageList& into) {
    TiffReadResult read = readTiffFile(path, PageList::kMaxPages);
    if (!read.ok())
        return false;
    for (PageImage& page : read.pages)
        if (!into.appendPage(std::move(page)))
            return false;
    return into.pageCount() > 0;
}

}  // namespace

// Each output row is the bytewise AND of two source rows, so a bit stays set only where both rows
// have it set. With an odd height, the last row is dropped, and a one-row page becomes empty.
PageImage halveRows(const PageImage& page) {
    PageImage half = PageImage::filled(page.width, page.height / 2);
    for (int y = 0; y < half.height; ++y) {
        const uint8_t* a = page.row(2 * y);
        const uint8_t* b = page.row(2 * y + 1);
        uint8_t* out = half.row(y);
        for (size_t i = 0; i < page.stride(); ++i)
            out[i] = a[i] & b[i];
    }
    return half;
}

Status prepareTransmitPage(const TransmitPage& request, PreparedPage& out,
                           const TiffDocumentLoader& tiffLoader) {
    PageList document;
    std::string extension = lowerExtension(request.document);
    if (extension == "pmx") {
        DocumentMessage message = DocumentMessage::None;
        // loadDocument returns 0 on failure; the message it fills is not used here.
        if (document.loadDocument(request.document, 0, &message) == 0)
            return Status::failure("the document could not be read: " + request.document.string());
    } else if (extension == "tif" || extension == "tiff") {
        // A loader given in the config takes the place of the built-in TIFF reader.
        if (!(tiffLoader ? tiffLoader(request.document, document)
                         : loadTiff(request.document, document)))
            return Status::failure("the TIFF document could not be read: " +
                                   request.document.string());
    } else {
        return Status::failure("not a fax document: " + request.document.string());
    }
    // pageIndex is zero-based; the message names the page one-based.
    if (request.pageIndex < 0 || request.pageIndex >= document.pageCount())
        return Status::failure("the document has no page " + std::to_string(request.pageIndex + 1));

    // The page as it was loaded, turned as the user left it.
    PageImage page = document.page(request.pageIndex).source.image;
    if (page.empty())
        return Status::failure("the page is empty");
    // Pages already kFaxWidth wide are kept as loaded.
    if (page.width != kFaxWidth)
        page = scaleToFaxWidth(page);

    if (request.header) {
        // The page column shows the one-based page number out of the document's page count.
        HeaderLine line{request.headerText, headerDateText(request.moment, request.dateFormat),
                        headerPageText(request.pageIndex + 1, document.pageCount())};
        PageImage withHeader;
        // The request's font file is used when given; otherwise the overload without a font path
        // is called.
        Status drawn = request.fontFile.empty()
                           ? addHeaderLine(page, line, withHeader)
                           : addHeaderLine(page, line, withHeader, request.fontFile);
        if (!drawn)
            return drawn;
        page = std::move(withHeader);
    }
    // The header is added before halving, so at normal resolution it is halved along with the
    // page.
    if (request.resolution == kNormalResolution)
        page = halveRows(page);
    // Halving a one-row page leaves no rows.
    if (page.empty())
        return Status::failure("the page is empty");

    t4::CodedStream coded;
    // The encoder gets half the requested minimum bytes per line, never below zero: 10 gives 5,
    // and -4 gives 0.
    t4::encodeRows(page, t4::Framing::FaxLines, std::max(0, request.minBytesPerLine / 2), coded);
    // With true, the shielded stream ends in DLE ETX, the form the receive tests build in onLine
    // before adding a result line.
    out.bytes = shieldDle(
        std::string_view(reinterpret_cast<const char*>(coded.bytes.data()), coded.bytes.size()),
        true);
    out.image = std::move(page);
    out.pagesInDocument = document.pageCount();
    return Status::success();
}

Status writeTransmitFile(const std::filesystem::path& workFolder, const std::string& bytes) {
    std::error_code error;
    // The error_code form of exists does not throw. mkdir losing a race to another creator counts
    // as success through EEXIST.
    if (!std::filesystem::exists(workFolder, error)) {
        if (::mkdir(workFolder.c_str(), 0700) != 0 && errno != EEXIST)
            return Status::failure(errnoMessage("cannot create " + workFolder.string(), errno));
    }
    // Written owner-only under the fixed transmit name.
    return replaceFileContent(workFolder / std::string(kTransmitFileName), bytes, 0600);
}

}  // namespace pelmar::imaging
