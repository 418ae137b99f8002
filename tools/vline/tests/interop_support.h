// Helpers for the line's interop tests: fax pages made and read with libtiff and efix, result
// lines, and a Class 1 port a test can type AT commands into.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vline::testing {

struct Page {
    int width = 0;
    std::vector<std::vector<uint8_t>> rows;  // 1 = black, one byte per pixel
};

// Every page of a TIFF, decoded; empty when it cannot be read.
std::vector<Page> readTiffPages(const std::filesystem::path& path);

// Pixels that differ between a page sent and the page received, where the sender added
// bandRows rows on top of its page and drew a header over the first headerRows rows of the
// result (those are not compared); -1 when the sizes do not fit that.
long differingPixels(const Page& sent, const Page& received, size_t bandRows = 0,
                     size_t headerRows = 0);

// Makes two short single-page fax files with efix (one per page, as efax wants them) and a
// two-page TIFF of the same pages; returns their paths (page 1, page 2, both).
std::vector<std::string> makeTestPages(const std::filesystem::path& folder);

// The result lines in a file, each as key -> value (quotes removed).
std::vector<std::map<std::string, std::string>> readResults(const std::filesystem::path& path);

// A unique port name for this process, so parallel tests never share an efax lock file.
std::string portName(const std::string& tag);

// An open Class 1 port typed into by the test.
class AtPort {
  public:
    explicit AtPort(const std::string& path);
    ~AtPort();
    bool ok() const { return fd_ >= 0; }
    // Writes all of text (waiting while the port is full); what arrives meanwhile stays unread.
    void send(const std::string& text);
    // Reads until `text` has arrived (true) or the time is up; everything read is kept.
    bool waitFor(const std::string& text, std::chrono::milliseconds timeout);
    // Sends a command and waits for the reply.
    bool command(const std::string& cmd, const std::string& reply = "OK",
                 std::chrono::milliseconds timeout = std::chrono::seconds(3));
    // Reads whatever arrives for the given time (at least what is there already).
    void drain(std::chrono::milliseconds time);
    int fd() const { return fd_; }
    const std::string& seen() const { return seen_; }
    void forget() { seen_.clear(); }

  private:
    int fd_ = -1;
    std::string seen_;
};

}  // namespace vline::testing
