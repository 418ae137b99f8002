/*
 * Builds the pages a remote machine sends, writes them as the G3 TIFF the calling machine reads,
 * reads stored documents back as pixel rows, and counts pixels that differ from what was sent.
 * ReceiveRig wires a LineAccess, an Engine and a FaxReceiver around one RecordingHost whose trace,
 * statuses and journal the tests inspect. A rig is used in order: construct it, call initialise()
 * to open the modem for incoming calls, then receive() once with a time limit.
 */
#include "receive_rig.h"

#include <tiffio.h>

#include <future>
#include <random>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::engine::rxtest {

using ::vline::testing::Page;

// Every page is 1728 pixels wide and starts all white (0). The generator is seeded, so the same
// seed always gives the same page and a test can compare against its own copy. Text lines start at
// row 20 and repeat every 24 rows while top + 16 < rows. For 48 rows only top = 20 fits, because
// top = 44 gives 60, which is not below 48. A block is at most 14 rows high and ends before column
// 1630, so it always stays inside the page.
Page makePage(int rows, int seed) {
    Page page;
    page.width = 1728;
    page.rows.assign(rows, std::vector<uint8_t>(1728, 0));
    std::mt19937 random(static_cast<unsigned>(seed));
    // Lines of "words": blocks 6..30 pixels wide, 8..14 rows high, with gaps between.
    for (int top = 20; top + 16 < rows; top += 24) {
        // Each text line begins at a random indent of 80 to 119 pixels.
        for (int x = 80 + static_cast<int>(random() % 40); x < 1600;) {
            int width = 6 + static_cast<int>(random() % 25);
            int height = 8 + static_cast<int>(random() % 7);
            for (int r = top; r < top + height; ++r)
                for (int c = x; c < x + width; ++c)
                    page.rows[r][c] = 1;
            // The gap to the next block is 3 to 22 pixels. The loop ends once x reaches 1600.
            x += width + 3 + static_cast<int>(random() % 20);
        }
    }
    return page;
}

// Uses one-dimensional CCITT Group 3 coding (GROUP3OPTIONS 0) with MINISWHITE, so a set bit is
// black, which matches a Page's 1 = black. Resolution is 204 × 196 for fine and 204 × 98 for
// normal.
bool writeFaxTiff(const std::filesystem::path& path, const std::vector<Page>& pages, bool fine) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return false;
    int number = 0;
    for (const Page& page : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.rows.size()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(page.rows.size()));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Page numbers count from 0, and each page also carries the total page count.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, number++, static_cast<int>(pages.size()));
        // One packed scanline holds (1728 + 7) / 8 = 216 bytes.
        std::vector<uint8_t> line((page.width + 7) / 8);
        for (size_t r = 0; r < page.rows.size(); ++r) {
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < page.width; ++x)
                if (page.rows[r][x])
                    line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            // On a failed scanline the file is closed and false is returned, and the partly
            // written file stays on disk.
            if (TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(r), 0) < 0) {
                TIFFClose(tif);
                return false;
            }
        }
        // Each page gets its own TIFF directory, so the reader sees one page per directory.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

// Anything not ending in .pmx is read as TIFF. A file that cannot be read or decoded gives an
// empty vector, the same result as a document with no pages.
std::vector<Page> readStoredPages(const std::filesystem::path& path) {
    if (path.extension() != ".pmx")
        return ::vline::testing::readTiffPages(path);
    std::vector<Page> pages;
    std::string error;
    auto bytes = readWholeFile(path, &error);
    if (!bytes)
        return pages;
    auto document = imaging::decodePmx(
        std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!document)
        return pages;
    for (const imaging::PageImage& image : document->pages) {
        Page page;
        page.width = image.width;
        for (int y = 0; y < image.height; ++y) {
            std::vector<uint8_t> row(image.width);
            for (int x = 0; x < image.width; ++x)
                row[x] = image.isWhite(x, y) ? 0 : 1;
            page.rows.push_back(std::move(row));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

// Normal pages are stored at fine resolution, so stored row r is compared with sent row r /
// factor. With a sent normal page of 150 rows the stored page must have 300, and stored rows 0 and
// 1 both come from sent row 0. A width or height mismatch returns -1.
long differingFromSent(const Page& sent, const Page& stored, bool fine) {
    size_t factor = fine ? 1 : 2;
    if (sent.width != stored.width || stored.rows.size() != sent.rows.size() * factor)
        return -1;
    long differing = 0;
    for (size_t r = 0; r < stored.rows.size(); ++r)
        for (int x = 0; x < sent.width; ++x)
            differing += sent.rows[r / factor][x] != stored.rows[r][x];
    return differing;
}

// access is built before engine, which takes *access, and engine before receiver, which takes
// *engine. Members are destroyed in reverse, so the receiver goes first. showTrace fills
// host.traced, which the tests search for frame and status text.
ReceiveRig::ReceiveRig(const std::filesystem::path& folder, const std::string& port,
                       ReceiveSettings settings) {
    line::LineAccessConfig config;
    config.lockFolders = {folder / "lock", folder / "fallback"};
    access = std::make_unique<line::LineAccess>(config);
    EngineSettings engineSettings;
    engineSettings.portDevice = port;
    engineSettings.showTrace = true;
    engineSettings.waitCalls = 1;
    engineSettings.useVoiceForAnswering = false;
    engine = std::make_unique<Engine>(host, *access, engineSettings);
    // Defaults apply only where the caller left the inbox or the fax number empty.
    if (settings.inBox.empty())
        settings.inBox = folder / "InBox";
    if (settings.identity.faxNumber.empty())
        settings.identity = {"7", "812", "5550100"};
    receiver = std::make_unique<FaxReceiver>(*engine, host, settings);
}

bool ReceiveRig::initialise() {
    InitOptions options;
    options.waitForCalls = true;
    return engine->initModem(options);
}

// If receiveFax has not finished within the limit, the engine is stopped and the call is still
// awaited. So the result is always receiveFax's own, and duration_ includes the time the stop
// took.
bool ReceiveRig::receive(std::chrono::seconds limit) {
    auto start = std::chrono::steady_clock::now();
    auto done = std::async(std::launch::async,
                           [this] { return receiver->receiveFax(ReceiveMode::answer); });
    if (done.wait_for(limit) != std::future_status::ready) {
        engine->stop();
        done.wait();
    }
    duration_ = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return done.get();
}

}  // namespace pelmar::engine::rxtest
