/*
 * Decodes bilevel TIFF pages into PageImages. readTiffFilePages checks the file size, loads the
 * bytes and passes them to readTiffPages. That function converts a big-endian file to
 * little-endian first and then walks the directory chain. Each directory that is not a skipped
 * subfile is counted, its fields are read and checked by readFields, its strips are decoded by
 * decodePage through placeByteRows or decodeT4Rows, and the page goes to the sink with its rows
 * per inch. Pages past maxPages are counted but not decoded, so the too-many-pages refusal can
 * report the file's total. readTiff and readTiffFile gather the sink's pages and keep them only
 * when the whole read succeeds.
 */
#include "pelmar/imaging/tiff_reader.h"

#include <algorithm>
#include <new>
#include <unordered_set>

#include "pelmar/imaging/bit_order.h"
#include "pelmar/imaging/packbits.h"
#include "pelmar/imaging/t4_bit_reader.h"
#include "pelmar/imaging/t4_decoder.h"
#include "pelmar/imaging/tiff_byte_order.h"
#include "pelmar/imaging/tiff_directory.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

using tiff::Directory;

// Tags of the page fields that readFields and the helpers look up.
enum Tag : uint16_t {
    kNewSubfileType = 254,
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kFillOrder = 266,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kYResolution = 283,
    kPlanarConfiguration = 284,
    kT4Options = 292,
    kResolutionUnit = 296,
};

// The four accepted compression codes: none, T.4 with byte-aligned rows, T.4, and PackBits.
constexpr uint32_t kNone = 1, kT4Rows = 2, kT4 = 3, kPackBits = 32773;

// More strips than rows cannot be a valid page.
constexpr uint32_t kMaxStrips = kMaxTiffHeight;

// A message of None means the step succeeded; detail explains a refusal.
struct Refusal {
    TiffMessage message = TiffMessage::None;
    std::string detail;
};

// The fields of one page directory. Every directory starts from the defaults, so nothing
// carries over from the page before.
struct PageFields {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerSample = 1;
    uint32_t compression = kNone;
    uint32_t photometric = 0;  // white is zero, the usual form of bilevel files
    uint32_t fillOrder = 1;
    uint32_t samplesPerPixel = 1;
    // The largest value means a single strip, since decodePage clamps it to the page height.
    uint32_t rowsPerStrip = UINT32_MAX;
    uint32_t planar = 1;
    uint32_t t4Options = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    bool ownLegacyFile = false;  // written by earlier versions of this system
};

// Files this system wrote before it marked them white-is-zero hold exactly these nine tags,
// compression 2 and photometric 1, and their white runs are white. Other programs code runs
// of 0 bits as white runs, so a black-is-zero page of theirs is shown inverted from the code.
bool isOwnLegacyFile(const Directory& directory, const PageFields& page) {
    // Compared position by position, so the tags must appear in exactly this order, with no other
    // tag present.
    static constexpr uint16_t kOwnTags[] = {256, 257, 258, 259, 262, 273, 277, 278, 279};
    if (directory.entries.size() != std::size(kOwnTags) || page.compression != 2 ||
        page.photometric != 1)
        return false;
    for (size_t i = 0; i < std::size(kOwnTags); ++i)
        if (directory.entries[i].tag != kOwnTags[i])
            return false;
    return true;
}

// The page's vertical resolution in rows per inch, rounded; 0 when the file does not give it
// or gives nonsense.
int rowsPerInchOf(std::span<const uint8_t> file, const Directory& directory) {
    const tiff::Entry* entry = directory.find(kYResolution);
    // Only a single RATIONAL whose 8 bytes lie in the file is used.
    if (!entry || entry->type != 5 || entry->count != 1 || !entry->inFile)
        return 0;
    const uint32_t numerator = tiff::u32At(file, entry->valuesAt);
    const uint32_t denominator = tiff::u32At(file, entry->valuesAt + 4);
    if (numerator == 0 || denominator == 0)
        return 0;
    // For example, 204/1 per inch gives 204, and 80/1 per centimetre gives 80 × 2.54 = 203.2,
    // which rounds to 203.
    double perUnit = static_cast<double>(numerator) / denominator;
    uint32_t unit = 2;  // inch, the default
    if (const tiff::Entry* units = directory.find(kResolutionUnit)) {
        auto values = tiff::readNumbers(file, *units, 1);
        if (values && !values->empty())
            unit = (*values)[0];
    }
    if (unit == 3)
        perUnit *= 2.54;  // centimetres
    else if (unit != 2)
        return 0;  // no absolute unit
    // The range check also keeps the int conversion in bounds.
    if (perUnit < 1 || perUnit > 10000)
        return 0;
    return static_cast<int>(perUnit + 0.5);
}

bool isSkipped(std::span<const uint8_t> file, const Directory& directory) {
    // Reduced-resolution images (bit 0) and transparency masks (bit 2) are not pages.
    const tiff::Entry* entry = directory.find(kNewSubfileType);
    if (!entry)
        return false;
    auto values = tiff::readNumbers(file, *entry, 1);
    // The mask tests bits 0 and 2: a value of 1 or 4 is skipped, while 2, which marks a page of a
    // multi-page file, is kept.
    return values && !values->empty() && ((*values)[0] & 0x5) != 0;
}

Refusal readFields(std::span<const uint8_t> file, const Directory& directory, PageFields& page) {
    // Returns true and keeps the default when the tag is absent, and false when it is present but
    // unreadable (wrong type, values outside the file, more than 16 values, or none at all).
    auto scalar = [&](uint16_t tag, uint32_t& into, bool* present = nullptr) -> bool {
        const tiff::Entry* entry = directory.find(tag);
        if (present)
            *present = entry != nullptr;
        if (!entry)
            return true;
        // Per-sample fields may hold several values; the first decides (one sample is checked).
        auto values = tiff::readNumbers(file, *entry, 16);
        if (!values || values->empty())
            return false;
        into = (*values)[0];
        return true;
    };
    bool hasWidth = false, hasHeight = false;
    // Short-circuit order: the first unreadable field stops the reading and the refusal.
    if (!scalar(kImageWidth, page.width, &hasWidth) ||
        !scalar(kImageLength, page.height, &hasHeight) ||
        !scalar(kBitsPerSample, page.bitsPerSample) || !scalar(kCompression, page.compression) ||
        !scalar(kPhotometric, page.photometric) || !scalar(kFillOrder, page.fillOrder) ||
        !scalar(kSamplesPerPixel, page.samplesPerPixel) ||
        !scalar(kRowsPerStrip, page.rowsPerStrip) || !scalar(kPlanarConfiguration, page.planar) ||
        !scalar(kT4Options, page.t4Options))
        return {TiffMessage::Damaged, "a field has an unreadable value"};

    const tiff::Entry* offsets = directory.find(kStripOffsets);
    const tiff::Entry* counts = directory.find(kStripByteCounts);
    if (!hasWidth || !hasHeight || !offsets || !counts)
        return {TiffMessage::RequiredFieldMissing, !hasWidth    ? "no image width"
                                                   : !hasHeight ? "no image length"
                                                   : !offsets   ? "no strip offsets"
                                                                : "no strip byte counts"};
    if (page.width < 1 || page.height < 1)
        return {TiffMessage::Damaged, "an image of " + std::to_string(page.width) + " × " +
                                          std::to_string(page.height) + " pixels"};
    if (page.width > kMaxTiffWidth)
        return {TiffMessage::TooWide, std::to_string(page.width) + " pixels wide"};
    if (page.height > kMaxTiffHeight)
        return {TiffMessage::TooHigh, std::to_string(page.height) + " rows high"};
    // The checks run in order, so a file that is both compressed in an unsupported way and in
    // color is reported for its compression.
    if (page.compression != kNone && page.compression != kT4Rows && page.compression != kT4 &&
        page.compression != kPackBits)
        return {TiffMessage::MonochromeOnly, tiffCompressionName(page.compression)};
    if (page.photometric > 1)
        return {TiffMessage::Color,
                "photometric interpretation " + std::to_string(page.photometric)};
    if (page.samplesPerPixel != 1)
        return {TiffMessage::MonochromeOnly,
                std::to_string(page.samplesPerPixel) + " samples per pixel"};
    if (page.bitsPerSample != 1)
        return {TiffMessage::MonochromeOnly,
                std::to_string(page.bitsPerSample) + " bits per sample"};
    if (page.planar != 1)
        return {TiffMessage::OneLevelOnly, "planar configuration " + std::to_string(page.planar)};
    // Bit 0 of the T.4 options marks two-dimensional coding; other bits pass.
    if (page.compression == kT4 && (page.t4Options & 1))
        return {TiffMessage::TwoDimensional, "T.4 two-dimensional coding"};

    auto offsetValues = tiff::readNumbers(file, *offsets, kMaxStrips);
    auto countValues = tiff::readNumbers(file, *counts, kMaxStrips);
    // Extra strips are allowed here; decodePage refuses only too few.
    if (!offsetValues || !countValues || offsetValues->size() != countValues->size() ||
        offsetValues->empty())
        return {TiffMessage::Damaged, "the strip offsets and byte counts do not match"};
    page.ownLegacyFile = isOwnLegacyFile(directory, page);
    page.offsets = std::move(*offsetValues);
    page.counts = std::move(*countValues);
    return {};
}

// Sets the bits beyond the width in every row (the rest of the last byte and the padding).
void padRows(PageImage& page, bool white) {
    const size_t stride = page.stride();
    // For width 10, lastByte is 1 and the shift is (9 & 7) + 1 = 2, so tail is 0xFF >> 2 = 0x3F:
    // the six bits after the row's last two pixels.
    const size_t lastByte = static_cast<size_t>(page.width - 1) / 8;
    const uint8_t tail = static_cast<uint8_t>(0xFF >> (((page.width - 1) & 7) + 1));
    for (int y = 0; y < page.height; ++y) {
        uint8_t* row = page.row(y);
        if (white)
            row[lastByte] |= tail;
        else
            row[lastByte] &= static_cast<uint8_t>(~tail);
        // Bytes past the last pixel up to the stride are filled whole.
        std::fill(row + lastByte + 1, row + stride, white ? 0xFF : 0x00);
    }
}

// Uncompressed or PackBits rows of one strip. Data that ends early leaves the rest white.
void placeByteRows(std::span<const uint8_t> strip, const PageFields& fields, PageImage& page,
                   int firstRow, int rows) {
    // Rows are rowBytes long in the data but stride long in the page, so each row is copied on its
    // own.
    const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
    // Filled with the file's white, so rows the data does not reach come out white.
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(rows),
                             fields.photometric == 0 ? 0x00 : 0xFF);
    if (fields.compression == kPackBits)
        unpackBits(strip, raw);
    else
        std::copy_n(strip.begin(), std::min(strip.size(), raw.size()), raw.begin());
    for (uint8_t& byte : raw) {
        // The page holds white as 1 bits, so white-is-zero data is inverted to match; fill order 2
        // then puts the bits back in their usual order.
        if (fields.photometric == 0)
            byte = static_cast<uint8_t>(~byte);
        if (fields.fillOrder == 2)
            byte = reversedBits(byte);
    }
    for (int r = 0; r < rows; ++r)
        std::copy_n(raw.data() + r * rowBytes, rowBytes, page.row(firstRow + r));
}

// T.4 rows of one strip. Every strip starts byte-aligned with fresh coding. In compression 3
// an EOL (with any fill before it) precedes each row; one that is missing, as some writers
// leave out the first, is tolerated.
Status decodeT4Rows(std::span<const uint8_t> strip, const PageFields& fields, PageImage& page,
                    int firstRow, int rows) {
    // The decoder takes the first bit of a byte from its least significant position.
    std::vector<uint8_t> data(strip.begin(), strip.end());
    // Fill order 1 stores the first bit in the most significant position, so its bytes are
    // reversed for the decoder; fill order 2 already matches.
    if (fields.fillOrder != 2)
        for (uint8_t& byte : data)
            byte = reversedBits(byte);
    t4::BitReader reader(data);
    for (int r = 0; r < rows; ++r) {
        const int y = firstRow + r;
        // Eleven 0 bits cannot start a row's first code: they are fill and an EOL.
        if (fields.compression == kT4 && (reader.peek() & 0x7FF) == 0 && !reader.findEol())
            return Status::failure("the coded data ends before row " + std::to_string(y + 1));
        // A strip that ends early or holds bad codes fails the whole page instead of leaving rows
        // blank.
        t4::LineResult line = t4::decodeLine(reader, page.row(y), page.width, true);
        if (line.end != t4::LineEnd::Complete)
            return Status::failure("corrupt coded data in row " + std::to_string(y + 1));
        // Decoded rows are kept for white-is-zero pages and for this system's legacy files; other
        // black-is-zero pages are inverted over the whole stride.
        if (fields.photometric == 1 && !fields.ownLegacyFile)
            for (size_t i = 0; i < page.stride(); ++i)
                page.row(y)[i] = ~page.row(y)[i];
        // Compression 2 starts every row on a byte boundary.
        if (fields.compression == kT4Rows)
            reader.alignTo(8);
    }
    return Status::success();
}

Refusal decodePage(std::span<const uint8_t> file, const PageFields& fields, PageImage& page) {
    const int height = static_cast<int>(fields.height);
    // A rows-per-strip of 0 becomes 1, and one larger than the page becomes its height. Height 100
    // with 30 rows per strip gives 4 strips, the last holding 10 rows.
    const uint32_t rowsPerStrip = std::clamp<uint32_t>(fields.rowsPerStrip, 1, fields.height);
    const size_t strips = (fields.height + rowsPerStrip - 1) / rowsPerStrip;
    if (fields.offsets.size() < strips)
        return {TiffMessage::Damaged, std::to_string(fields.offsets.size()) + " strips for " +
                                          std::to_string(strips) + " needed"};
    // The page is built before any strip is read, so a refusal partway through leaves a partly
    // filled page that the caller never receives.
    page = PageImage::filled(static_cast<int>(fields.width), height);
    for (size_t s = 0; s < strips; ++s) {
        // The sum is taken in 64 bits so a large offset plus count cannot wrap.
        const uint64_t end = uint64_t{fields.offsets[s]} + fields.counts[s];
        if (end > file.size())
            return {TiffMessage::Damaged,
                    "strip " + std::to_string(s + 1) + " lies past the end of the file"};
        std::span<const uint8_t> strip = file.subspan(fields.offsets[s], fields.counts[s]);
        const int firstRow = static_cast<int>(s * rowsPerStrip);
        const int rows = std::min(static_cast<int>(rowsPerStrip), height - firstRow);
        if (fields.compression == kT4 || fields.compression == kT4Rows) {
            Status decoded = decodeT4Rows(strip, fields, page, firstRow, rows);
            if (!decoded)
                return {TiffMessage::Damaged, decoded.message()};
        } else {
            placeByteRows(strip, fields, page, firstRow, rows);
        }
    }
    // Padding takes the page's background for uncompressed pages (negative scans stay black at
    // the edge), white for the rest.
    if (fields.compression == kNone)
        padRows(page, backgroundByte(page) == 0xFF);
    else
        padRows(page, true);
    return {};
}

TiffReadResult refuse(TiffReadResult result, TiffMessage message, std::string detail) {
    // pagesInFile is kept while pages are cleared, so TIFFToScreen can still report the count the
    // refusal was based on.
    result.pages.clear();
    result.rowsPerInch.clear();
    result.message = message;
    result.detail = std::move(detail);
    return result;
}

}  // namespace

// Any refusal leaves the result with no pages, even if some were decoded before it.
TiffReadResult readTiff(std::span<const uint8_t> file, int maxPages) {
    std::vector<PageImage> pages;
    std::vector<int> rowsPerInch;
    TiffReadResult result = readTiffPages(file, maxPages, [&](PageImage&& page, int rows) {
        pages.push_back(std::move(page));
        rowsPerInch.push_back(rows);
        return true;
    });
    if (result.ok()) {
        result.pages = std::move(pages);
        result.rowsPerInch = std::move(rowsPerInch);
    }
    return result;
}

TiffReadResult readTiffPages(std::span<const uint8_t> file, int maxPages,
                             const TiffPageSink& sink) {
    TiffReadResult result;
    size_t pagesGiven = 0;
    if (file.size() >= 2 && file[0] == 'M' && file[1] == 'M') {
        std::string error;
        std::optional<std::string> turned = littleEndianTiff(file, &error);
        if (!turned)
            return refuse(std::move(result), TiffMessage::NotTiff, error);
        // The converted copy lives in turned for the whole nested call, which the span relies on;
        // the copy begins with "II", so the nesting goes only one level deep.
        return readTiffPages(std::span<const uint8_t>(
                                 reinterpret_cast<const uint8_t*>(turned->data()), turned->size()),
                             maxPages, sink);
    }
    // Eight bytes cover the byte order, the 42 and the first directory offset.
    if (file.size() < 8 || file[0] != 'I' || file[1] != 'I' || tiff::u16At(file, 2) != 42)
        return refuse(std::move(result), TiffMessage::NotTiff, "no little-endian TIFF header");

    try {
        std::unordered_set<uint32_t> visited;
        uint32_t offset = tiff::u32At(file, 4);
        // A chain that comes back to a directory it has passed, or runs on and on, ends there.
        while (offset != 0 && visited.size() < kMaxTiffDirectories &&
               visited.insert(offset).second) {
            std::string error;
            std::optional<Directory> directory = tiff::readDirectory(file, offset, &error);
            if (!directory) {
                // Once past the limit only counting remains, so an unreadable directory ends the
                // count instead of failing the read.
                if (result.pagesInFile > maxPages)
                    break;  // only counting pages now
                return refuse(std::move(result),
                              visited.size() == 1 ? TiffMessage::NotTiff : TiffMessage::Damaged,
                              error);
            }
            offset = directory->next;
            // Skipped subfiles are neither counted nor decoded.
            if (isSkipped(file, *directory))
                continue;
            // Over the limit, directories are still read so the total can be reported.
            if (++result.pagesInFile > maxPages)
                continue;  // counted for the message, not loaded
            PageFields fields;
            Refusal refusal = readFields(file, *directory, fields);
            if (refusal.message == TiffMessage::None) {
                PageImage page;
                refusal = decodePage(file, fields, page);
                if (refusal.message == TiffMessage::None) {
                    ++pagesGiven;
                    // Rows per inch are read only for a decoded page. A sink that returns false
                    // stops the read with CannotRead.
                    if (!sink(std::move(page), rowsPerInchOf(file, *directory)))
                        return refuse(
                            std::move(result), TiffMessage::CannotRead,
                            "page " + std::to_string(result.pagesInFile) + " was not taken");
                    continue;
                }
            }
            return refuse(std::move(result), refusal.message,
                          "page " + std::to_string(result.pagesInFile) + ": " + refusal.detail);
        }
    } catch (const std::bad_alloc&) {
        return refuse(std::move(result), TiffMessage::CannotRead, "out of memory");
    }
    // Pages already handed to a caller's own sink stay handed over even though the read is
    // refused.
    if (result.pagesInFile > maxPages)
        return refuse(std::move(result), TiffMessage::TooManyPages,
                      std::to_string(result.pagesInFile) + " pages");
    // Reached when the chain is empty or holds only skipped subfiles.
    if (pagesGiven == 0)
        return refuse(std::move(result), TiffMessage::Damaged, "no page in the file");
    return result;
}

TiffReadResult readTiffFile(const std::filesystem::path& path, int maxPages) {
    std::vector<PageImage> pages;
    std::vector<int> rowsPerInch;
    TiffReadResult result = readTiffFilePages(path, maxPages, [&](PageImage&& page, int rows) {
        pages.push_back(std::move(page));
        rowsPerInch.push_back(rows);
        return true;
    });
    if (result.ok()) {
        result.pages = std::move(pages);
        result.rowsPerInch = std::move(rowsPerInch);
    }
    return result;
}

TiffReadResult readTiffFilePages(const std::filesystem::path& path, int maxPages,
                                 const TiffPageSink& sink) {
    TiffReadResult result;
    std::error_code code;
    // The error_code overload reports failure through code instead of throwing.
    const uintmax_t size = std::filesystem::file_size(path, code);
    if (code)
        return refuse(std::move(result), TiffMessage::CannotRead, code.message());
    // The size is checked before any byte is read, so an oversized file is never loaded.
    if (size > kMaxTiffFileBytes)
        return refuse(std::move(result), TiffMessage::Damaged,
                      "a file of " + std::to_string(size) + " bytes is larger than a fax");
    std::string error;
    std::optional<std::string> bytes = readWholeFile(path, &error);
    if (!bytes)
        return refuse(std::move(result), TiffMessage::CannotRead, error);
    return readTiffPages(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
        maxPages, sink);
}

}  // namespace pelmar::imaging
