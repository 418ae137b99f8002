// What the console does with a file it is asked to open, by the file's extension (any case).
#pragma once

#include <filesystem>

namespace pelmar::console {

enum class DocumentType {
    Pmx,     // ".pmx": loaded as it is
    Tiff,    // ".tif", ".tiff": loaded as it is
    Bitmap,  // ".bmp": converted into a fax document, then loaded
    Office,  // ".doc", ".rtf", ".xls", ".xlc", ".txt": printed into a fax document
    Unknown  // anything else: refused with "UNKNOWN FILE FORMAT"
};

DocumentType documentTypeOf(const std::filesystem::path& path);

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
