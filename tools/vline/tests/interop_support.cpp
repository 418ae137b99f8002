/*
 * Test helpers for interop runs. They decode TIFF fax pages into one byte per pixel and compare
 * sent and received pages, build test pages by running efix and tiffcp as child processes, parse
 * "result" lines into key/value maps, and drive a modem port with AT commands. AtPort keeps every
 * byte it reads in seen_, which send, waitFor and drain share. waitFor searches all of seen_, not
 * just new bytes, so command clears it with forget before it sends. Otherwise an earlier reply
 * could satisfy the wait.
 */
#include "interop_support.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <tiffio.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "pelmar/vline/child_process.h"

namespace vline::testing {

std::vector<Page> readTiffPages(const std::filesystem::path& path) {
    std::vector<Page> pages;
    // A null handler silences libtiff's warnings for the whole process, not only for this file.
    TIFFSetWarningHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    // A file that cannot be opened gives an empty list, the same as a file with no pages.
    if (!tif)
        return pages;
    do {
        uint32_t width = 0, height = 0;
        // The default applies when the tag is absent: bit 1 means black, which matches the Page
        // convention.
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        Page page;
        page.width = static_cast<int>(width);
        std::vector<uint8_t> line(TIFFScanlineSize(tif));
        // A failed scanline read stops the page there, so that page ends up shorter than its
        // height.
        for (uint32_t r = 0; r < height; ++r) {
            if (TIFFReadScanline(tif, line.data(), r) < 0)
                break;
            std::vector<uint8_t> row(width);
            for (uint32_t x = 0; x < width; ++x) {
                // Pixels are packed most significant bit first; x = 10 reads bit 5 of byte 1.
                bool bit = (line[x / 8] >> (7 - x % 8)) & 1;
                // Under MINISBLACK the bit is inverted, so every Page stores 1 for black whatever
                // the file's photometric.
                row[x] = photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit;
            }
            page.rows.push_back(std::move(row));
        }
        pages.push_back(std::move(page));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

long differingPixels(const Page& sent, const Page& received, size_t bandRows, size_t headerRows) {
    // The received page must be exactly bandRows taller and the same width; otherwise the result
    // is -1.
    if (sent.width != received.width || received.rows.size() != sent.rows.size() + bandRows)
        return -1;
    long differing = 0;
    // Rows are compared with a bandRows offset, skipping sent rows the header covered. Take
    // bandRows 10 and headerRows 15 on a 100-row page: comparison starts at sent row 5 against
    // received row 15. When headerRows is no more than bandRows, every sent row is compared.
    for (size_t r = headerRows > bandRows ? headerRows - bandRows : 0; r < sent.rows.size(); ++r)
        for (int x = 0; x < sent.width; ++x)
            differing += sent.rows[r][x] != received.rows[r + bandRows][x];
    return differing;
}

std::vector<std::string> makeTestPages(const std::filesystem::path& folder) {
    const std::vector<std::string> texts = {
        "Page one from the virtual line\n\nThe quick brown fox jumps over the lazy dog.\n"
        "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\n",
        "Page two\n\nABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz\n"
        "################################################################\n"};
    std::vector<std::string> paths;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::filesystem::path text = folder / ("page" + std::to_string(i + 1) + ".txt");
        std::ofstream(text) << texts[i];
        std::string tif = (folder / ("page" + std::to_string(i + 1) + ".tif")).string();
        pelmar::vline::ChildProcess efix;
        std::string error;
        // Any failed start, or a non-zero or timed-out exit, makes the whole function return an
        // empty list, so callers can check for exactly three paths.
        if (!efix.start(
                {"efix", "-i", "text", "-o", "tiffg3", "-p", "215x50mm", "-n", tif, text.string()},
                (folder / "efix.log").string(), &error) ||
            efix.wait(std::chrono::seconds(20)) != 0)
            return {};
        paths.push_back(tif);
    }
    std::string both = (folder / "both.tif").string();
    pelmar::vline::ChildProcess tiffcp;
    std::string error;
    // tiffcp joins the two single-page files into one two-page TIFF, which becomes the third path.
    if (!tiffcp.start({"tiffcp", paths[0], paths[1], both}, (folder / "tiffcp.log").string(),
                      &error) ||
        tiffcp.wait(std::chrono::seconds(20)) != 0)
        return {};
    paths.push_back(both);
    return paths;
}

std::vector<std::map<std::string, std::string>> readResults(const std::filesystem::path& path) {
    std::vector<std::map<std::string, std::string>> results;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Only lines beginning "result " are parsed; any other output in the file is skipped.
        if (line.rfind("result ", 0) != 0)
            continue;
        std::map<std::string, std::string> fields;
        // 7 skips the "result " prefix.
        size_t i = 7;
        while (i < line.size()) {
            size_t eq = line.find('=', i);
            if (eq == std::string::npos)
                break;
            std::string key = line.substr(i, eq - i);
            std::string value;
            size_t next;
            // A quoted value runs to the next quote, and next jumps past that quote and the
            // following space. For result ident="A B" pages=2 this gives ident=A B and pages=2. An
            // unclosed quote takes the rest of the line.
            if (eq + 1 < line.size() && line[eq + 1] == '"') {
                size_t close = line.find('"', eq + 2);
                value = line.substr(eq + 2, close - eq - 2);
                next = close == std::string::npos ? line.size() : close + 2;
            } else {
                size_t space = line.find(' ', eq);
                value = line.substr(
                    eq + 1, space == std::string::npos ? std::string::npos : space - eq - 1);
                next = space == std::string::npos ? line.size() : space + 1;
            }
            // A repeated key keeps the last value.
            fields[key] = value;
            i = next;
        }
        results.push_back(std::move(fields));
    }
    return results;
}

std::string portName(const std::string& tag) {
    static std::atomic<int> counter{0};
    // The pid keeps names apart across test processes, and the atomic counter keeps them apart
    // within one process. Tag "a" in pid 4321 gives ttyVLa4321_0, then ttyVLa4321_1.
    return "ttyVL" + tag + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

AtPort::AtPort(const std::string& path) {
    // If open fails, fd_ holds -1, so ok() reports false and the destructor skips close.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios tio{};
    tcgetattr(fd_, &tio);
    // Raw mode stops the terminal layer from echoing, translating line ends or buffering by line,
    // so bytes pass unchanged both ways.
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
}

AtPort::~AtPort() {
    if (fd_ >= 0)
        close(fd_);
}

void AtPort::send(const std::string& text) {
    // The port is non-blocking: wait for room (the modem may hold us off) for up to 20 s.
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // When the 20 s deadline passes, whatever is left is dropped and the caller is not told.
    while (done < text.size() && std::chrono::steady_clock::now() < deadline) {
        ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A zero write or EAGAIN means the port is full and waits up to 100 ms for room; any other
        // error ends the send.
        if (n < 0 && errno != EAGAIN)
            break;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

bool AtPort::waitFor(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t from = 0;
    for (;;) {
        // from stays 0, so text already present in seen_ before the call counts as found at once.
        if (seen_.find(text, from) != std::string::npos)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        // Each poll waits at most the time left; a read that returns nothing just loops back to
        // check the deadline.
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) {
            char buf[512];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                seen_.append(buf, static_cast<size_t>(n));
        }
    }
}

void AtPort::drain(std::chrono::milliseconds time) {
    auto deadline = std::chrono::steady_clock::now() + time;
    // The first pass polls even when time is zero or already spent, so bytes already waiting are
    // still read once.
    for (bool first = true;; first = false) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 && !first)
            return;
        pollfd p{fd_, POLLIN, 0};
        // Clamping to 0 stops a negative wait from reaching poll, where a negative timeout would
        // block with no limit.
        if (::poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) > 0) {
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n > 0)
                seen_.append(buf, static_cast<size_t>(n));
        }
    }
}

bool AtPort::command(const std::string& cmd, const std::string& reply,
                     std::chrono::milliseconds timeout) {
    forget();
    // A carriage return ends the command line the way the modem expects.
    send(cmd + "\r");
    return waitFor(reply, timeout);
}

}  // namespace vline::testing
