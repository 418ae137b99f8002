// Writes seed files for the TIFF and bitmap fuzz targets: TIFFs in each compression the reader
// takes (written by our writer, then re-wrapped uncompressed and PackBits by hand) and bitmaps.
#include <cstdio>
#include <string>
#include <vector>

#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/tiff_writer.h"

namespace {

using namespace pelmar::imaging;

// Row y gets one black run starting at (y × 7) mod width, 1 + y mod 13 pixels long, clipped at the
// right edge; for width 40 and row 6 it starts at 2 and is 7 long.
PageImage smallPage(int width, int height) {
    PageImage page = PageImage::filled(width, height);
    for (int y = 0; y < height; ++y)
        paintBlackRun(page.row(y), (y * 7) % width, std::min(width - (y * 7) % width, 1 + y % 13));
    return page;
}

// Writes little-endian into bytes that already exist, so the caller must have sized the string.
void put16(std::string& f, size_t at, uint16_t v) {
    f[at] = static_cast<char>(v);
    f[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + i] = static_cast<char>(v >> (8 * i));
}

// One page with byte rows: compression 1 as they stand, 32773 as literals of one row.
std::string byteRowsTiff(const PageImage& page, uint16_t compression) {
    // The bytes a row needs, not the 32-bit-padded stride: 40 pixels give 5 bytes, while row()
    // strides 8.
    const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
    std::string data;
    for (int y = 0; y < page.height; ++y) {
        // A PackBits header byte n copies the next n + 1 bytes, so rowBytes − 1 makes each row
        // exactly one literal run.
        if (compression == 32773)
            data += static_cast<char>(rowBytes - 1);
        data.append(reinterpret_cast<const char*>(page.row(y)), rowBytes);
    }
    // Nine entries, each a tag with its type (3 short, 4 long), in ascending tag order; values[]
    // lines up with them.
    const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3},
                                {273, 4}, {277, 3}, {278, 4}, {279, 4}};
    // The strip offset of 122 is the 8-byte header, the 2-byte entry count, nine 12-byte entries
    // and the 4-byte next-directory offset, so the pixel data follows at once.
    const uint32_t values[] = {static_cast<uint32_t>(page.width),
                               static_cast<uint32_t>(page.height),
                               1,
                               compression,
                               1,
                               8 + 2 + 9 * 12 + 4,
                               1,
                               static_cast<uint32_t>(page.height),
                               static_cast<uint32_t>(data.size())};
    // The last four zero bytes stay as the next-directory offset, ending the chain after one page.
    std::string file(8 + 2 + 9 * 12 + 4, '\0');
    // "II" marks little-endian, then 42 and the first directory's offset 8.
    file[0] = file[1] = 'I';
    put16(file, 2, 42);
    put32(file, 4, 8);
    put16(file, 8, 9);
    for (int e = 0; e < 9; ++e) {
        put16(file, 10 + 12 * e, tags[e][0]);
        put16(file, 12 + 12 * e, tags[e][1]);
        // Count 1 keeps each value inside its entry; put32 writes the low bytes first, so a short
        // lands in the first two bytes.
        put32(file, 14 + 12 * e, 1);
        put32(file, 18 + 12 * e, values[e]);
    }
    return file + data;
}

// A file that cannot be opened is skipped without any report.
void save(const std::string& folder, const char* name, const std::string& bytes) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tiff_seeds TIFF-FOLDER BITMAP-FOLDER\n");
        return 2;
    }
    std::string error;
    std::vector<PageImage> pages = {smallPage(64, 20), smallPage(100, 9)};
    // coded.tif is written only when encodeTiff succeeds; the error text is not shown.
    if (auto coded = encodeTiff(pages, &error))
        save(argv[1], "coded.tif", *coded);
    save(argv[1], "none.tif", byteRowsTiff(smallPage(40, 12), 1));
    save(argv[1], "packbits.tif", byteRowsTiff(smallPage(40, 12), 32773));
    save(argv[2], "page.bmp", encodeBitmap(smallPage(61, 17)));
    save(argv[2], "wide.bmp", encodeBitmap(smallPage(300, 3)));
    return 0;
}
