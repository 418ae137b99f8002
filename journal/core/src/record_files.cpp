/*
 * Classifies journal documents by file extension and checks the files a record points to: whether
 * they can be opened, where their companion text lies, and whether they may be deleted together
 * with the record. Deletion is allowed only for regular files whose resolved folder lies under the
 * data folder's InBox or OutBox.
 */
#include "pelmar/journal/record_files.h"

#include <string>
#include <system_error>

#include "pelmar/platform/data_paths.h"

namespace pelmar::journal {

namespace fs = std::filesystem;

namespace {

// Only A to Z are folded, so non-ASCII bytes pass unchanged.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Whole path components are compared, so /d/InBox contains /d/InBox/a but not /d/InBoxOld; an
// equal path counts as inside.
bool liesInside(const fs::path& folder, const fs::path& inner) {
    auto f = folder.begin();
    auto i = inner.begin();
    for (; f != folder.end(); ++f, ++i)
        if (i == inner.end() || *f != *i)
            return false;
    return true;
}

}  // namespace

DocumentType documentTypeOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.rfind('.');
    // A name with no dot, or with only a leading dot such as ".wav", has no extension here.
    if (dot == std::string_view::npos || dot == 0)
        return DocumentType::Other;
    std::string extension = lowerAscii(name.substr(dot + 1));
    if (extension == "pmx")
        return DocumentType::FaxDocument;
    if (extension == "tif" || extension == "tiff")
        return DocumentType::TiffImage;
    if (extension == "wav")
        return DocumentType::Sound;
    if (extension == "bmp")
        return DocumentType::Bitmap;
    return DocumentType::Other;
}

bool isFaxDocument(DocumentType type) {
    return type == DocumentType::FaxDocument || type == DocumentType::TiffImage;
}

fs::path companionPath(const fs::path& document) {
    std::string text = document.string();
    // The last three characters of the whole path become "txt", so "in/0001.pmx" gives
    // "in/0001.txt". A file name under three characters, such as "ab", gets ".txt" appended
    // instead.
    if (document.filename().string().size() >= 3)
        text.replace(text.size() - 3, 3, "txt");
    else
        text += ".txt";
    return text;
}

bool mayDeleteWithRecord(const fs::path& file, const fs::path& dataFolder) {
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link is refused rather than its target
    // being deleted.
    if (fs::symlink_status(file, error).type() != fs::file_type::regular)
        return false;
    // The canonical form resolves links and ".." in the folder, so the containment test sees the
    // real location.
    fs::path folder = fs::canonical(fs::absolute(file, error).parent_path(), error);
    if (error)
        return false;
    for (std::string_view box : {names::kInBox, names::kOutBox}) {
        std::error_code boxError;
        // A box folder that cannot be resolved, for instance because it does not exist, is
        // skipped.
        fs::path real = fs::canonical(dataFolder / box, boxError);
        if (!boxError && liesInside(real, folder))
            return true;
    }
    return false;
}

bool isOpenableFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

}  // namespace pelmar::journal
