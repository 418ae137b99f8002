#include "pelmar/imaging/tiff_writer.h"

#include <new>

#include "pelmar/imaging/bit_order.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

constexpr uint16_t kShort = 3, kLong = 4;

void put16(std::string& out, size_t at, uint16_t value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct PagePlace {
    uint32_t width;
    uint32_t height;
    size_t firstByte;  // in the coded stream
    size_t bytes;
};

}  // namespace

std::optional<std::string> encodeTiff(std::span<const PageImage> pages, std::string* error) {
    if (pages.empty()) {
        *error = "no pages to write";
        return std::nullopt;
    }
    try {
        t4::CodedStream stream;
        std::vector<PagePlace> places;
        for (size_t n = 0; n < pages.size(); ++n) {
            if (pages[n].empty()) {
                *error = "page " + std::to_string(n + 1) + " is empty";
                return std::nullopt;
            }
            const bool wide = pages[n].width > kMaxTiffWidth;
            const PageImage scaled = wide ? scaleToFaxWidth(pages[n]) : PageImage{};
            const PageImage& page = wide ? scaled : pages[n];
            const size_t first = stream.bitPosition / 8;
            t4::encodeRows(page, t4::Framing::TiffRows, 0, stream);
            places.push_back({static_cast<uint32_t>(page.width), static_cast<uint32_t>(page.height),
                              first, stream.bitPosition / 8 - first});
        }
        const size_t dataStart = kTiffHeaderSize + kTiffDirectorySize * pages.size();
        const size_t dataBytes = stream.bitPosition / 8;
        if (dataStart + dataBytes > UINT32_MAX) {
            *error = "the pages do not fit in a TIFF file";
            return std::nullopt;
        }
        std::string out(dataStart + dataBytes, '\0');
        out[0] = 'I';
        out[1] = 'I';
        put16(out, 2, 42);
        put32(out, 4, kTiffHeaderSize);
        for (size_t n = 0; n < places.size(); ++n) {
            const PagePlace& place = places[n];
            const size_t at = kTiffHeaderSize + kTiffDirectorySize * n;
            put16(out, at, 9);
            // Photometric 0 (white is zero): the coding's white runs are white in every reader.
            const struct {
                uint16_t tag, type;
                uint32_t value;
            } entries[9] = {
                {256, kLong, place.width},
                {257, kLong, place.height},
                {258, kShort, 1},
                {259, kShort, 2},
                {262, kShort, 0},
                {273, kLong, static_cast<uint32_t>(dataStart + place.firstByte)},
                {277, kShort, 1},
                {278, kLong, place.height},
                {279, kLong, static_cast<uint32_t>(place.bytes)},
            };
            for (int e = 0; e < 9; ++e) {
                const size_t entry = at + 2 + 12 * static_cast<size_t>(e);
                put16(out, entry, entries[e].tag);
                put16(out, entry + 2, entries[e].type);
                put32(out, entry + 4, 1);
                if (entries[e].type == kShort)
                    put16(out, entry + 8, static_cast<uint16_t>(entries[e].value));
                else
                    put32(out, entry + 8, entries[e].value);
            }
            const bool last = n + 1 == places.size();
            put32(out, at + 2 + 12 * 9, last ? 0 : static_cast<uint32_t>(at + kTiffDirectorySize));
        }
        // The coder puts a byte's first bit in its least significant position; TIFF's default
        // fill order wants it in the most significant one.
        for (size_t i = 0; i < dataBytes; ++i)
            out[dataStart + i] = static_cast<char>(reversedBits(stream.bytes[i]));
        return out;
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return std::nullopt;
    }
}

Status saveTiff(const std::filesystem::path& path, std::span<const PageImage> pages) {
    std::string error;
    std::optional<std::string> bytes = encodeTiff(pages, &error);
    if (!bytes)
        return Status::failure(error);
    return replaceFileContent(path, *bytes, 0644);
}

}  // namespace pelmar::imaging
