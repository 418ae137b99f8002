// Writes seed inputs for the fuzz targets into the folder named on the command line.
#include <fstream>
#include <random>
#include <string>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/t4_encoder.h"

namespace {

using namespace pelmar::imaging;

// Each row starts white and gets black runs of 1 to 9 pixels, each starting 1 to 40 pixels after
// the previous start; the min clips a run at the right edge. Seeding mt19937 makes the same seed
// give the same page on every run.
PageImage samplePage(int width, int height, unsigned seed) {
    PageImage page = PageImage::filled(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 1 + static_cast<int>(random() % 40))
            paintBlackRun(page.row(y), x, std::min(width - x, 1 + static_cast<int>(random() % 9)));
    return page;
}

void write(const std::string& path, const std::string& prefix, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << prefix;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string folder = argv[1];
    std::vector<PageImage> pages = {samplePage(kFaxWidth, 6, 1), samplePage(kFaxWidth, 3, 2)};
    std::string error;
    // A minLineWords of 0 is passed; if encoding fails, no seed files are written at all.
    auto document = encodePmx(pages, 0, &error);
    if (!document)
        return 1;
    std::ofstream(folder + "/pmx_reader.seed", std::ios::binary) << *document;

    t4::CodedStream lines;
    t4::encodeRows(pages[0], t4::Framing::FaxLines, 0, lines);
    // One byte, 0x08, is written before the coded rows.
    write(folder + "/fax_lines.seed", std::string(1, '\x08'), lines.bytes);

    t4::CodedStream rows;
    PageImage narrow = samplePage(100, 5, 3);
    t4::encodeRows(narrow, t4::Framing::TiffRows, 0, rows);
    // The four prefix bytes are 100 and 5 as little-endian 16-bit values, the width and height of
    // narrow.
    write(folder + "/tiff_rows.seed", std::string("\x64\x00\x05\x00", 4), rows.bytes);
    return 0;
}
