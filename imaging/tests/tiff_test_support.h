// Helpers for the TIFF and bitmap tests: a builder of hand-made (and broken) TIFF files, pages
// as libtiff reads them, and running the command-line peers with their output captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "page_fixtures.h"
#include "pelmar/imaging/page_image.h"
#include "pelmar/testing/temp_folder.h"

extern char** environ;

namespace pelmar::imaging::tifftest {

// A little-endian TIFF put together entry by entry; values of more than 4 bytes go to an
// area after the directory. Nothing is checked: broken files are the point.
class TiffBuilder {
  public:
    struct Entry {
        uint16_t tag, type;
        uint32_t count;
        std::vector<uint32_t> values;  // stored inline or in the value area by the TIFF rule
        bool rawOffset = false;        // values[0] is the offset field as it stands
    };

    void add(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        entries_.push_back({tag, type, static_cast<uint32_t>(values.size()), std::move(values)});
    }
    void addRaw(uint16_t tag, uint16_t type, uint32_t count, uint32_t offsetField) {
        entries_.push_back({tag, type, count, {offsetField}, true});
    }
    void set(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        for (Entry& entry : entries_)
            if (entry.tag == tag) {
                entry = {tag, type, static_cast<uint32_t>(values.size()), std::move(values)};
                return;
            }
        add(tag, type, std::move(values));
    }
    void remove(uint16_t tag) {
        std::erase_if(entries_, [&](const Entry& e) { return e.tag == tag; });
    }

    // One page directory at `at` in `file` (grown as needed), its value area right behind it.
    // Returns the position of the next-directory field.
    size_t writeDirectory(std::string& file, size_t at) const {
        const size_t area = at + 2 + 12 * entries_.size() + 4;
        size_t areaEnd = area;
        file.resize(std::max(file.size(), area));
        put16(file, at, static_cast<uint16_t>(entries_.size()));
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            const size_t p = at + 2 + 12 * i;
            put16(file, p, e.tag);
            put16(file, p + 2, e.type);
            put32(file, p + 4, e.count);
            const size_t size = e.type == 3 ? 2 : e.type == 1 ? 1 : 4;
            if (e.rawOffset) {
                put32(file, p + 8, e.values[0]);
                continue;
            }
            size_t target = p + 8;
            if (size * e.values.size() > 4) {
                target = areaEnd;
                put32(file, p + 8, static_cast<uint32_t>(areaEnd));
                areaEnd += size * e.values.size();
                file.resize(std::max(file.size(), areaEnd));
            }
            for (size_t v = 0; v < e.values.size(); ++v) {
                if (size == 1)
                    file[target + v] = static_cast<char>(e.values[v]);
                else if (size == 2)
                    put16(file, target + 2 * v, static_cast<uint16_t>(e.values[v]));
                else
                    put32(file, target + 4 * v, e.values[v]);
            }
        }
        return area - 4;
    }

    static void put16(std::string& f, size_t at, uint16_t v) {
        if (f.size() < at + 2)
            f.resize(at + 2);
        f[at] = static_cast<char>(v & 0xFF);
        f[at + 1] = static_cast<char>(v >> 8);
    }
    static void put32(std::string& f, size_t at, uint32_t v) {
        if (f.size() < at + 4)
            f.resize(at + 4);
        for (int i = 0; i < 4; ++i)
            f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    static std::string header() { return std::string("II\x2A\0\x08\0\0\0", 8); }

  private:
    std::vector<Entry> entries_;
};

// The top rows of a full-height business letter (the fixture draws at fixed rows, so it is
// always made 2200 rows high). Width at least 1600.
inline PageImage letterPage(int width, int height) {
    PageImage page = fixtures::businessLetterPage(width, 2200);
    page.height = height;
    page.bytes.resize(page.stride() * static_cast<size_t>(height));
    return page;
}

// Uncompressed rows as a TIFF stores them, white is zero: 1 bits are black.
inline std::string whiteIsZeroRows(const PageImage& page) {
    const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
    std::string rows(rowBytes * static_cast<size_t>(page.height), '\0');
    for (int y = 0; y < page.height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            rows[y * rowBytes + i] = static_cast<char>(~page.row(y)[i]);
    return rows;
}

// Every page of a TIFF file as libtiff decodes and a viewer shows it (photometric applied).
inline std::vector<PageImage> libtiffPages(const std::filesystem::path& path) {
    std::vector<PageImage> pages;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return pages;
    do {
        uint32_t width = 0, height = 0, subfile = 0;
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfile);
        if (subfile & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK))
            continue;
        PageImage page = PageImage::filled(static_cast<int>(width), static_cast<int>(height));
        std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)));
        for (uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, line.data(), y, 0) < 0)
                return {};
            for (uint32_t x = 0; x < width; ++x) {
                const bool bit = (line[x / 8] >> (7 - x % 8)) & 1;
                page.setPixel(static_cast<int>(x), static_cast<int>(y),
                              photometric == PHOTOMETRIC_MINISBLACK ? bit : !bit);
            }
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return pages;
}

// Writes pages with libtiff, uncompressed and white-is-zero, at the given vertical resolution.
inline void writeLibtiffPages(const std::filesystem::path& path,
                              const std::vector<PageImage>& pages,
                              const std::vector<float>& yResolutions) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    for (size_t n = 0; n < pages.size(); ++n) {
        const PageImage& page = pages[n];
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 64u);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, yResolutions[n]);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(n),
                     static_cast<uint16_t>(pages.size()));
        std::string rows = whiteIsZeroRows(page);
        const size_t rowBytes = (static_cast<size_t>(page.width) + 7) / 8;
        for (int y = 0; y < page.height; ++y)
            TIFFWriteScanline(tiff, rows.data() + y * rowBytes, static_cast<uint32_t>(y), 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

struct ToolRun {
    int status = -1;     // exit status; -1 when the program could not start
    std::string output;  // standard output and standard error together
};

// Runs a peer program (looked up in PATH) with its output captured in a file of the folder.
inline ToolRun runTool(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    ToolRun run;
    const std::filesystem::path log = folder / "tool-output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.output = testing::readFile(log);
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

inline bool haveTool(const char* name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (std::filesystem::exists(std::filesystem::path(dir) / name))
            return true;
    return false;
}

}  // namespace pelmar::imaging::tifftest
