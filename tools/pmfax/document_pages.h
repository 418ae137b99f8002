// Reading a document the user names one page at a time, with the reader's own reason when it
// cannot be read whole: the check before sending and the source of converting. ".pmx", TIFF
// and ".bmp" are read here; PDF, PostScript, office and text files are rendered into fax pages
// by the console library's document preparation.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "pelmar/console/document_type.h"
#include "pelmar/imaging/page_image.h"

namespace pmfax {

using DocumentKind = pelmar::console::DocumentType;

struct DocumentRead {
    bool ok = false;     // every page the file announces was read
    std::string reason;  // why not, in the installation's language
    int pagesRead = 0;   // handed to the sink
    int pagesMissing = 0;
};

// Each page with its rows per inch (0 when the file does not say).
using DocumentPageSink = std::function<void(pelmar::imaging::PageImage&& page, int rowsPerInch)>;

DocumentRead readDocumentPages(const std::filesystem::path& path, DocumentKind kind,
                               const DocumentPageSink& sink);

}  // namespace pmfax
