/*
 * Inspects a file that starts as a zip archive, as office documents do, before LibreOffice opens
 * it; other files pass with no answer. The end record is found in the file's tail, followed to the
 * zip64 record when its fields are at their maximum, and the central directory is read in one
 * piece. Each entry's uncompressed size is added up, and the archive is refused with a message for
 * too many entries, too large a total, an implausible packing ratio or a damaged structure.
 */
#include "pelmar/console/prepare/office_archive_check.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace pelmar::console {
namespace {

// Record signatures as read little-endian from the file.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
// The fixed part of the end record; its comment length field cannot exceed kMaxComment.
constexpr size_t kEndRecordSize = 22;
constexpr size_t kMaxComment = 0xFFFF;
// A table of contents larger than this is itself a sign of a crafted file.
constexpr std::uint64_t kMaxDirectoryBytes = 64ull << 20;

// Reads a little-endian number: bytes 50 4B 03 04 give 0x04034b50.
std::uint64_t le(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// clear drops end-of-file or failure flags left by an earlier read so the seek works; a short read
// returns false, with out still resized to count.
bool readAt(std::ifstream& in, std::uint64_t offset, size_t count, std::vector<unsigned char>& out) {
    out.resize(count);
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
    return static_cast<size_t>(in.gcount()) == count;
}

// Rounds up to whole mebibytes: 1 byte gives "1", 1048576 gives "1", 1048577 gives "2".
std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

// Builds each refusal message in the chosen language.
struct Refusal {
    bool russian;
    std::string damaged() const {
        return russian ? "архив документа повреждён" : "the document's archive is damaged";
    }
    std::string tooLarge(std::uint64_t declared, std::uint64_t limit) const {
        return russian ? "документ разворачивается в " + megabytes(declared) +
                             " МБ, допустимо не более " + megabytes(limit) + " МБ"
                       : "the document expands to " + megabytes(declared) +
                             " MB, more than the " + megabytes(limit) + " MB allowed";
    }
    std::string tooManyEntries(std::uint64_t count) const {
        return russian ? "в архиве документа слишком много частей: " + std::to_string(count)
                       : "the document's archive has too many parts: " + std::to_string(count);
    }
    std::string packedTooTightly(const std::string& name) const {
        return russian ? "часть архива сжата неправдоподобно сильно: " + name
                       : "a part of the archive is packed implausibly tightly: " + name;
    }
};

}  // namespace

std::optional<std::string> refuseOversizedArchive(const std::filesystem::path& file,
                                                  const ArchiveLimits& limits, bool russian) {
    const Refusal say{russian};
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> buffer;
    // A file that cannot be opened or does not start with a local header is not checked here and
    // is left to the converter.
    if (!in || !readAt(in, 0, 4, buffer) || le(buffer.data(), 4) != kLocalHeader)
        return std::nullopt;
    in.clear();
    in.seekg(0, std::ios::end);
    const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
    if (size < kEndRecordSize)
        return say.damaged();

    // The end record lies in the last 22 bytes plus at most a 64 KiB comment.
    const std::uint64_t tail = std::min<std::uint64_t>(size, kEndRecordSize + kMaxComment);
    if (!readAt(in, size - tail, static_cast<size_t>(tail), buffer))
        return say.damaged();
    std::optional<size_t> end;
    // Scans backward from the last place a whole end record fits, so the last signature wins; with
    // a 100-byte tail the first position tried is 78.
    for (size_t at = buffer.size() - kEndRecordSize + 1; at-- > 0;)
        if (le(&buffer[at], 4) == kEndOfDirectory) {
            end = at;
            break;
        }
    if (!end)
        return say.damaged();
    const std::uint64_t endOffset = size - tail + *end;
    // Within the end record, offset 10 holds the total entry count, 12 the directory size and 16
    // its offset.
    std::uint64_t entries = le(&buffer[*end + 10], 2);
    std::uint64_t directorySize = le(&buffer[*end + 12], 4);
    std::uint64_t directoryOffset = le(&buffer[*end + 16], 4);

    // Zip64: the real figures are in a record the locator just before the end record names.
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        std::vector<unsigned char> locator, record;
        // The 20-byte locator sits right before the end record; its offset 8 gives the zip64 end
        // record's position.
        if (endOffset < 20 || !readAt(in, endOffset - 20, 20, locator) ||
            le(locator.data(), 4) != kZip64Locator)
            return say.damaged();
        const std::uint64_t recordOffset = le(&locator[8], 8);
        if (recordOffset > size - 56 || !readAt(in, recordOffset, 56, record) ||
            le(record.data(), 4) != kZip64End)
            return say.damaged();
        // In the zip64 end record, offsets 32, 40 and 48 hold entries, directory size and
        // directory offset.
        entries = le(&record[32], 8);
        directorySize = le(&record[40], 8);
        directoryOffset = le(&record[48], 8);
    }
    if (entries > limits.maxEntries)
        return say.tooManyEntries(entries);
    // Written as a subtraction so that offset plus size cannot overflow; the directory must lie
    // within the file.
    if (directorySize > kMaxDirectoryBytes || directoryOffset > size ||
        directorySize > size - directoryOffset)
        return say.damaged();

    std::vector<unsigned char> directory;
    if (!readAt(in, directoryOffset, static_cast<size_t>(directorySize), directory))
        return say.damaged();
    std::uint64_t expanded = 0;
    size_t at = 0;
    for (std::uint64_t n = 0; n < entries; ++n) {
        // Each central header has a 46-byte fixed part: sizes at 20 and 24, name, extra and
        // comment lengths at 28, 30 and 32.
        if (directory.size() - at < 46 || le(&directory[at], 4) != kCentralHeader)
            return say.damaged();
        std::uint64_t packed = le(&directory[at + 20], 4);
        std::uint64_t unpacked = le(&directory[at + 24], 4);
        const size_t nameLength = static_cast<size_t>(le(&directory[at + 28], 2));
        const size_t extraLength = static_cast<size_t>(le(&directory[at + 30], 2));
        const size_t commentLength = static_cast<size_t>(le(&directory[at + 32], 2));
        // The name, extra field and comment must fit in what is left of the directory.
        if (directory.size() - at - 46 < nameLength + extraLength + commentLength)
            return say.damaged();
        const std::string name(reinterpret_cast<const char*>(&directory[at + 46]), nameLength);
        // Sizes too large for 32 bits are in the zip64 extra field, unpacked size first.
        if (unpacked == 0xFFFFFFFF || packed == 0xFFFFFFFF) {
            size_t extra = at + 46 + nameLength;
            const size_t extraEnd = extra + extraLength;
            bool found = false;
            // Walks the extra field's blocks, each an id and a length before its data; id 1 is the
            // zip64 block.
            while (extraEnd - extra >= 4) {
                const std::uint64_t id = le(&directory[extra], 2);
                const size_t length = static_cast<size_t>(le(&directory[extra + 2], 2));
                if (extraEnd - extra - 4 < length)
                    return say.damaged();
                if (id == 0x0001) {
                    size_t field = extra + 4;
                    const size_t fieldEnd = field + length;
                    // The zip64 block holds only the sizes whose header field is at its maximum,
                    // unpacked size before packed.
                    if (unpacked == 0xFFFFFFFF) {
                        if (fieldEnd - field < 8)
                            return say.damaged();
                        unpacked = le(&directory[field], 8);
                        field += 8;
                    }
                    if (packed == 0xFFFFFFFF) {
                        if (fieldEnd - field < 8)
                            return say.damaged();
                        packed = le(&directory[field], 8);
                    }
                    found = true;
                    break;
                }
                extra += 4 + length;
            }
            // Sizes marked as too large for 32 bits without a zip64 block mean the directory
            // cannot be trusted.
            if (!found)
                return say.damaged();
        }
        // Saturating sum, so a huge declared size cannot wrap the total round to a small number.
        expanded = unpacked > UINT64_MAX - expanded ? UINT64_MAX : expanded + unpacked;
        if (expanded > limits.maxExpandedBytes)
            return say.tooLarge(expanded, limits.maxExpandedBytes);
        // Only entries of at least ratioCheckedFrom bytes are judged; a packed size of 0 counts as
        // 1. E.g. 104857600 unpacked from 102400 packed is a ratio of 1024.
        if (unpacked >= limits.ratioCheckedFrom && unpacked / std::max<std::uint64_t>(packed, 1) >
                                                       limits.maxRatio)
            return say.packedTooTightly(name);
        // Steps past this header's fixed and variable parts to the next one.
        at += 46 + nameLength + extraLength + commentLength;
    }
    return std::nullopt;
}

}  // namespace pelmar::console
