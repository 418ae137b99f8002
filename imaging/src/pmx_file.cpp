/*
 * Reads and writes a multi-page container made of a fixed-size little-endian header and one T.4
 * stream that holds every page back to back. The header holds a magic, its own size, a 16-bit page
 * count, the file size, a version, and a table of page heights at kHeightsOffset. readPmxPages
 * checks the header, then decodes the pages in order from a single BitReader, so each page starts
 * where the previous page's six-EOL end mark finished; it hands each page to a sink. PmxWriter
 * works the other way: addPage appends the EOL-framed rows and the height of each page, and
 * writeChunks or finish then emits the header followed by the stream.
 */
#include "pelmar/imaging/pmx_file.h"

#include <algorithm>
#include <cstring>

#include "pelmar/imaging/t4_bit_reader.h"
#include "pelmar/imaging/t4_decoder.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

constexpr char kMagic[4] = {'P', 'L', 'M', 'R'};
constexpr size_t kCountOffset = 8;
constexpr size_t kFileSizeOffset = 10;
constexpr size_t kVersionOffset = 14;
constexpr size_t kHeightsOffset = 22;

// Reads four bytes as little-endian; callers read only inside the kPmxHeaderSize bytes that
// parsePmxHeader has already checked.
uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void write32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::optional<PmxHeader> parsePmxHeader(std::span<const uint8_t> file) {
    if (file.size() < kPmxHeaderSize)
        return std::nullopt;
    if (std::memcmp(file.data(), kMagic, 4) != 0)
        return std::nullopt;
    // The header-size field has to equal kPmxHeaderSize exactly, and the version has to equal
    // kPmxVersion.
    if (read32(file, 4) != kPmxHeaderSize || read32(file, kVersionOffset) != kPmxVersion)
        return std::nullopt;
    PmxHeader header;
    header.pageCount = static_cast<uint16_t>(file[kCountOffset] | file[kCountOffset + 1] << 8);
    header.fileSize = read32(file, kFileSizeOffset);
    if (header.pageCount < 1 || header.pageCount > kMaxDocumentPages)
        return std::nullopt;
    // Every table slot is read, but only the first pageCount slots have to hold a height between 1
    // and kMaxStoredPageRows.
    for (int i = 0; i < kMaxDocumentPages; ++i)
        header.heights[i] = read32(file, kHeightsOffset + 4 * static_cast<size_t>(i));
    for (int i = 0; i < header.pageCount; ++i)
        if (header.heights[i] < 1 || header.heights[i] > kMaxStoredPageRows)
            return std::nullopt;
    return header;
}

// A maxPages of zero or less reads every announced page. Reading stops after the first page that
// has no six-EOL end mark, or when the sink refuses a page.
PmxReadSummary readPmxPages(std::span<const uint8_t> file, int maxPages, const PmxPageSink& sink) {
    PmxReadSummary summary;
    std::optional<PmxHeader> header = parsePmxHeader(file);
    if (!header)
        return summary;
    summary.headerValid = true;
    summary.pagesAnnounced = header->pageCount;
    int pages = header->pageCount;
    if (maxPages > 0)
        pages = std::min(pages, maxPages);
    t4::BitReader reader(file.subspan(kPmxHeaderSize));
    for (int n = 0; n < pages; ++n) {
        // The header height only sets the room for the page: decodeDocumentPage shrinks the page
        // to the rows it decoded and counts any extra rows as dropped.
        PageImage page = PageImage::filled(kFaxWidth, static_cast<int>(header->heights[n]));
        t4::DocumentPageResult result = t4::decodeDocumentPage(reader, page);
        summary.droppedRows += result.droppedRows;
        // A page that decoded no rows is neither counted nor passed to the sink.
        const bool hasRows = page.height > 0;
        if (hasRows) {
            ++summary.pagesRead;
            if (!sink(std::move(page))) {
                summary.complete = false;
                break;
            }
        }
        // A missing end mark means the stream ran out inside this page; lastPageCut records
        // whether that cut page still delivered rows.
        if (!result.sawRtc) {
            summary.complete = false;
            summary.lastPageCut = hasRows;
            break;
        }
    }
    return summary;
}

std::optional<PmxDocument> decodePmx(std::span<const uint8_t> file, int maxPages) {
    PmxDocument document;
    // This sink accepts every page, so only a missing end mark stops the read early.
    PmxReadSummary summary = readPmxPages(file, maxPages, [&](PageImage&& page) {
        document.pages.push_back(std::move(page));
        return true;
    });
    document.droppedRows = summary.droppedRows;
    document.complete = summary.complete;
    // Returns nothing when the header is invalid or no page had rows; a partial document is
    // returned, with complete set to false.
    if (document.pages.empty())
        return std::nullopt;
    return document;
}

bool PmxWriter::addPage(const PageImage& page, std::string* error) {
    const size_t number = heights_.size() + 1;
    if (number > static_cast<size_t>(kMaxDocumentPages)) {
        if (error)
            *error = "A document holds 1 to 30 pages";
        return false;
    }
    if (page.width != kFaxWidth || page.height < 1 ||
        static_cast<uint32_t>(page.height) > kMaxStoredPageRows) {
        if (error)
            *error = "Page " + std::to_string(number) + " is not 1728 pixels wide and 1 to " +
                     std::to_string(kMaxStoredPageRows) + " rows high";
        return false;
    }
    heights_.push_back(static_cast<uint32_t>(page.height));
    // Appends after the earlier pages. Framing::FaxLines puts an EOL before each row, pads each
    // line to at least minLineWords 16-bit words, and ends with six EOLs, which readPmxPages takes
    // as the end of the page.
    t4::encodeRows(page, t4::Framing::FaxLines, minLineWords_, stream_);
    return true;
}

bool PmxWriter::writeChunks(const ChunkSink& put, std::string* error) {
    if (heights_.empty()) {
        if (error)
            *error = "A document holds 1 to 30 pages";
        return false;
    }
    std::string header(kPmxHeaderSize, '\0');
    std::memcpy(header.data(), kMagic, 4);
    write32(header, 4, kPmxHeaderSize);
    // Only the low byte of the 16-bit count is written, and the high byte stays zero; addPage
    // limits the count to kMaxDocumentPages.
    header[kCountOffset] = static_cast<char>(heights_.size());
    write32(header, kVersionOffset, kPmxVersion);
    for (size_t i = 0; i < heights_.size(); ++i)
        write32(header, kHeightsOffset + 4 * i, heights_[i]);
    // The stored file size is the header plus the whole coded stream.
    write32(header, kFileSizeOffset, static_cast<uint32_t>(kPmxHeaderSize + stream_.bytes.size()));
    if (!put(header) || !put(std::string_view(reinterpret_cast<const char*>(stream_.bytes.data()),
                                              stream_.bytes.size()))) {
        if (error)
            *error = "the file could not be written";
        return false;
    }
    return true;
}

std::optional<std::string> PmxWriter::finish(std::string* error) {
    std::string bytes;
    bytes.reserve(kPmxHeaderSize + stream_.bytes.size());
    // The comma expression appends the chunk and yields true, so collecting in memory cannot fail.
    if (!writeChunks([&](std::string_view chunk) { return bytes.append(chunk), true; }, error))
        return std::nullopt;
    return bytes;
}

std::optional<std::string> encodePmx(std::span<const PageImage> pages, int minLineWords,
                                     std::string* error) {
    if (pages.empty() || pages.size() > static_cast<size_t>(kMaxDocumentPages)) {
        if (error)
            *error = "A document holds 1 to 30 pages";
        return std::nullopt;
    }
    PmxWriter writer(minLineWords);
    size_t rows = 0;
    for (const PageImage& page : pages)
        rows += static_cast<size_t>(std::max(page.height, 0));
    // Reserves once, from the total row count of every page, instead of growing the stream page by
    // page.
    writer.reserve(rows * 225);
    for (const PageImage& page : pages)
        if (!writer.addPage(page, error))
            return std::nullopt;
    return writer.finish(error);
}

Status savePmx(const std::filesystem::path& path, std::span<const PageImage> pages,
               int minLineWords, unsigned mode) {
    std::string error;
    std::optional<std::string> bytes = encodePmx(pages, minLineWords, &error);
    if (!bytes)
        return Status::failure(error);
    return replaceFileContent(path, *bytes, static_cast<mode_t>(mode));
}

}  // namespace pelmar::imaging
