// Received pages: chunking never changes the stored page, the page ends exactly at DLE ETX,
// result text inside page data does not end it, bounds hold for long pages and long calls.
#include <gtest/gtest.h>
#include <unistd.h>

#include "coded_lines.h"
#include "page_fixtures.h"
#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/page_worker_exports.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/t4_encoder.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/testing/file_size_limit.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::imaging {
namespace {

// Raw T.4 bytes with fax-line framing and no minimum line length, not yet shielded.
std::vector<uint8_t> coded(const PageImage& page) {
    t4::CodedStream stream;
    t4::encodeRows(page, t4::Framing::FaxLines, 0, stream);
    return stream.bytes;
}

// Page data as the modem sends it: shielded, DLE ETX, then the result line.
std::vector<uint8_t> onLine(const std::vector<uint8_t>& data) {
    // Doubles DLE bytes and adds DLE ETX. The result line after it must never be taken into the
    // page.
    std::string shielded =
        shieldDle(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), true);
    shielded += "\r\nNO CARRIER\r\n";
    return {shielded.begin(), shielded.end()};
}

// endAt is meaningful only when lastStatus is kPageDataEnded.
struct Fed {
    int lastStatus = kPageDataMore;
    size_t endAt = 0;  // position in the whole stream after the page's last byte
    bool sawRtc = false;
};

// Feeds consecutive slices and stops at the first Ended status, where endAt is the chunk's start
// plus what that call consumed. Earlier chunks are taken as consumed whole. sawRtc keeps any Rtc
// status seen along the way.
Fed feedInChunks(ReceiveWorker& worker, const std::vector<uint8_t>& stream, size_t chunk) {
    Fed fed;
    for (size_t at = 0; at < stream.size();) {
        size_t size = std::min(chunk, stream.size() - at);
        ReceiveWorker::FeedResult result = worker.feed(std::span(stream).subspan(at, size));
        fed.sawRtc = fed.sawRtc || result.status == kPageDataRtc;
        if (result.status == kPageDataEnded) {
            fed.lastStatus = kPageDataEnded;
            fed.endAt = at + result.consumed;
            return fed;
        }
        at += size;
    }
    return fed;
}

// Decodes the whole PMX file and returns an empty page, after a failed expectation, if the file or
// page is missing.
PageImage storedPage(const std::filesystem::path& file, int index) {
    std::optional<std::string> bytes = readWholeFile(file, nullptr);
    EXPECT_TRUE(bytes);
    if (!bytes)
        return {};
    std::optional<PmxDocument> document =
        decodePmx(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    EXPECT_TRUE(document);
    if (!document || index >= static_cast<int>(document->pages.size()))
        return {};
    return document->pages[static_cast<size_t>(index)];
}

// Reads only the header's page count; a missing file or unreadable header gives 0.
int storedPageCount(const std::filesystem::path& file) {
    std::optional<std::string> bytes = readWholeFile(file, nullptr);
    if (!bytes)
        return 0;
    auto header =
        parsePmxHeader(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    return header ? header->pageCount : 0;
}

// Each test gets its own temporary folder and a fresh worker.
class ReceiveWorkerTest : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name) const { return temp_.path() / name; }
    pelmar::testing::TempFolder temp_;
    ReceiveWorker worker_;
};

TEST_F(ReceiveWorkerTest, ChunkSizeNeverChangesTheStoredPage) {
    PageImage page = fixtures::businessLetterPage(kFaxWidth, 300);
    std::vector<uint8_t> stream = onLine(coded(page));
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{24}, size_t{255},
                         size_t{4096}, stream.size()}) {
        // Clears the worker's document state so each round writes chunks.pmx anew with this single
        // page at index 0, instead of adding to the same path.
        worker_.resetDocuments();
        ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
        Fed fed = feedInChunks(worker_, stream, chunk);
        EXPECT_EQ(fed.lastStatus, kPageDataEnded) << chunk;
        // The page ends right after DLE ETX, with the result line left unconsumed.
        EXPECT_EQ(fed.endAt, stream.size() - std::string_view("\r\nNO CARRIER\r\n").size())
            << chunk;
        // RTC is reported when it arrives before the chunk that ends the page.
        if (chunk == 1) {
            // With one-byte chunks, the chunk that completes RTC comes before the one holding DLE
            // ETX. Larger chunks can hold both, and then only Ended is reported.
            EXPECT_TRUE(fed.sawRtc);
        }
        StoredPage stored = worker_.finish(file("chunks.pmx"), false);
        ASSERT_TRUE(stored.stored) << stored.written.message();
        EXPECT_TRUE(storedPage(file("chunks.pmx"), 0).samePixels(page)) << chunk;
    }
}

TEST_F(ReceiveWorkerTest, EveryChunkSizeUpToAFewHundredGivesTheSamePage) {
    PageImage page = fixtures::randomPage(kFaxWidth, 24, 17, 40);
    std::vector<uint8_t> stream = onLine(coded(page));
    for (size_t chunk = 1; chunk <= 300; ++chunk) {
        worker_.resetDocuments();
        ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
        EXPECT_EQ(feedInChunks(worker_, stream, chunk).lastStatus, kPageDataEnded) << chunk;
        // An empty path skips the write, yet the page counts as stored and is read back through
        // lastStoredPage.
        ASSERT_TRUE(worker_.finish({}, false).stored) << chunk;
        ASSERT_NE(worker_.lastStoredPage(), nullptr);
        EXPECT_TRUE(worker_.lastStoredPage()->samePixels(page)) << chunk;
    }
}

TEST_F(ReceiveWorkerTest, DataEndingInDleEndsExactlyAtTheOddRunBeforeEtx) {
    // The page data's last byte is 0x10: on the line 10 10 10 03.
    PageImage page = fixtures::randomPage(kFaxWidth, 40, 7);
    // A trailing 0x10 is shielded to 10 10 and followed by DLE ETX, so the reader must pair the
    // first two as data and the third with ETX.
    std::vector<uint8_t> data = coded(page);
    data.push_back(0x10);
    std::vector<uint8_t> stream = onLine(data);
    size_t etx = stream.size() - std::string_view("\r\nNO CARRIER\r\n").size();
    ASSERT_EQ(stream[etx - 1], 0x03);
    ASSERT_EQ(stream[etx - 4], 0x10);
    // Splits the stream at every offset from 8 bytes before the end of DLE ETX up to it, so the
    // split falls inside the DLE run at each position. A DLE left over at a split is carried to
    // the next call.
    for (size_t cut = etx - 8; cut <= etx; ++cut) {
        ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
        ReceiveWorker::FeedResult first = worker_.feed(std::span(stream).first(cut));
        // Only a first part that holds the whole DLE ETX ends the page.
        EXPECT_EQ(first.status == kPageDataEnded, cut == etx) << cut;
        if (first.status != kPageDataEnded) {
            ReceiveWorker::FeedResult second = worker_.feed(std::span(stream).subspan(cut));
            EXPECT_EQ(second.status, kPageDataEnded) << cut;
            // The second call consumes only up to the ETX.
            EXPECT_EQ(cut + second.consumed, etx) << cut;
        }
        ASSERT_TRUE(worker_.finish({}, false).stored) << cut;
        EXPECT_TRUE(worker_.lastStoredPage()->samePixels(page)) << cut;
    }
}

TEST_F(ReceiveWorkerTest, ResultTextInsidePageDataDoesNotEndThePage) {
    PageImage page = fixtures::randomPage(kFaxWidth, 60, 3);
    std::vector<uint8_t> data = coded(page);
    // Each piece of a result line is broken by a byte that is not part of any line, so no whole
    // result line appears inside the data.
    std::string inside = "\r\nO\x12\r\nN\x34\r\nOK\x56\r\nNO CARRIER\x78";
    data.insert(data.begin() + 300, inside.begin(), inside.end());
    std::vector<uint8_t> stream = onLine(data);
    ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
    Fed fed = feedInChunks(worker_, stream, 7);
    // The page still ends only at DLE ETX, 300 bytes of page data past the inserted text.
    EXPECT_EQ(fed.endAt, stream.size() - std::string_view("\r\nNO CARRIER\r\n").size());
    ASSERT_TRUE(worker_.finish({}, false).stored);
    // The text went into the page as the bad line it makes; every other row is whole.
    EXPECT_EQ(worker_.lastStoredPage()->height, page.height);
}

TEST_F(ReceiveWorkerTest, AWholeResultLineEndsDataThatLacksDleEtx) {
    PageImage page = fixtures::randomPage(kFaxWidth, 60, 5);
    std::vector<uint8_t> data = coded(page);
    // Sent unshielded with no DLE ETX: only the whole result line can end the page.
    std::vector<uint8_t> stream = data;
    for (char c : std::string_view("\r\nNO CARRIER\r\nleft"))
        stream.push_back(static_cast<uint8_t>(c));
    ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
    Fed fed = feedInChunks(worker_, stream, 5);
    EXPECT_EQ(fed.lastStatus, kPageDataEnded);
    // Consumption stops at the result line's final LF, so the four bytes of "left" are not
    // consumed. The result line itself is cut from the stored data, which is why the page matches.
    EXPECT_EQ(fed.endAt, stream.size() - 4);
    ASSERT_TRUE(worker_.finish({}, false).stored);
    EXPECT_TRUE(worker_.lastStoredPage()->samePixels(page));
}

TEST_F(ReceiveWorkerTest, WhatFollowsRtcIsCountedNotStoredAndTheLinesAreReported) {
    PageImage page = fixtures::randomPage(kFaxWidth, 80, 13);
    std::vector<uint8_t> data = coded(page);
    // The demodulator's noise after RTC as the carrier drops.
    std::vector<uint8_t> noise(500);
    // Fills the noise with i * 37 + 11, kept to its low byte.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 37 + 11);
    // RTC as our encoder writes it, and with every EOL filled to its own word, as some
    // senders write it (fill between the EOLs).
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> pages = {
        {"packed RTC", data}, {"filled RTC", fixtures::CodedLines().rows(page).eols(6).bytes()}};
    for (const auto& [form, sent] : pages)
        for (size_t chunk : {size_t{1}, size_t{64}, size_t{4096}}) {
            SCOPED_TRACE(std::string(form) + ", chunks of " + std::to_string(chunk));
            std::vector<uint8_t> withNoise = sent;
            withNoise.insert(withNoise.end(), noise.begin(), noise.end());
            ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
            feedInChunks(worker_, onLine(withNoise), chunk);
            EXPECT_TRUE(worker_.rtcSeen());
            // Every byte after RTC up to DLE ETX is counted but not stored, so the count is at
            // least the noise length.
            EXPECT_GE(worker_.bytesAfterRtc(), noise.size());
            // RTC's EOLs add no rows.
            EXPECT_EQ(worker_.rows(), page.height);
            StoredPage stored = worker_.finish({}, false);
            ASSERT_TRUE(stored.stored);
            EXPECT_EQ(stored.lines, page.height);
            EXPECT_EQ(stored.badLines, 0);
            EXPECT_TRUE(worker_.lastStoredPage()->samePixels(page));
        }
    // A damaged row in the middle counts as a bad line, live and in the stored page.
    std::vector<uint8_t> damaged = data;
    // Flips bits in one byte in the middle of the coded page.
    damaged[damaged.size() / 2] ^= 0x5A;
    ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
    feedInChunks(worker_, onLine(damaged), 100);
    int live = worker_.badLines();
    StoredPage stored = worker_.finish({}, false);
    EXPECT_GT(live, 0);
    // The live bad-line count matches the count from the full decode done in finish.
    EXPECT_EQ(stored.badLines, live);
}

TEST_F(ReceiveWorkerTest, LongPagesStopAtTheRasterAndTheBufferAtItsBound) {
    std::vector<uint8_t> stream = onLine(coded(fixtures::randomPage(kFaxWidth, 5000, 9, 200)));
    ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
    feedInChunks(worker_, stream, 4096);
    StoredPage fine = worker_.finish(file("long.pmx"), false);
    // Rows past 3000 are not kept at fine resolution.
    EXPECT_EQ(fine.rows, 3000);
    ASSERT_TRUE(worker_.begin(1, kNormalResolution, nullptr));
    feedInChunks(worker_, stream, 4096);
    StoredPage normal = worker_.finish(file("long.pmx"), false);
    // At normal resolution the 3000 kept rows are doubled to 6000 when stored.
    EXPECT_EQ(normal.rows, 6000);  // stored at fine resolution
    // Same path, so this is the file's second page, at index 1.
    EXPECT_EQ(storedPage(file("long.pmx"), 1).height, 6000);

    // A stream with no end: the buffer stops at its bound and the page ends there.
    ASSERT_TRUE(worker_.begin(2, kFineResolution, nullptr));
    // Zero bytes never form DLE ETX or a result line, so only the buffer bound can end the page.
    std::vector<uint8_t> endless(100000, 0x00);
    int status = kPageDataMore;
    size_t fedBytes = 0;
    // Capped at twice the bound, so the test cannot spin forever if the bound were not enforced.
    while (status != kPageDataEnded && fedBytes < 2 * kMaxReceivedPageBytes) {
        status = worker_.feed(endless).status;
        fedBytes += endless.size();
    }
    EXPECT_EQ(status, kPageDataEnded);
    // feed truncates the buffer to exactly the bound.
    EXPECT_EQ(worker_.storedBytes(), kMaxReceivedPageBytes);
    worker_.finish({}, false);
}

TEST_F(ReceiveWorkerTest, ThirtyOnePagesOpenASecondFileAndShortPagesLeaveNoHole) {
    std::vector<uint8_t> page = onLine(coded(fixtures::randomPage(kFaxWidth, 20, 11)));
    // 100 zero bytes give no stored page and must not take a place in the file.
    std::vector<uint8_t> shortPage = onLine(std::vector<uint8_t>(100, 0x00));
    auto receive = [&](const std::vector<uint8_t>& stream) {
        EXPECT_TRUE(worker_.begin(0, kFineResolution, nullptr));
        feedInChunks(worker_, stream, 512);
        return worker_.finish(file("Fax0001.pmx"), false);
    };
    // Reserved owner-only, as the engine does; "-2" is another document already there.
    ASSERT_TRUE(replaceFileContent(file("Fax0001.pmx"), "", 0600));
    // An existing "-2" file makes the worker skip to "-3" for the continuation.
    ASSERT_TRUE(replaceFileContent(file("Fax0001-2.pmx"), "kept", 0644));
    EXPECT_FALSE(receive(shortPage).stored);
    StoredPage first = receive(page);
    // The failed short page left no hole, so the first real page is at index 0.
    EXPECT_EQ(first.index, 0);  // the next free place, not the engine's page count
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ(receive(page).index, i);
    // The 31st page no longer fits in the first file, which holds 30, and opens the continuation
    // file.
    StoredPage thirtyFirst = receive(page);
    EXPECT_TRUE(thirtyFirst.stored);
    EXPECT_EQ(thirtyFirst.file, file("Fax0001-3.pmx"));
    EXPECT_EQ(thirtyFirst.index, 0);
    EXPECT_TRUE(receive(page).stored);
    EXPECT_EQ(storedPageCount(file("Fax0001.pmx")), 30);
    EXPECT_EQ(storedPageCount(file("Fax0001-3.pmx")), 2);
    // The file that was already there is not touched.
    EXPECT_EQ(readWholeFile(file("Fax0001-2.pmx"), nullptr), "kept");
    // Rewritten page by page, both files stay owner-only.
    for (const char* name : {"Fax0001.pmx", "Fax0001-3.pmx"})
        EXPECT_EQ(std::filesystem::status(file(name)).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
}

TEST_F(ReceiveWorkerTest, AFailedWriteKeepsTheFileAsItWasAndReportsIt) {
    std::vector<uint8_t> page = onLine(coded(fixtures::randomPage(kFaxWidth, 20, 13)));
    ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
    feedInChunks(worker_, page, 100);
    EXPECT_TRUE(worker_.finish(file("in.pmx"), false).stored);
    // The disk is full: the page is not confirmed as stored, the file keeps page 1.
    ASSERT_TRUE(worker_.begin(1, kFineResolution, nullptr));
    feedInChunks(worker_, page, 100);
    StoredPage failed;
    {
        // Limits file size to the current one-page size, so rewriting with two pages fails.
        pelmar::testing::FileSizeLimit full(std::filesystem::file_size(file("in.pmx")));
        failed = worker_.finish(file("in.pmx"), false);
    }
    EXPECT_FALSE(failed.stored);
    EXPECT_FALSE(failed.written.ok());
    // The failed page was dropped from the worker, and the file still holds one page.
    EXPECT_EQ(storedPageCount(file("in.pmx")), 1);
    // A TIFF writer that fails is reported, not taken as stored.
    worker_.setTiffWriter([](const std::filesystem::path&, std::span<const PageImage>) {
        return Status::failure("disk full");
    });
    ASSERT_TRUE(worker_.begin(2, kFineResolution, nullptr));
    feedInChunks(worker_, page, 100);
    StoredPage tiff = worker_.finish(file("in.tif"), true);
    EXPECT_FALSE(tiff.stored);
    EXPECT_EQ(tiff.written.message(), "disk full");
}

TEST_F(ReceiveWorkerTest, PagesAreStoredAsTiffWhenAsked) {
    PageImage fine = fixtures::randomPage(kFaxWidth, 40, 31);
    PageImage normal = fixtures::randomPage(kFaxWidth, 30, 32);
    ASSERT_TRUE(worker_.begin(0, kFineResolution, nullptr));
    feedInChunks(worker_, onLine(coded(fine)), 200);
    EXPECT_TRUE(worker_.finish(file("Fax.tif"), true).stored);
    ASSERT_TRUE(worker_.begin(1, kNormalResolution, nullptr));
    feedInChunks(worker_, onLine(coded(normal)), 200);
    EXPECT_TRUE(worker_.finish(file("Fax.tif"), true).stored);
    TiffReadResult read = readTiffFile(file("Fax.tif"), 30);
    ASSERT_TRUE(read.ok()) << read.detail;
    ASSERT_EQ(read.pages.size(), 2u);
    EXPECT_TRUE(read.pages[0].samePixels(fine));
    // The normal-resolution page is stored stretched to twice its 30 rows.
    EXPECT_TRUE(read.pages[1].samePixels(stretchBlackWins(normal, kFaxWidth, 60)));
}

TEST(ReceiveExports, FlatFunctionsRunOnePageAndGnvUnshields) {
    pelmar::testing::TempFolder temp;
    PageImage page = fixtures::randomPage(kFaxWidth, 30, 21);
    std::vector<uint8_t> stream = onLine(coded(page));
    ASSERT_EQ(RecBegin(nullptr, 0, kFineResolution), 1);
    // Refused before begin is called, so the worker is left as it was.
    EXPECT_EQ(RecBegin(nullptr, 0, kFineResolution, 256), 0);  // block framing is not built
    // Starts the page again before feeding.
    ASSERT_EQ(RecBegin(nullptr, 0, kFineResolution), 1);
    // The whole stream in one call ends at DLE ETX.
    EXPECT_EQ(GNB(stream), kPageDataEnded);
    EXPECT_TRUE(HandleReceive((temp.path() / "r.pmx").string(), 0).stored);
    EXPECT_TRUE(storedPage(temp.path() / "r.pmx", 0).samePixels(page));

    // The literal is split so that b, c and e are not read into the hex escapes before them. The
    // explicit length of 12 counts every byte.
    std::string shielded(
        "a\x10\x10"
        "b\x10"
        "cd\x10\x10\x10\x03"
        "e",
        12);
    // DLE DLE gives 0x10, DLE c is dropped, and DLE DLE DLE ETX gives one 0x10 and an end that is
    // dropped, while the e after it is kept.
    GNV(shielded);
    // The explicit length of 6 keeps the 0x10 bytes in the comparison.
    EXPECT_EQ(shielded, std::string("a\x10"
                                    "bd\x10"
                                    "e",
                                    6));
}

}  // namespace
}  // namespace pelmar::imaging

namespace pelmar::imaging {
namespace {

// Line noise as page data: the worker never grows past its bounds and always finishes.
TEST(ReceiveWorkerNoise, RandomDataIsBoundedAndFinishes) {
    uint32_t seed = 99;
    // A linear congruential generator with a fixed seed, so every run feeds the same bytes; each
    // call returns the top byte of the state.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uint8_t>(seed >> 24);
    };
    for (int round = 0; round < 40; ++round) {
        ReceiveWorker worker;
        // Odd rounds use normal resolution and even rounds fine.
        ASSERT_TRUE(worker.begin(round, round % 2 ? kNormalResolution : kFineResolution, nullptr));
        // Chunk sizes range from 1 to 3000: round 0 gives 1, round 1 gives 98.
        std::vector<uint8_t> chunk(1 + round * 97 % 3000);
        int status = kPageDataMore;
        for (int reads = 0; reads < 50 && status != kPageDataEnded; ++reads) {
            for (uint8_t& b : chunk)
                b = (next() & 7) == 0 ? 0x10 : next();
            status = worker.feed(chunk).status;
            // The buffer must stay within its bound after every call, not only at the end.
            ASSERT_LE(worker.storedBytes(), kMaxReceivedPageBytes);
        }
        StoredPage stored = worker.finish({}, false);
        // At most 3000 fine rows, which doubles to 6000 when stretched at normal resolution.
        EXPECT_LE(stored.rows, 6000);
    }
}

}  // namespace
}  // namespace pelmar::imaging
