/*
 * Encodes bilevel pages into one multi-page little-endian TIFF. addPage runs each page's rows
 * through the T.4 coder into the shared bit stream stream_. Pages wider than kMaxTiffWidth are
 * scaled first. It records a PagePlace with the page's size, rows per inch and byte range in that
 * stream. writeChunks then emits a header, one fixed-size directory per page chained to the next,
 * and finally the coded bytes with each byte's bit order reversed, all through a sink. finish,
 * encodeTiff and saveTiff wrap that sink to return a string or replace a file.
 */
#include "pelmar/imaging/tiff_writer.h"

#include <algorithm>
#include <new>

#include "pelmar/imaging/bit_order.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

// TIFF field types: SHORT is 16 bits, LONG is 32 bits, RATIONAL is two LONGs (numerator,
// denominator).
constexpr uint16_t kShort = 3, kLong = 4, kRational = 5;
// Must equal the number of rows in the entries table in writeChunks, since it sets both the count
// written into each directory and where the resolutions start.
constexpr int kEntries = 12;
// The two resolutions (RATIONAL, 8 bytes each) follow the directory's next-offset.
constexpr size_t kResolutionsAt = 2 + 12 * kEntries + 4;
// Written as the XResolution 204/1 for every page, whatever its width.
constexpr uint32_t kFaxColumnsPerInch = 204;
// 2 + 12 * 12 + 4 = 150, plus 16 bytes of resolutions is 166, so each page's directory,
// next-offset and resolutions exactly fill one kTiffDirectorySize slot.
static_assert(kResolutionsAt + 16 == kTiffDirectorySize);

// Little-endian store into an already sized string, low byte first; operator[] does no bounds
// check, so at + 1 must be inside out.
void put16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

// Same, four bytes low first: 0x01020304 lands as 04 03 02 01.
void put32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

bool TiffWriter::addPage(const PageImage& original, int rowsPerInch, std::string* error) {
    if (original.empty()) {
        *error = "page " + std::to_string(places_.size() + 1) + " is empty";
        return false;
    }
    try {
        const bool wide = original.width > kMaxTiffWidth;
        const PageImage scaled = wide ? scaleToFaxWidth(original) : PageImage{};
        const PageImage& page = wide ? scaled : original;
        // The page's bytes begin where the shared stream stands now; their count is the same
        // measure taken after encoding.
        const size_t first = stream_.bitPosition / 8;
        t4::encodeRows(page, t4::Framing::TiffRows, 0, stream_);
        // A rowsPerInch of zero or below falls back to kFineRowsPerInch; width and height come
        // from the page actually encoded, so a scaled page records its scaled size.
        places_.push_back({static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height),
                           rowsPerInch > 0 ? static_cast<uint32_t>(rowsPerInch) : kFineRowsPerInch,
                           first, stream_.bitPosition / 8 - first});
        return true;
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return false;
    }
}

bool TiffWriter::writeChunks(const ChunkSink& put, std::string* error) {
    if (places_.empty()) {
        *error = "no pages to write";
        return false;
    }
    try {
        // Header, then all directories back to back, then the coded data; for two pages the data
        // starts at kTiffHeaderSize + 332.
        const size_t dataStart = kTiffHeaderSize + kTiffDirectorySize * places_.size();
        const size_t dataBytes = stream_.bitPosition / 8;
        // Every offset and byte count in a TIFF is 32 bits, so the whole file must stay within
        // UINT32_MAX bytes.
        if (dataStart + dataBytes > UINT32_MAX) {
            *error = "the pages do not fit in a TIFF file";
            return false;
        }
        // Zero-filled, so any field byte not written below stays zero.
        std::string out(dataStart, '\0');
        // "II" marks little-endian order and 42 the TIFF magic number; the first directory sits
        // right after the header.
        out[0] = 'I';
        out[1] = 'I';
        put16(out, 2, 42);
        put32(out, 4, kTiffHeaderSize);
        for (size_t n = 0; n < places_.size(); ++n) {
            const PagePlace& place = places_[n];
            const size_t at = kTiffHeaderSize + kTiffDirectorySize * n;
            put16(out, at, kEntries);
            // The RATIONAL entries hold offsets to their two LONGs, which live inside this page's
            // own slot after the next-offset.
            const uint32_t xAt = static_cast<uint32_t>(at + kResolutionsAt);
            const uint32_t yAt = xAt + 8;
            put32(out, xAt, kFaxColumnsPerInch);
            put32(out, xAt + 4, 1);
            put32(out, yAt, place.rowsPerInch);
            put32(out, yAt + 4, 1);
            // Photometric 0 (white is zero): the coding's white runs are white in every reader.
            const struct {
                // Tags in ascending order as TIFF requires: size, one bit per sample, compression
                // 2 (CCITT 1-D modified Huffman), one strip of all rows starting at dataStart plus
                // the page's first byte, and inches as the resolution unit.
                uint16_t tag, type;
                uint32_t value;
            } entries[kEntries] = {
                {256, kLong, place.width},
                {257, kLong, place.height},
                {258, kShort, 1},
                {259, kShort, 2},
                {262, kShort, 0},
                {273, kLong, static_cast<uint32_t>(dataStart + place.firstByte)},
                {277, kShort, 1},
                {278, kLong, place.height},
                {279, kLong, static_cast<uint32_t>(place.bytes)},
                {282, kRational, xAt},
                {283, kRational, yAt},
                {296, kShort, 2},  // inch
            };
            // Each 12-byte entry is tag, type, count (always 1) and the value or offset.
            for (int e = 0; e < kEntries; ++e) {
                const size_t entry = at + 2 + 12 * static_cast<size_t>(e);
                put16(out, entry, entries[e].tag);
                put16(out, entry + 2, entries[e].type);
                put32(out, entry + 4, 1);
                // A SHORT value sits in the first two bytes of the four-byte field; the other two
                // stay zero from the initial fill.
                if (entries[e].type == kShort)
                    put16(out, entry + 8, static_cast<uint16_t>(entries[e].value));
                else
                    put32(out, entry + 8, entries[e].value);
            }
            // A next-offset of 0 ends the chain on the last page; otherwise it points to the next
            // slot.
            const bool last = n + 1 == places_.size();
            put32(out, at + 2 + 12 * kEntries,
                  last ? 0 : static_cast<uint32_t>(at + kTiffDirectorySize));
        }
        // Header and all directories leave as one chunk before any data; a false from the sink
        // stops with a write error.
        if (!put(out)) {
            *error = "the file could not be written";
            return false;
        }
        // The coder puts a byte's first bit in its least significant position; TIFF's default
        // fill order wants it in the most significant one. Turned a piece at a time.
        constexpr size_t kPiece = 64 * 1024;
        // Reused across pieces; 150000 data bytes go out as 65536, 65536 and 18928.
        std::string piece;
        for (size_t from = 0; from < dataBytes; from += kPiece) {
            const size_t length = std::min(kPiece, dataBytes - from);
            piece.resize(length);
            for (size_t i = 0; i < length; ++i)
                piece[i] = static_cast<char>(reversedBits(stream_.bytes[from + i]));
            if (!put(piece)) {
                *error = "the file could not be written";
                return false;
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return false;
    }
}

// Reserves the exact file size first, so appends never reallocate; the sink lambda always returns
// true, leaving failures to writeChunks' own checks.
std::optional<std::string> TiffWriter::finish(std::string* error) {
    std::string file;
    try {
        file.reserve(kTiffHeaderSize + kTiffDirectorySize * places_.size() +
                     stream_.bitPosition / 8);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return std::nullopt;
    }
    if (!writeChunks([&](std::string_view chunk) { return file.append(chunk), true; }, error))
        return std::nullopt;
    return file;
}

// Page n gets rowsPerInch[n] when given, else 0, which addPage turns into the fine default; the
// first failing page stops the encode with error set.
std::optional<std::string> encodeTiff(std::span<const PageImage> pages, std::string* error,
                                      std::span<const int> rowsPerInch) {
    TiffWriter writer;
    for (size_t n = 0; n < pages.size(); ++n)
        if (!writer.addPage(pages[n], n < rowsPerInch.size() ? rowsPerInch[n] : 0, error))
            return std::nullopt;
    return writer.finish(error);
}

// The whole file is built in memory before replaceFileContent writes it with the given mode;
// encode errors become a failure Status carrying the message.
Status saveTiff(const std::filesystem::path& path, std::span<const PageImage> pages,
                std::span<const int> rowsPerInch, unsigned mode) {
    std::string error;
    std::optional<std::string> bytes = encodeTiff(pages, &error, rowsPerInch);
    if (!bytes)
        return Status::failure(error);
    return replaceFileContent(path, *bytes, static_cast<mode_t>(mode));
}

}  // namespace pelmar::imaging
