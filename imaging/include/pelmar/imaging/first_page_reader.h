// The first page of a fax document, TIFF or bitmap file as a private image, for previews.
// Reentrant: it touches no process-wide state (not the page list, its current path, its
// keep-width flag or the coding settings), so any number of threads may call it at once.
#pragma once

#include <filesystem>
#include <optional>

#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging {

enum class PageFileKind { Unknown, Document, Tiff, Bitmap };

// By the lower-cased text after the last "." of the name: "pmx", "tif" or "tiff", "bmp".
PageFileKind pageFileKindOf(const std::filesystem::path& path);

// Nothing for a missing, unreadable, corrupt or oversized file, or one of another kind.
std::optional<PageImage> readFirstPage(const std::filesystem::path& path);
std::optional<PageImage> readFirstPage(const std::filesystem::path& path, PageFileKind kind);

}  // namespace pelmar::imaging
