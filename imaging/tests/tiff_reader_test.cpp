// The TIFF reader on hand-made files: the forms it reads, the files it refuses with which
// message, and hostile files (loops, offsets past the end, huge claims) that must neither crash
// nor load garbage.
#include "pelmar/imaging/tiff_reader.h"

#include <gtest/gtest.h>

#include "page_fixtures.h"
#include "pelmar/imaging/bit_order.h"
#include "pelmar/imaging/packbits.h"
#include "pelmar/imaging/t4_encoder.h"
#include "tiff_test_support.h"

namespace pelmar::imaging {
namespace {

using tifftest::TiffBuilder;

// TIFF field type codes: 3 is SHORT (16 bits) and 4 is LONG (32 bits).
constexpr uint16_t kShort = 3, kLong = 4;
// Directories are written below this offset and page data starts at it. fileWith resizes to this
// size, so a directory must end before it or it is cut off.
constexpr size_t kDataAt = 4096;

// A view over the string's own bytes, valid only while the string lives.
std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Builds the nine fields of a single-strip page: width 256, height 257, bits per sample 258,
// compression 259, photometric 262, strip offset 273, samples per pixel 277, rows per strip 278
// and strip byte count 279. The single strip holds every row at kDataAt. Photometric 0 is
// white-is-zero.
TiffBuilder pageDirectory(uint32_t width, uint32_t height, uint32_t compression, uint32_t bytes,
                          uint32_t photometric = 0) {
    TiffBuilder dir;
    dir.add(256, kLong, {width});
    dir.add(257, kLong, {height});
    dir.add(258, kShort, {1});
    dir.add(259, kShort, {compression});
    dir.add(262, kShort, {photometric});
    dir.add(273, kLong, {static_cast<uint32_t>(kDataAt)});
    dir.add(277, kShort, {1});
    dir.add(278, kLong, {height});
    dir.add(279, kLong, {bytes});
    return dir;
}

// A one-page file with the directory at 8 and the data at kDataAt.
std::string fileWith(const TiffBuilder& dir, const std::string& data, uint32_t next = 0) {
    // writeDirectory returns where the next-directory offset goes. `next` is stored there, and 0
    // ends the chain.
    std::string file = TiffBuilder::header();
    TiffBuilder::put32(file, dir.writeDirectory(file, 8), next);
    file.resize(kDataAt);
    return file + data;
}

// Compression 1, with rows in white-is-zero order: 1 bits are black.
std::string uncompressedFile(const PageImage& page) {
    std::string rows = tifftest::whiteIsZeroRows(page);
    return fileWith(pageDirectory(page.width, page.height, 1, rows.size()), rows);
}

// T.4 data of a page, first bit of each byte in the most significant position (fill order 1).
std::string codedRows(const PageImage& page, t4::Framing framing, bool msbFirst = true) {
    // Only the bytes the encoder actually touched are kept, rounded up to whole bytes. For
    // example, 13 bits give 13 / 8 = 1 plus 1 for the remainder, so 2 bytes.
    t4::CodedStream stream;
    t4::encodeRows(page, framing, 0, stream);
    std::string data(stream.bytes.begin(), stream.bytes.begin() + stream.bitPosition / 8 +
                                               (stream.bitPosition % 8 ? 1 : 0));
    // Each byte's bits are reversed to give fill order 1. Passing false keeps the encoder's order
    // for the fill order 2 case.
    if (msbFirst)
        for (char& c : data)
            c = static_cast<char>(reversedBits(static_cast<uint8_t>(c)));
    return data;
}

// The default limit of 30 pages is the limit the rest of the system uses.
TiffReadResult read(const std::string& file, int maxPages = 30) {
    return readTiff(bytesOf(file), maxPages);
}

// Six encodings of one 1000×40 page must all decode to the same pixels. This covers compressions
// 1, 32773 (PackBits), 2 and 3, plus compression 3 with fill order 2 and with fill bits.
TEST(TiffReader, ReadsEachCompressionToTheSamePage) {
    PageImage page = fixtures::randomPage(1000, 40, 3, 9);
    std::string packed;  // PackBits as literals of whole rows
    std::string rows = tifftest::whiteIsZeroRows(page);
    // 1000 pixels are 125 bytes per row, with no padding.
    const size_t rowBytes = 125;
    for (size_t at = 0; at < rows.size(); at += rowBytes) {
        // A PackBits header n from 0 to 127 means n + 1 literal bytes follow, so 124 introduces a
        // whole 125-byte row.
        packed += static_cast<char>(124);  // a literal of 125 bytes
        packed += rows.substr(at, rowBytes);
    }
    std::string t4rows = codedRows(page, t4::Framing::TiffRows);
    std::string t4lines = codedRows(page, t4::Framing::FaxLines);
    // Left in the encoder's bit order, to be read with the FillOrder field set to 2.
    std::string lsbLines = codedRows(page, t4::Framing::FaxLines, false);
    TiffBuilder lsbFirst = pageDirectory(page.width, page.height, 3, lsbLines.size());
    // Tag 266 is FillOrder. Value 2 means the first bit is in the least significant position.
    lsbFirst.add(266, kShort, {2});
    TiffBuilder fillBits = pageDirectory(page.width, page.height, 3, t4lines.size());
    // Tag 292 is T4Options. Value 4 sets the fill-bits flag, which pads before each EOL.
    fillBits.add(292, kLong, {4});
    const std::pair<const char*, std::string> files[] = {
        {"uncompressed", uncompressedFile(page)},
        {"packbits",
         fileWith(pageDirectory(page.width, page.height, 32773, packed.size()), packed)},
        {"compression 2",
         fileWith(pageDirectory(page.width, page.height, 2, t4rows.size()), t4rows)},
        {"compression 3",
         fileWith(pageDirectory(page.width, page.height, 3, t4lines.size()), t4lines)},
        {"compression 3, fill order 2", fileWith(lsbFirst, lsbLines)},
        {"compression 3, T4Options 4", fileWith(fillBits, t4lines)},
    };
    // Every file must load exactly one page. The name in each message tells which encoding failed.
    for (const auto& [name, file] : files) {
        TiffReadResult result = read(file);
        ASSERT_TRUE(result.ok()) << name << ": " << result.detail;
        ASSERT_EQ(result.pages.size(), 1u) << name;
        EXPECT_TRUE(result.pages[0].samePixels(page)) << name;
    }
}

// Eight bytes of 0xF0 make a 32×2 page whose pixels 0 to 3 of each byte are 1 bits and pixels 4 to
// 7 are 0 bits. Pixel 0 lies in the 1 bits and pixel 4 in the 0 bits.
TEST(TiffReader, PhotometricDecidesWhichBitIsBlack) {
    // Uncompressed white-is-zero: 1 bits are black; black-is-zero: 1 bits are white.
    std::string oneBits(4 * 2, '\xF0');
    TiffReadResult whiteIsZero = read(fileWith(pageDirectory(32, 2, 1, 8, 0), oneBits));
    TiffReadResult blackIsZero = read(fileWith(pageDirectory(32, 2, 1, 8, 1), oneBits));
    ASSERT_TRUE(whiteIsZero.ok() && blackIsZero.ok());
    EXPECT_FALSE(whiteIsZero.pages[0].isWhite(0, 0));
    EXPECT_TRUE(whiteIsZero.pages[0].isWhite(4, 0));
    EXPECT_TRUE(blackIsZero.pages[0].isWhite(0, 0));
    EXPECT_FALSE(blackIsZero.pages[0].isWhite(4, 0));
}

// Black-is-zero coded data is read two ways. A file with exactly the nine fields of pageDirectory
// is read as written, and any other file is read inverted.
TEST(TiffReader, BlackIsZeroCodedPagesReadAsOtherProgramsShowThem) {
    PageImage page = fixtures::denseTextPage(kFaxWidth, 200);
    std::string data = codedRows(page, t4::Framing::TiffRows);
    // Written by this system before: exactly the nine tags, compression 2, photometric 1.
    TiffReadResult own =
        read(fileWith(pageDirectory(page.width, page.height, 2, data.size(), 1), data));
    ASSERT_TRUE(own.ok());
    // Exactly the nine fields with photometric 1 read as the source page, not its inverse.
    EXPECT_TRUE(own.pages[0].samePixels(page));
    // Any other black-is-zero coded page: runs of 0 bits are white runs, so it is the inverse.
    TiffBuilder other = pageDirectory(page.width, page.height, 2, data.size(), 1);
    // Tag 296 (ResolutionUnit, 2 = inch) makes a tenth field. The same data then counts as another
    // program's and reads inverted.
    other.add(296, kShort, {2});
    TiffReadResult foreign = read(fileWith(other, data));
    ASSERT_TRUE(foreign.ok());
    EXPECT_FALSE(foreign.pages[0].isWhite(0, 0));
    // Pixel (0,0) is expected to read black, and a sample pixel the opposite of the source.
    EXPECT_EQ(foreign.pages[0].isWhite(500, 30), !page.isWhite(500, 30));
}

// A 64×4 page is split into two 2-row strips, and both compression 1 and compression 2 must
// reassemble it.
TEST(TiffReader, StripsRestartEachAndTwoShortStripsSitInTheEntry) {
    PageImage page = fixtures::randomPage(64, 4, 11, 5);
    PageImage top = page, bottom = page;
    // Both halves keep the width, and their bytes are copied by stride, two rows each.
    top.height = bottom.height = 2;
    top.bytes.assign(page.bytes.begin(), page.bytes.begin() + 2 * page.stride());
    bottom.bytes.assign(page.bytes.begin() + 2 * page.stride(), page.bytes.end());
    for (uint32_t compression : {1u, 2u}) {
        std::string first = compression == 1 ? tifftest::whiteIsZeroRows(top)
                                             : codedRows(top, t4::Framing::TiffRows);
        std::string second = compression == 1 ? tifftest::whiteIsZeroRows(bottom)
                                              : codedRows(bottom, t4::Framing::TiffRows);
        // The second strip first in the file: only the offsets say where each lies.
        TiffBuilder dir = pageDirectory(64, 4, compression, 0);
        // set replaces the field added by pageDirectory instead of adding a second one.
        dir.set(278, kLong, {2});
        // Two SHORT offsets take 4 bytes, so they fit in the entry's own value field and no
        // separate offset is stored. The second strip sits at kDataAt and the first comes after
        // it.
        dir.set(273, kShort,
                {static_cast<uint32_t>(kDataAt + second.size()), static_cast<uint32_t>(kDataAt)});
        dir.set(279, kShort,
                {static_cast<uint32_t>(first.size()), static_cast<uint32_t>(second.size())});
        // Each strip's codes must decode from a fresh start, since compression 2 codes cannot run
        // on from one strip into the next.
        TiffReadResult result = read(fileWith(dir, second + first));
        ASSERT_TRUE(result.ok()) << result.detail;
        EXPECT_TRUE(result.pages[0].samePixels(page)) << "compression " << compression;
    }
}

// Compression 3 data framed as compression 2 rows, with no EOL codes, must still load.
TEST(TiffReader, CompressionThreeWithoutLeadingEolLoads) {
    PageImage page = fixtures::randomPage(300, 1, 4, 10);
    std::string data = codedRows(page, t4::Framing::TiffRows);
    TiffReadResult result = read(fileWith(pageDirectory(300, 1, 3, data.size()), data));
    ASSERT_TRUE(result.ok()) << result.detail;
    EXPECT_TRUE(result.pages[0].samePixels(page));
}

// 1725 pixels need 216 bytes, which is 1728 bits, so 3 padding bits end each row; any padding
// bytes the stride adds follow. A black run from 1000 to 1724 reaches the last real pixel.
TEST(TiffReader, PaddingFollowsTheBackground) {
    // 1725 pixels: 3 padding bits in the last byte, then padding bytes.
    PageImage white = PageImage::filled(1725, 8);
    paintBlackRun(white.row(0), 1000, 725);
    TiffReadResult result = read(uncompressedFile(white));
    ASSERT_TRUE(result.ok());
    const PageImage& page = result.pages[0];
    EXPECT_FALSE(page.isWhite(1724, 0));
    EXPECT_FALSE(page.isWhite(1000, 0));
    // Every padding pixel past the width reads white on a page whose background is white.
    for (int x = 1725; x < static_cast<int>(page.stride() * 8); ++x)
        EXPECT_TRUE(page.isWhite(x, 0));
    // A negative scan (black background) keeps a black edge.
    PageImage negative = PageImage::filled(1725, 8, 0x00);
    // An all-black page: padding bit 1727 of row 3 must read black, not white.
    result = read(uncompressedFile(negative));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.pages[0].isWhite(1727, 3));
}

// detailPart is a substring the reader's detail text must contain, so each case checks the message
// and the explanation.
struct Refusal {
    const char* name;
    TiffMessage message;
    const char* detailPart;
    std::function<std::string()> file;
};

// A 32×2 uncompressed page with 8 zero bytes of data, with one field replaced by `value`.
std::string withField(uint16_t tag, uint32_t value, uint16_t type = kShort) {
    TiffBuilder dir = pageDirectory(32, 2, 1, 8);
    dir.set(tag, type, {value});
    return fileWith(dir, std::string(8, '\0'));
}

class TiffRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(TiffRefusal, NamesWhatIsWrong) {
    const Refusal& refusal = GetParam();
    // The file is built inside the lambda, so every case gets its own string.
    TiffReadResult result = read(refusal.file());
    EXPECT_EQ(result.message, refusal.message) << result.detail;
    // A refused file yields no pages at all, not the pages before the fault.
    EXPECT_TRUE(result.pages.empty());
    EXPECT_NE(result.detail.find(refusal.detailPart), std::string::npos) << result.detail;
    // Both forms of the message text, with the second argument false and true, must be non-empty
    // for every refusal.
    EXPECT_FALSE(tiffMessageText(result.message, false).empty());
    EXPECT_FALSE(tiffMessageText(result.message, true).empty());
}

// The compression values 4, 5 and 7 are T.6, LZW and JPEG. Field 258 set to 8 means grey, 277 set
// to 3 means three samples, photometric 2 is RGB, and 284 set to 2 is separate planes.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffRefusal,
    ::testing::Values(
        Refusal{"t6", TiffMessage::MonochromeOnly, "T.6", [] { return withField(259, 4); }},
        Refusal{"lzw", TiffMessage::MonochromeOnly, "LZW", [] { return withField(259, 5); }},
        Refusal{"jpeg", TiffMessage::MonochromeOnly, "JPEG", [] { return withField(259, 7); }},
        Refusal{"grey", TiffMessage::MonochromeOnly, "8 bits", [] { return withField(258, 8); }},
        Refusal{"rgb", TiffMessage::MonochromeOnly, "3 samples", [] { return withField(277, 3); }},
        Refusal{"colour", TiffMessage::Color, "photometric", [] { return withField(262, 2); }},
        Refusal{"planar", TiffMessage::OneLevelOnly, "planar", [] { return withField(284, 2); }},
        Refusal{"twoD", TiffMessage::TwoDimensional, "two-dimensional",
                [] {
                    // T4Options bit 0 (value 1) marks two-dimensional coding, which is refused.
                    TiffBuilder dir = pageDirectory(32, 2, 3, 8);
                    dir.add(292, kLong, {1});
                    return fileWith(dir, std::string(8, '\0'));
                }},
        Refusal{"wide", TiffMessage::TooWide, "2561", [] { return withField(256, 2561, kLong); }},
        Refusal{"high", TiffMessage::TooHigh, "6001", [] { return withField(257, 6001, kLong); }},
        Refusal{"widthZero", TiffMessage::Damaged, "0 ×", [] { return withField(256, 0, kLong); }},
        Refusal{"heightZero", TiffMessage::Damaged, "× 0", [] { return withField(257, 0, kLong); }},
        Refusal{"noByteCounts", TiffMessage::RequiredFieldMissing, "byte counts",
                [] {
                    TiffBuilder dir = pageDirectory(32, 2, 1, 8);
                    // With no strip byte counts the reader cannot bound the strip, so the field
                    // counts as required.
                    dir.remove(279);
                    return fileWith(dir, std::string(8, '\0'));
                }},
        Refusal{"noWidth", TiffMessage::RequiredFieldMissing, "width",
                [] {
                    TiffBuilder dir = pageDirectory(32, 2, 1, 8);
                    // A missing width is refused rather than taken as 0.
                    dir.remove(256);
                    return fileWith(dir, std::string(8, '\0'));
                }},
        Refusal{"bigEndianCut", TiffMessage::NotTiff, "past the end",
                [] { return std::string("MM\0\x2A\0\0\0\x08", 8); }},
        Refusal{"bigTiff", TiffMessage::NotTiff, "header",
                [] { return std::string("II\x2B\0\x08\0\0\0", 8); }},
        Refusal{"text", TiffMessage::NotTiff, "header", [] { return std::string("hello"); }},
        Refusal{"stripPastEnd", TiffMessage::Damaged, "past the end",
                [] { return fileWith(pageDirectory(32, 2, 1, 9), std::string(8, '\0')); }},
        Refusal{"stripSumOverflows", TiffMessage::Damaged, "past the end",
                [] {
                    // The offset 0xFFFFFFF0 plus 0x20 bytes wraps to 0x10 in 32 bits, which would
                    // look like a position inside the file. The end must still be found past the
                    // file's end.
                    TiffBuilder dir = pageDirectory(32, 2, 1, 0x20);
                    dir.set(273, kLong, {0xFFFFFFF0u});
                    return fileWith(dir, std::string(8, '\0'));
                }},
        Refusal{"gigabyteStrip", TiffMessage::Damaged, "past the end",
                [] { return fileWith(pageDirectory(2560, 6000, 1, 0x7FFFFFFF), "x"); }},
        Refusal{"billionStrips", TiffMessage::Damaged, "strip",
                [] {
                    // Claims a billion offsets and counts but provides 64 bytes. The reader must
                    // refuse from the claimed count instead of allocating or reading that many.
                    TiffBuilder dir = pageDirectory(32, 2, 1, 8);
                    dir.remove(273);
                    dir.remove(279);
                    dir.addRaw(273, kLong, 1000000000u, 64);
                    dir.addRaw(279, kLong, 1000000000u, 64);
                    return fileWith(dir, std::string(8, '\0'));
                }},
        Refusal{"missingStrips", TiffMessage::Damaged, "strips",
                [] {
                    // Four rows at one row per strip need four strips, but only one offset and one
                    // count are given.
                    TiffBuilder dir = pageDirectory(32, 4, 1, 8);
                    dir.set(278, kLong, {1});
                    return fileWith(dir, std::string(8, '\0'));
                }},
        Refusal{"directoryPastEnd", TiffMessage::NotTiff, "directory",
                [] {
                    std::string file = TiffBuilder::header();
                    // Offset 4 of the header holds the first directory's position, here far beyond
                    // the 8-byte file.
                    TiffBuilder::put32(file, 4, 0x7FFFFFF0u);
                    return file;
                }},
        Refusal{"manyEntriesClaimed", TiffMessage::NotTiff, "entries",
                [] {
                    std::string file = TiffBuilder::header();
                    // An entry count of 65535 claims 65535 × 12 = 786420 bytes of entries, but
                    // only 64 bytes follow.
                    TiffBuilder::put16(file, 8, 0xFFFF);
                    return file + std::string(64, '\0');
                }},
        Refusal{"corruptCodes", TiffMessage::Damaged, "row 1",
                [] { return fileWith(pageDirectory(32, 2, 2, 8), std::string(8, '\0')); }},
        Refusal{"codesEndEarly", TiffMessage::Damaged, "row",
                [] {
                    // Only the first 40 bytes of a 200×20 page's codes are kept, so decoding runs
                    // out partway through. The detail names the row.
                    PageImage page = fixtures::randomPage(200, 20, 8, 7);
                    std::string data = codedRows(page, t4::Framing::FaxLines).substr(0, 40);
                    return fileWith(pageDirectory(200, 20, 3, data.size()), data);
                }}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Directory chains that loop must end. A directory naming itself still gives its one page.
TEST(TiffReader, DirectoryLoopsEnd) {
    PageImage page = fixtures::randomPage(64, 4, 1, 6);
    std::string rows = tifftest::whiteIsZeroRows(page);
    // A directory that names itself as the next one: one page.
    TiffReadResult self = read(fileWith(pageDirectory(64, 4, 1, rows.size()), rows, 8));
    ASSERT_TRUE(self.ok()) << self.detail;
    EXPECT_EQ(self.pages.size(), 1u);

    // A long chain of thumbnails that ends in a loop: it is given up, not followed forever.
    std::string file = TiffBuilder::header();
    TiffBuilder thumbnail = pageDirectory(64, 4, 1, rows.size());
    // Tag 254 (NewSubfileType) set to 1 marks a reduced-resolution image, which is not a page.
    thumbnail.add(254, kLong, {1});
    size_t at = 8;
    for (int n = 0; n < 150; ++n) {
        size_t next = thumbnail.writeDirectory(file, at);
        // Each next directory starts at the current end, rounded up to an even offset (1031
        // becomes 1032). The 150th directory points back to offset 8, closing the loop.
        const size_t following = n == 149 ? 8 : file.size() + (file.size() & 1);
        TiffBuilder::put32(file, next, static_cast<uint32_t>(following));
        at = following;
    }
    // The file is grown to at least kDataAt so the rows can be placed at the offset every
    // directory names.
    file.resize(std::max(file.size(), kDataAt));
    file.replace(kDataAt, rows.size(), rows);
    TiffReadResult chain = read(file);
    // 150 thumbnails and a loop give no page, and the read is not ok.
    EXPECT_FALSE(chain.ok());
    EXPECT_TRUE(chain.pages.empty());
}

// A chain of a page and a thumbnail loads one page. A following directory must hold its own
// fields.
TEST(TiffReader, ThumbnailsAreNotPagesAndFieldsDoNotCarryOver) {
    PageImage page = fixtures::randomPage(64, 4, 1, 6);
    std::string rows = tifftest::whiteIsZeroRows(page);
    std::string file = TiffBuilder::header();
    TiffBuilder second = pageDirectory(64, 4, 1, rows.size());
    second.add(254, kLong, {1});
    // The second directory starts at 1024, well clear of the first at 8 and of the data at
    // kDataAt.
    const size_t secondAt = 1024;
    TiffBuilder::put32(file, pageDirectory(64, 4, 1, rows.size()).writeDirectory(file, 8),
                       secondAt);
    TiffBuilder::put32(file, second.writeDirectory(file, secondAt), 0);
    file.resize(kDataAt);
    TiffReadResult result = read(file + rows);
    ASSERT_TRUE(result.ok()) << result.detail;
    EXPECT_EQ(result.pages.size(), 1u);

    // A second page without its width does not borrow the first page's.
    TiffBuilder widthless = pageDirectory(64, 4, 1, rows.size());
    // The first directory's width of 64 must not stand in for the missing one, so the read is
    // refused.
    widthless.remove(256);
    file = TiffBuilder::header();
    TiffBuilder::put32(file, pageDirectory(64, 4, 1, rows.size()).writeDirectory(file, 8),
                       secondAt);
    TiffBuilder::put32(file, widthless.writeDirectory(file, secondAt), 0);
    file.resize(kDataAt);
    EXPECT_EQ(read(file + rows).message, TiffMessage::RequiredFieldMissing);
}

TEST(TiffReader, LimitsOfSizeAndPages) {
    // The largest page loads; a short strip leaves the rest of it white.
    TiffReadResult largest = read(fileWith(pageDirectory(2560, 6000, 1, 4), "\xFF\xFF\xFF\xFF"));
    ASSERT_TRUE(largest.ok()) << largest.detail;
    EXPECT_FALSE(largest.pages[0].isWhite(0, 0));
    // Pixel 40 lies past the 32 pixels the strip covers, and row 5999 is the last row. Both read
    // white.
    EXPECT_TRUE(largest.pages[0].isWhite(40, 0));
    EXPECT_TRUE(largest.pages[0].isWhite(100, 5999));

    // 30 pages load, 31 are refused with the count.
    for (int pages : {30, 31}) {
        // Builds a chain of `pages` directories that all share the same 8 data bytes at kDataAt.
        std::string file = TiffBuilder::header();
        size_t at = 8;
        for (int n = 0; n < pages; ++n) {
            size_t next = pageDirectory(32, 2, 1, 8).writeDirectory(file, at);
            // The last directory gets 0 to end the chain. Each earlier one points at the current
            // end of the file, where the next directory is written.
            at = n + 1 == pages ? 0 : file.size();
            TiffBuilder::put32(file, next, static_cast<uint32_t>(at));
        }
        file.resize(kDataAt);
        TiffReadResult result = read(file + std::string(8, '\0'));
        if (pages == 30) {
            EXPECT_TRUE(result.ok()) << result.detail;
            EXPECT_EQ(result.pages.size(), 30u);
        } else {
            EXPECT_EQ(result.message, TiffMessage::TooManyPages);
            // pagesInFile reports how many pages the file holds even though none are loaded.
            EXPECT_EQ(result.pagesInFile, 31);
            // The count passed as the third argument appears in the long message.
            EXPECT_NE(tiffMessageText(result.message, true, 31).find("31"), std::string::npos);
        }
    }
}

TEST(TiffReader, PackBitsRunsCrossRowsButNotThePageEnd) {
    // 32 × 3 pixels are 12 bytes: a run of 6 crosses into row 2, the run of 128 after it is cut
    // at the page's end, and what follows is never written anywhere.
    std::string packed = std::string("\xFB\x00", 2) + std::string("\x81\xFF", 2) + "\x7F\xAA";
    TiffReadResult result = read(fileWith(pageDirectory(32, 3, 32773, packed.size()), packed));
    ASSERT_TRUE(result.ok()) << result.detail;
    const PageImage& page = result.pages[0];
    // White only in row 0 and in pixels 0 to 15 of row 1. Everything else is black from the cut
    // run.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(page.isWhite(x, y), y == 0 || (y == 1 && x < 16)) << x << "," << y;
}

// unpackBits returns how many bytes it wrote and stops at whichever ends first, the input or the
// output.
TEST(PackBits, UnpacksWithinBothBuffers) {
    struct Case {
        std::string packed;
        size_t room;
        std::string expected;
    } cases[] = {
        {"\x02"
         "abc",
         8, "abc"},
        {std::string("\xFD", 1) + "z", 8, "zzzz"},
        {std::string("\x80\x00q", 3), 8, "q"},  // -128 is skipped
        {"\x05"
         "ab",
         8, "ab"},                                   // literal cut by the input's end
        {std::string("\x81", 1) + "z", 5, "zzzzz"},  // run cut by the output's end
        {std::string("\xFF", 1), 8, ""},             // a run without its byte
    };
    // The output starts zero-filled at `room` bytes. Only the first n bytes are compared, so bytes
    // beyond the count are not checked.
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.room, 0);
        size_t n =
            unpackBits({reinterpret_cast<const uint8_t*>(c.packed.data()), c.packed.size()}, out);
        // For example, 0xFD (-3) gives four copies of z, and 0x81 (-127) asks for 128 but is
        // stopped at 5 by the output size.
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.expected);
    }
}

}  // namespace
}  // namespace pelmar::imaging
