// Turning a PDF, PostScript, office, text or bitmap file into fax pages (1728 pixels wide, fine
// resolution), one page at a time: office and text files become PDF through LibreOffice, PDF and
// PostScript become pages through Ghostscript's fax device and our TIFF reader.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "pelmar/console/document_type.h"
#include "pelmar/console/prepare/office_archive_check.h"
#include "pelmar/console/prepare/preparation_result.h"
#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/tiff_reader.h"

namespace pelmar::console {

// A fax document holds at most this many pages; a longer file is refused, naming its count.
inline constexpr int kMaxPreparedPages = 30;
// Named limits for the outside converters; a converter still running then is killed.
inline constexpr std::chrono::milliseconds kGhostscriptTimeLimit{120'000};
inline constexpr std::chrono::milliseconds kOfficeTimeLimit{180'000};

struct RenderOptions {
    bool russian = false;  // language of the reasons
    std::chrono::milliseconds ghostscriptTimeLimit = kGhostscriptTimeLimit;
    std::chrono::milliseconds officeTimeLimit = kOfficeTimeLimit;
    // An office archive declaring more than this is refused before LibreOffice sees it.
    ArchiveLimits archiveLimits;
    // Rendered pages growing past this are stopped at once (a small file that expands to huge
    // or dense pages): the most our TIFF reader takes.
    uint64_t maxRenderedBytes = imaging::kMaxTiffFileBytes;
    // LibreOffice's private profile, reused from one conversion to the next and apart from the
    // user's own; empty for "$XDG_CACHE_HOME/pelmar/office-profile" (or ~/.cache/...).
    std::filesystem::path officeProfile;
    // The programs, by name (looked up in PATH) or path.
    std::string ghostscript = "gs";
    std::string office = "soffice";
};

// Each page, already at the fax width, with its rows per inch; false stops the rendering.
using RenderedPageSink = std::function<bool(imaging::PageImage&& page, int rowsPerInch)>;

struct RenderOutcome {
    PrepareMessage message = PrepareMessage::None;
    std::string reason;
    int pages = 0;  // handed to the sink
    bool ok() const { return message == PrepareMessage::None; }
};

// Renders a file of the given type (Pdf, PostScript, Office, Text or Bitmap); other types are
// UnknownFileFormat. Nothing is written outside a private temporary folder, removed at the end.
RenderOutcome renderDocumentPages(const std::filesystem::path& input, DocumentType type,
                                  const RenderOptions& options, const PrepareHooks& hooks,
                                  const RenderedPageSink& sink);

// The first step for an office or text file: LibreOffice makes "document.pdf" in `folder` (which
// also receives a link to the input and the converter's output).
RenderOutcome convertOfficeToPdf(const std::filesystem::path& input, DocumentType type,
                                 const std::filesystem::path& folder, const RenderOptions& options,
                                 const PrepareHooks& hooks);

// Whether bytes are valid UTF-8 (text files that are not are taken as Windows-1251).
bool isValidUtf8(std::string_view bytes);

}  // namespace pelmar::console
