/*
 * Reads only the first page of a PMX, TIFF or BMP file and returns it as a PageImage. The decoder
 * is chosen either from the file's extension or from a kind the caller passes in. Before reading,
 * readBounded rejects anything that is not a regular file and any file larger than the biggest
 * size the readers accept. A failed check, a failed decode or running out of memory all give
 * nullopt.
 */
#include "pelmar/imaging/first_page_reader.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <string>

#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

// Larger files than any of the readers accepts are not read into memory at all.
constexpr uintmax_t kMaxPageFileBytes = std::max(kMaxTiffFileBytes, kMaxBitmapFileBytes);

// Returns nullopt when the path is not a regular file, its size cannot be read, it is over the
// limit, or readWholeFile fails; the error text is discarded.
std::optional<std::string> readBounded(const std::filesystem::path& path) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code))
        return std::nullopt;
    const uintmax_t size = std::filesystem::file_size(path, code);
    if (code || size > kMaxPageFileBytes)
        return std::nullopt;
    std::string error;
    return readWholeFile(path, &error);
}

}  // namespace

// Only the text after the last dot of the file name counts, compared in lower case. So "Page.TIFF"
// is Tiff, while a name with no dot, or one ending in a dot, is Unknown.
PageFileKind pageFileKindOf(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return PageFileKind::Unknown;
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "pmx")
        return PageFileKind::Document;
    if (extension == "tif" || extension == "tiff")
        return PageFileKind::Tiff;
    if (extension == "bmp")
        return PageFileKind::Bitmap;
    return PageFileKind::Unknown;
}

std::optional<PageImage> readFirstPage(const std::filesystem::path& path) {
    return readFirstPage(path, pageFileKindOf(path));
}

// An explicit kind overrides the extension; the loader's preview path uses this to treat any file
// as a document.
std::optional<PageImage> readFirstPage(const std::filesystem::path& path, PageFileKind kind) {
    if (kind == PageFileKind::Unknown)
        return std::nullopt;
    try {
        std::optional<std::string> file = readBounded(path);
        if (!file)
            return std::nullopt;
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file->data()),
                                       file->size());
        switch (kind) {
            case PageFileKind::Document: {
                std::optional<PmxDocument> document = decodePmx(bytes, 1);
                if (!document || document->pages.empty())
                    return std::nullopt;
                return std::move(document->pages.front());
            }
            case PageFileKind::Tiff: {
                // Every page is decoded and the rest dropped: a fax has at most 30 pages and
                // decoding them is quick next to reading the file.
                TiffReadResult read = readTiff(bytes, kMaxTiffDirectories);
                // A failed read or a file with no pages gives nullopt; pages after the first are
                // discarded.
                if (!read.ok() || read.pages.empty())
                    return std::nullopt;
                return std::move(read.pages.front());
            }
            case PageFileKind::Bitmap:
                return readBitmap(bytes).page;
            case PageFileKind::Unknown:
                break;
        }
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

}  // namespace pelmar::imaging
