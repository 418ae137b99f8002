// Big-endian ("MM") TIFF files turned into the little-endian form the reader walks: header,
// directory entries, their values and the chain of next-directory offsets are rewritten; the
// page data (bilevel rows) has no byte order and is kept as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pelmar::imaging {

// A little-endian copy of a big-endian TIFF file, or nothing (with the reason) when its header,
// a directory or a value lies outside the file. Directories are followed as the reader does:
// at most kMaxTiffDirectories, each once.
std::optional<std::string> littleEndianTiff(std::span<const uint8_t> file, std::string* error);

}  // namespace pelmar::imaging
