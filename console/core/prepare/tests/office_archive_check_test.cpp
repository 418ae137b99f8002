// Office archives are judged by their table of contents before LibreOffice sees them: what
// they declare they expand to, how many parts they have, how tightly a part is packed, and
// whether the table can be read at all.
#include "pelmar/console/prepare/office_archive_check.h"

#include <gtest/gtest.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

// One archive member as its table of contents declares it. `packed` also sets how many filler
// bytes follow its local header.
struct Entry {
    std::string name;
    std::uint64_t packed;
    std::uint64_t unpacked;
};

// Appends `value` little-endian, lowest byte first, in exactly `bytes` bytes; higher bits are
// dropped. For example, put(out, 0x0403, 2) appends 0x03, then 0x04.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip archive as far as its table of contents goes: local headers with `packed` bytes of
// filler, the central directory, and the end record; sizes past 32 bits in zip64 form.
std::string archive(const std::vector<Entry>& entries, bool zip64 = false) {
    std::string body, directory;
    for (const Entry& e : entries) {
        const std::uint64_t offset = body.size();
        // 0xFFFFFFFF itself counts as wide, since that value is the zip64 marker. A wide entry
        // gets placeholder sizes here and its real sizes in the zip64 extra field.
        const bool wide = zip64 || e.unpacked >= 0xFFFFFFFF || e.packed >= 0xFFFFFFFF;
        put(body, 0x04034b50, 4);
        // Version, flags, method, time, date and CRC, all zero.
        body.append(14, '\0');
        put(body, wide ? 0xFFFFFFFF : e.packed, 4);
        put(body, wide ? 0xFFFFFFFF : e.unpacked, 4);
        put(body, e.name.size(), 2);
        put(body, 0, 2);
        body += e.name;
        // Capped so that an entry declaring gigabytes still makes a small file; the check reads
        // only the table of contents.
        body.append(static_cast<size_t>(std::min<std::uint64_t>(e.packed, 4096)), 'x');

        put(directory, 0x02014b50, 4);
        directory.append(16, '\0');
        put(directory, wide ? 0xFFFFFFFF : e.packed, 4);
        put(directory, wide ? 0xFFFFFFFF : e.unpacked, 4);
        put(directory, e.name.size(), 2);
        // 20 = 2-byte id + 2-byte length + two 8-byte sizes.
        put(directory, wide ? 20 : 0, 2);  // extra field
        put(directory, 0, 2);              // comment
        // Disk number and internal and external attributes, then the local header's offset.
        directory.append(8, '\0');
        put(directory, offset, 4);
        directory += e.name;
        if (wide) {
            // The zip64 extra field holds the unpacked size before the packed one.
            put(directory, 0x0001, 2);
            put(directory, 16, 2);
            put(directory, e.unpacked, 8);
            put(directory, e.packed, 8);
        }
    }
    std::string out = body + directory;
    if (zip64) {
        // Offset of the zip64 end record, which the locator below points back to.
        const std::uint64_t record = out.size();
        put(out, 0x06064b50, 4);
        // The size of the rest of the record after this field.
        put(out, 44, 8);
        out.append(12, '\0');
        put(out, entries.size(), 8);
        put(out, entries.size(), 8);
        put(out, directory.size(), 8);
        put(out, body.size(), 8);
        // The zip64 locator: disk 0, the record's offset, and one disk in all.
        put(out, 0x07064b50, 4);
        put(out, 0, 4);
        put(out, record, 8);
        put(out, 1, 4);
    }
    put(out, 0x06054b50, 4);
    out.append(4, '\0');
    // The 0xFFFF and 0xFFFFFFFF placeholders send a reader on to the zip64 record.
    put(out, zip64 ? 0xFFFF : entries.size(), 2);
    put(out, zip64 ? 0xFFFF : entries.size(), 2);
    put(out, zip64 ? 0xFFFFFFFF : directory.size(), 4);
    // The directory starts right after the local headers, so its offset is the body's size.
    put(out, zip64 ? 0xFFFFFFFF : body.size(), 4);
    put(out, 0, 2);
    return out;
}

TEST(OfficeArchiveCheck, RefusesWhatTheTableOfContentsGivesAway) {
    // Worked limits: 200 + 100 MiB gives 300 MB, over the 256 MB cap. 5 MiB packed into 5000 bytes
    // is about a thousand to one. 1 << 40 bytes is 1048576 MB.
    const std::uint64_t MiB = 1 << 20;
    std::vector<Entry> manyParts;
    for (int i = 0; i < 30; ++i)
        manyParts.push_back({"word/part" + std::to_string(i) + ".xml", 10, 20});
    // The last 30 bytes cover the whole 22-byte end record and part of the directory, so "cut
    // short" leaves no readable table.
    const std::string damaged = archive({{"word/document.xml", 100, 400}});
    const struct {
        const char* what;
        std::string bytes;
        const char* refusal;  // a piece of the English reason, or "" when accepted
    } cases[] = {
        {"an ordinary document", archive({{"word/document.xml", 3000, 20000}, {"[x].xml", 9, 9}}),
         ""},
        {"not an archive at all", "{\\rtf1 hello}", ""},
        {"well packed text under a megabyte", archive({{"a.xml", 1000, 900 * 1024}}), ""},
        {"4 GiB of zeros in 4 MiB", archive({{"word/document.xml", 4 * MiB, 4096 * MiB}}),
         "expands to 4096 MB, more than the 256 MB"},
        {"many parts adding up", archive({{"a.xml", 90 * MiB, 200 * MiB}, {"b.xml", 90 * MiB,
                                                                           100 * MiB}}),
         "expands to 300 MB"},
        {"a part packed a thousand to one", archive({{"word/media/x.bin", 5000, 5 * MiB}}),
         "implausibly tightly: word/media/x.bin"},
        {"zip64 sizes", archive({{"word/document.xml", 64 * MiB, 1ull << 40}}, true),
         "expands to 1048576 MB"},
        {"too many parts", archive(manyParts), "too many parts: 30"},
        {"cut short", damaged.substr(0, damaged.size() - 30), "damaged"},
        {"table pointing past the end", [&] {
             std::string bad = damaged;
             // The end record ends with the 4-byte directory offset and a 2-byte comment length,
             // so size - 3 is the offset's high byte. 0x7f there points about 2 GB past the file.
             bad[bad.size() - 3] = '\x7f';  // the directory's offset, high byte
             return bad;
         }(),
         "damaged"},
    };
    pelmar::testing::TempFolder temp;
    ArchiveLimits limits;
    // 25 lets the two-part archives through but refuses the 30 parts.
    limits.maxEntries = 25;
    for (const auto& c : cases) {
        const fs::path file = temp.path() / "letter.docx";
        pelmar::testing::writeFile(file, c.bytes);
        // Returns the refusal text, or nullopt when the file is accepted. False gives the English
        // reason, and true gives the Russian one checked below.
        const std::optional<std::string> why = refuseOversizedArchive(file, limits, false);
        if (std::string(c.refusal).empty()) {
            EXPECT_FALSE(why) << c.what << ": " << *why;
        } else {
            ASSERT_TRUE(why) << c.what;
            EXPECT_NE(why->find(c.refusal), std::string::npos) << c.what << ": " << *why;
        }
    }
    pelmar::testing::writeFile(temp.path() / "bomb.docx",
                               archive({{"word/document.xml", 4 * MiB, 4096 * MiB}}));
    EXPECT_EQ(refuseOversizedArchive(temp.path() / "bomb.docx", limits, true),
              "документ разворачивается в 4096 МБ, допустимо не более 256 МБ");
}

}  // namespace
}  // namespace pelmar::console
