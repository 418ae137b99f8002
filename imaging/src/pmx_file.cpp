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
    if (read32(file, 4) != kPmxHeaderSize || read32(file, kVersionOffset) != kPmxVersion)
        return std::nullopt;
    PmxHeader header;
    header.pageCount = static_cast<uint16_t>(file[kCountOffset] | file[kCountOffset + 1] << 8);
    header.fileSize = read32(file, kFileSizeOffset);
    if (header.pageCount < 1 || header.pageCount > kMaxDocumentPages)
        return std::nullopt;
    for (int i = 0; i < kMaxDocumentPages; ++i)
        header.heights[i] = read32(file, kHeightsOffset + 4 * static_cast<size_t>(i));
    for (int i = 0; i < header.pageCount; ++i)
        if (header.heights[i] < 1 || header.heights[i] > kMaxStoredPageRows)
            return std::nullopt;
    return header;
}

std::optional<PmxDocument> decodePmx(std::span<const uint8_t> file, int maxPages) {
    std::optional<PmxHeader> header = parsePmxHeader(file);
    if (!header)
        return std::nullopt;
    int pages = header->pageCount;
    if (maxPages > 0)
        pages = std::min(pages, maxPages);
    PmxDocument document;
    t4::BitReader reader(file.subspan(kPmxHeaderSize));
    for (int n = 0; n < pages; ++n) {
        PageImage page = PageImage::filled(kFaxWidth, static_cast<int>(header->heights[n]));
        t4::DocumentPageResult result = t4::decodeDocumentPage(reader, page);
        document.droppedRows += result.droppedRows;
        if (page.height > 0)
            document.pages.push_back(std::move(page));
        if (!result.sawRtc) {
            document.complete = false;
            break;
        }
    }
    if (document.pages.empty())
        return std::nullopt;
    return document;
}

std::optional<std::string> encodePmx(std::span<const PageImage> pages, int minLineWords,
                                     std::string* error) {
    auto fail = [&](std::string message) -> std::optional<std::string> {
        if (error)
            *error = std::move(message);
        return std::nullopt;
    };
    if (pages.empty() || pages.size() > static_cast<size_t>(kMaxDocumentPages))
        return fail("A document holds 1 to 30 pages");
    std::string bytes(kPmxHeaderSize, '\0');
    std::memcpy(bytes.data(), kMagic, 4);
    write32(bytes, 4, kPmxHeaderSize);
    bytes[kCountOffset] = static_cast<char>(pages.size());
    write32(bytes, kVersionOffset, kPmxVersion);
    t4::CodedStream stream;
    size_t rows = 0;
    for (const PageImage& page : pages)
        rows += static_cast<size_t>(std::max(page.height, 0));
    stream.bytes.reserve(rows * 225);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageImage& page = pages[i];
        if (page.width != kFaxWidth || page.height < 1 ||
            static_cast<uint32_t>(page.height) > kMaxStoredPageRows)
            return fail("Page " + std::to_string(i + 1) + " is not 1728 pixels wide and 1 to " +
                        std::to_string(kMaxStoredPageRows) + " rows high");
        write32(bytes, kHeightsOffset + 4 * i, static_cast<uint32_t>(page.height));
        t4::encodeRows(page, t4::Framing::FaxLines, minLineWords, stream);
    }
    bytes.append(reinterpret_cast<const char*>(stream.bytes.data()), stream.bytes.size());
    write32(bytes, kFileSizeOffset, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

Status savePmx(const std::filesystem::path& path, std::span<const PageImage> pages,
               int minLineWords) {
    std::string error;
    std::optional<std::string> bytes = encodePmx(pages, minLineWords, &error);
    if (!bytes)
        return Status::failure(error);
    return replaceFileContent(path, *bytes, 0644);
}

}  // namespace pelmar::imaging
