// What the console does with a file it is asked to open, by the file's extension (any case),
// and whether the file's first bytes agree with that extension.
#pragma once

#include <filesystem>
#include <string_view>

namespace pelmar::console {

enum class DocumentType {
    Pmx,         // ".pmx": loaded as it is
    Tiff,        // ".tif", ".tiff": loaded as it is
    Bitmap,      // ".bmp": converted into a fax document, then loaded
    Pdf,         // ".pdf": rendered into a fax document
    PostScript,  // ".ps": rendered into a fax document
    Office,      // ".doc", ".docx", ".rtf", ".odt", ".xls", ".xlsx", ".xlc", ".ods"
    Text,        // ".txt": laid out by the office converter, UTF-8 or Windows-1251
    Unknown      // anything else: refused with "UNKNOWN FILE FORMAT"
};

DocumentType documentTypeOf(const std::filesystem::path& path);

// Whether the file's first bytes are what its extension promises ("PLMR", a TIFF byte order
// mark, "BM", "%PDF-", "%!", an OLE2 or zip container, "{\rtf", text without NUL bytes).
bool contentMatchesType(std::string_view head, DocumentType type);

// The type by extension when the content agrees, else Unknown: a renamed file is refused rather
// than handed to the wrong reader or converter. Reads at most the first 4 KiB.
DocumentType checkedDocumentTypeOf(const std::filesystem::path& path);

// Whether a file named to be opened (by "Launch", the command line or the open dialog) can be
// read as a document at all, checked before the current document is let go.
enum class DocumentFileProblem {
    None,
    Missing,    // nothing there
    NotAFile,   // a folder, a device, a pipe or a socket
    Unreadable  // there, but it cannot be opened for reading
};
DocumentFileProblem documentFileProblem(const std::filesystem::path& path);

}  // namespace pelmar::console
