// Monochrome Windows bitmap files: how scanned pages and drawings arrive and how single pages
// are exported. The writer produces the fixed 62-byte prefix (file header, 40-byte information
// header, palette black then white); the reader takes any information header from 40 to 124
// bytes (and the 12-byte core header), bottom-up or top-down rows and either palette order,
// and checks every size against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "pelmar/imaging/page_image.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging {

inline constexpr size_t kBitmapPrefixSize = 62;
// A4 at 600 dots per inch fits with room to spare; nothing a fax needs is larger.
inline constexpr int kMaxBitmapSide = 16384;
inline constexpr uint64_t kMaxBitmapFileBytes = 64ull << 20;

enum class BitmapMessage {
    None,
    NotBitmap,     // no bitmap header, or one we do not know
    ColorImage,    // more than one bit per pixel
    Compressed,    // a compressed bitmap
    TooLarge,      // beyond kMaxBitmapSide or the file size limit
    Damaged,       // the pixel data lies past the end of the file
    TooManyPages,  // no room in the document
    CannotRead,
};

std::string bitmapMessageText(BitmapMessage message, bool russian);

struct BitmapReadResult {
    std::optional<PageImage> page;  // rows top to bottom, 1 = white
    BitmapMessage message = BitmapMessage::None;
    std::string detail;
};

// The page of a bitmap file held in memory. Bits beyond the width are made white when the
// page's background is white (a negative scan keeps its black edge).
BitmapReadResult readBitmap(std::span<const uint8_t> file);
BitmapReadResult readBitmapFile(const std::filesystem::path& path);

// The file's bytes: the 62-byte prefix and the rows bottom-up, each padded to 32 bits.
std::string encodeBitmap(const PageImage& page);
Status saveBitmap(const std::filesystem::path& path, const PageImage& page);

}  // namespace pelmar::imaging
