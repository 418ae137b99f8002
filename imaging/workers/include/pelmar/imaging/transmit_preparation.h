// Turns one page of a document into the bytes the engine streams to the modem: header line,
// resolution, T.4 fax lines with the minimum line length, DLE shielding and DLE ETX.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/page_list.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging {

// The transmit file of the installation folder's work folder.
inline constexpr std::string_view kTransmitFileName = "~curtrm.bin";

// Loads a TIFF document's pages into a page list; the library's TIFF reader unless replaced.
using TiffDocumentLoader = std::function<bool(const std::filesystem::path& path, PageList& into)>;

struct TransmitPage {
    std::filesystem::path document;  // ".pmx" or ".tif", any case; never changed
    std::string headerText;          // Windows-1251
    bool header = true;
    int resolution = 7;  // 3 normal, 7 fine
    int pageIndex = 0;
    int minBytesPerLine = 0;
    std::string dateFormat = "dd.mm.yyyy";
    LocalDateTime moment;
    std::filesystem::path fontFile;  // empty: the default header font
};

struct PreparedPage {
    PageImage image;    // as coded (after header and resolution)
    std::string bytes;  // shielded, ending in DLE ETX
    int pagesInDocument = 0;
};

// Prepares the page without touching any document the caller holds: the document is read
// into a page list of its own.
Status prepareTransmitPage(const TransmitPage& request, PreparedPage& out,
                           const TiffDocumentLoader& tiffLoader = {});

// Writes the prepared bytes to the transmit file in `workFolder`, creating the folder owner-
// only when missing; the file is replaced whole, never written through a link.
Status writeTransmitFile(const std::filesystem::path& workFolder, const std::string& bytes);

// Halves the vertical resolution: row i = row 2i and row 2i + 1, black winning; an odd last
// row is dropped.
PageImage halveRows(const PageImage& page);

}  // namespace pelmar::imaging
