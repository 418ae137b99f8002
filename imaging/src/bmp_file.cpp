/*
 * Reads monochrome bitmap files into page images and writes pages back as bitmaps. readBitmapFile
 * checks the size on disk, reads the whole file and passes its bytes to readBitmap. readBitmap
 * checks the headers against the file, copies the rows in top-to-bottom order, inverts the bits
 * when the palette puts white first, and whitens the padding bits of white-background pages.
 * encodeBitmap builds a fixed-prefix file with an information header, a black-then-white palette
 * and bottom-up rows; saveBitmap hands that to replaceFileContent with mode 0644.
 */
#include "pelmar/imaging/bmp_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "pelmar/imaging/tiff_directory.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

constexpr size_t kFileHeaderSize = 14;
// The core header keeps width and height as 16-bit fields, so its fields sit at different offsets
// from the information header's.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kLargestHeaderSize = 124;  // the fifth version of the information header

using tiff::u16At;
using tiff::u32At;

// Little-endian stores into a string already sized to hold them; the callers size it first.
void put16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}
void put32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The page stays default-constructed, so a refused result carries only the message and the detail.
BitmapReadResult refuse(BitmapMessage message, std::string detail) {
    BitmapReadResult result;
    result.message = message;
    result.detail = std::move(detail);
    return result;
}

// Bit value 1 of the file is white unless the palette says otherwise: entry 0 brighter than
// entry 1 (a white-first palette), or entry 0 holding the number 1 as some scanners write it.
bool paletteInverted(std::span<const uint8_t> file, size_t paletteAt, size_t entrySize,
                     size_t paletteEnd) {
    // Both entries must end before paletteEnd (the pixel data's offset); otherwise the bits are
    // taken as they stand.
    if (paletteAt + 2 * entrySize > paletteEnd)
        return false;  // no palette: black first, as the writer makes it
    auto brightness = [&](size_t at) { return file[at] + file[at + 1] + file[at + 2]; };
    // For 4-byte entries, bytes 1, 0, 0, 0 read as the number 1.
    if (entrySize == 4 && u32At(file, paletteAt) == 1)
        return true;
    // Brightness is the sum of the three colour bytes: a white-first palette gives 765 against 0,
    // so the bits are inverted.
    return brightness(paletteAt) > brightness(paletteAt + entrySize);
}

}  // namespace

// None, and any value not listed, gives an empty text.
std::string bitmapMessageText(BitmapMessage message, bool russian) {
    switch (message) {
        case BitmapMessage::NotBitmap:
            return russian ? "Указанный файл не является монохромным изображением BMP"
                           : "This file is not a monochrome bitmap";
        case BitmapMessage::ColorImage:
            return russian ? "Цветные изображения не поддерживаются Pelmar"
                           : "Pelmar does not support color images";
        case BitmapMessage::Compressed:
            return russian ? "Сжатые изображения BMP не поддерживаются Pelmar"
                           : "Compressed bitmaps are not supported by Pelmar";
        case BitmapMessage::TooLarge:
            return russian ? "Слишком большое изображение" : "The image is too large";
        case BitmapMessage::Damaged:
            return russian ? "Файл BMP повреждён" : "The bitmap file is damaged";
        case BitmapMessage::TooManyPages:
            return russian ? "Слишком много страниц в документе.\nДолжно быть не боьше 30"
                           : "Too many pages in document.\nMust be less or equal 30";
        case BitmapMessage::CannotRead:
            return russian ? "Не удалось прочитать файл" : "The file cannot be read";
        case BitmapMessage::None:
            break;
    }
    return {};
}

BitmapReadResult readBitmap(std::span<const uint8_t> file) {
    if (file.size() < kFileHeaderSize + kCoreHeaderSize || file[0] != 'B' || file[1] != 'M')
        return refuse(BitmapMessage::NotBitmap, "no bitmap file header");
    const uint32_t dataOffset = u32At(file, 10);
    const uint32_t headerSize = u32At(file, 14);
    const bool core = headerSize == kCoreHeaderSize;
    // Only 12 bytes or 40 to 124 bytes are accepted as a header size.
    if (!core && (headerSize < kInfoHeaderSize || headerSize > kLargestHeaderSize))
        return refuse(BitmapMessage::NotBitmap,
                      "an information header of " + std::to_string(headerSize) + " bytes");
    if (kFileHeaderSize + headerSize > file.size())
        return refuse(BitmapMessage::Damaged, "the header lies past the end of the file");

    int64_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression = 0;
    if (core) {
        width = u16At(file, 18);
        // The core height is signed 16-bit, so a negative value still marks top-down rows.
        height = static_cast<int16_t>(u16At(file, 20));
        planes = u16At(file, 22);
        bitCount = u16At(file, 24);
    } else {
        width = static_cast<int32_t>(u32At(file, 18));
        height = static_cast<int32_t>(u32At(file, 22));
        planes = u16At(file, 26);
        bitCount = u16At(file, 28);
        compression = u32At(file, 30);
    }
    // Zero bits per pixel is not a bitmap at all; more than one is a colour image.
    if (bitCount != 1)
        return refuse(bitCount > 1 ? BitmapMessage::ColorImage : BitmapMessage::NotBitmap,
                      std::to_string(bitCount) + " bits per pixel");
    if (planes != 1)
        return refuse(BitmapMessage::NotBitmap, std::to_string(planes) + " planes");
    if (compression != 0)
        return refuse(BitmapMessage::Compressed, "compression " + std::to_string(compression));
    // A negative height marks rows stored top-down.
    const bool topDown = height < 0;
    // Height is 64-bit, so negating the most negative 32-bit height cannot overflow.
    height = topDown ? -height : height;
    if (width < 1 || height < 1)
        return refuse(BitmapMessage::Damaged, "an image of " + std::to_string(width) + " × " +
                                                  std::to_string(height) + " pixels");
    if (width > kMaxBitmapSide || height > kMaxBitmapSide)
        return refuse(BitmapMessage::TooLarge, "an image of " + std::to_string(width) + " × " +
                                                   std::to_string(height) + " pixels");
    // Rows in the file are taken to be strideFor(width) bytes apart, so the range check and the
    // row copies below use one stride.
    const size_t stride = PageImage::strideFor(static_cast<int>(width));
    // The 64-bit product cannot overflow for sides up to kMaxBitmapSide, and the sum on the next
    // line is done in 64 bits too.
    const uint64_t pixelBytes = uint64_t{stride} * static_cast<uint64_t>(height);
    // The data must start behind the headers; the bytes between them hold the palette.
    if (dataOffset < kFileHeaderSize + headerSize || dataOffset + pixelBytes > file.size())
        return refuse(BitmapMessage::Damaged, "the pixel data lies outside the file");

    try {
        PageImage page = PageImage::filled(static_cast<int>(width), static_cast<int>(height));
        for (int64_t r = 0; r < height; ++r) {
            // Bottom-up files store the last row first: r = 0 goes to row height − 1.
            const int64_t y = topDown ? r : height - 1 - r;
            std::memcpy(page.row(static_cast<int>(y)), file.data() + dataOffset + r * stride,
                        stride);
        }
        const size_t paletteAt = kFileHeaderSize + headerSize;
        // Core palettes use 3-byte entries, the others 4-byte entries.
        if (paletteInverted(file, paletteAt, core ? 3 : 4, dataOffset))
            for (uint8_t& byte : page.bytes)
                byte = static_cast<uint8_t>(~byte);
        if (backgroundByte(page) == 0xFF) {
            // The bits beyond the width are not part of the image: make them white.
            const size_t lastByte = static_cast<size_t>(width - 1) / 8;
            const uint8_t tail = static_cast<uint8_t>(0xFF >> (((width - 1) & 7) + 1));
            for (int y = 0; y < page.height; ++y) {
                page.row(y)[lastByte] |= tail;
                std::fill(page.row(y) + lastByte + 1, page.row(y) + stride, 0xFF);
            }
        }
        BitmapReadResult result;
        result.page = std::move(page);
        return result;
    } catch (const std::bad_alloc&) {
        return refuse(BitmapMessage::CannotRead, "out of memory");
    }
}

BitmapReadResult readBitmapFile(const std::filesystem::path& path) {
    std::error_code code;
    // The error-code form reports a missing or unreadable file through `code` instead of throwing.
    const uintmax_t size = std::filesystem::file_size(path, code);
    if (code)
        return refuse(BitmapMessage::CannotRead, code.message());
    // Oversized files are refused before any of their bytes are read into memory.
    if (size > kMaxBitmapFileBytes)
        return refuse(BitmapMessage::TooLarge, "a file of " + std::to_string(size) + " bytes");
    std::string error;
    std::optional<std::string> bytes = readWholeFile(path, &error);
    if (!bytes)
        return refuse(BitmapMessage::CannotRead, error);
    return readBitmap(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

std::string encodeBitmap(const PageImage& page) {
    const size_t stride = page.stride();
    const size_t pixelBytes = stride * static_cast<size_t>(page.height);
    // Zero-filled, so the fields not set below (compression, resolutions, colour counts, palette
    // entry 0) stay 0.
    std::string out(kBitmapPrefixSize + pixelBytes, '\0');
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(out.size()));
    put32(out, 10, kBitmapPrefixSize);
    put32(out, 14, kInfoHeaderSize);
    put32(out, 18, static_cast<uint32_t>(page.width));
    // A positive height declares bottom-up rows, which is why the loop below stores row y at
    // height − 1 − y.
    put32(out, 22, static_cast<uint32_t>(page.height));
    put16(out, 26, 1);  // planes
    put16(out, 28, 1);  // bits per pixel
    // Palette: black (0, 0, 0, 0), then white (255, 255, 255, 0).
    out[58] = out[59] = out[60] = static_cast<char>(0xFF);
    for (int y = 0; y < page.height; ++y)
        std::memcpy(out.data() + kBitmapPrefixSize + (page.height - 1 - y) * stride, page.row(y),
                    stride);
    return out;
}

Status saveBitmap(const std::filesystem::path& path, const PageImage& page) {
    // An empty page is refused before any file is touched.
    if (page.empty())
        return Status::failure("the page is empty");
    try {
        // The encoded string is built before replaceFileContent runs, so running out of memory
        // there is caught below.
        return replaceFileContent(path, encodeBitmap(page), 0644);
    } catch (const std::bad_alloc&) {
        return Status::failure("out of memory");
    }
}

}  // namespace pelmar::imaging
