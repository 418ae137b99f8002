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

}  // namespace pelmar::console
