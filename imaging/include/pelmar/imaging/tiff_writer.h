// Writes pages as a TIFF file that other fax programs open: little-endian, one directory of
// nine entries per page back to back from offset 8, then each page as one strip of T.4
// one-dimensional rows (compression 2, first bit of a byte in its most significant position).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "pelmar/imaging/page_image.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging {

inline constexpr size_t kTiffHeaderSize = 8;
inline constexpr size_t kTiffDirectorySize = 114;

// The file's bytes. Pages wider than a TIFF reader here takes (2560) are scaled to the fax
// width first. Fails (with the reason) for an empty page list or an empty page.
std::optional<std::string> encodeTiff(std::span<const PageImage> pages, std::string* error);

// Writes the file through a temporary file in the same folder.
Status saveTiff(const std::filesystem::path& path, std::span<const PageImage> pages);

}  // namespace pelmar::imaging
