#include "pelmar/console/document_type.h"

#include <string>

namespace pelmar::console {

DocumentType documentTypeOf(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (extension == ".pmx")
        return DocumentType::Pmx;
    if (extension == ".tif" || extension == ".tiff")
        return DocumentType::Tiff;
    if (extension == ".bmp")
        return DocumentType::Bitmap;
    if (extension == ".doc" || extension == ".rtf" || extension == ".xls" || extension == ".xlc" ||
        extension == ".txt")
        return DocumentType::Office;
    return DocumentType::Unknown;
}

}  // namespace pelmar::console
