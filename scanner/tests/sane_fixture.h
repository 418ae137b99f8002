// A private installation and a private SANE configuration naming only the "test" driver, so no
// real scanner or network driver is ever probed; and running imquir or scanimage against them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/platform/settings.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::scanner::testing {

struct RunResult {
    int code = -1;  // exit code, 128 + signal, -1 when it did not end in time
    std::string out, err;
    double seconds = 0;
};

class SaneFixture {
  public:
    // test.conf gets these lines after "number_of_devices" and a scan area up to 300 mm.
    explicit SaneFixture(int devices = 1, const std::string& testConf = "");

    void writeTestConf(int devices, const std::string& lines);
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path pageFile() const;
    std::filesystem::path saneConfig() const { return sane_; }
    Settings settings() const;

    // Environment overrides for a child (and for ScopedEnv in-process).
    std::vector<std::pair<std::string, std::string>> environment() const;

    pid_t start(const std::vector<std::string>& argv,
                std::vector<std::pair<std::string, std::string>> extraEnv = {},
                long fileSizeLimit = 0);
    RunResult wait(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    RunResult run(const std::vector<std::string>& argv,
                  std::vector<std::pair<std::string, std::string>> extraEnv = {},
                  long fileSizeLimit = 0);
    RunResult imquir(const std::string& argument,
                     std::vector<std::pair<std::string, std::string>> extraEnv = {}) {
        return run({IMQUIR_PATH, argument}, std::move(extraEnv));
    }

  private:
    pelmar::testing::TempFolder tmp_;
    std::filesystem::path home_, config_, sane_, runtime_;
    struct Pipes {
        int out = -1, err = -1;
        std::chrono::steady_clock::time_point started;
    };
    std::vector<std::pair<pid_t, Pipes>> children_;
};

// The page of the bitmap file, or an empty page.
imaging::PageImage readPage(const std::filesystem::path& file);

// A PNM (P4 or P5) file as grey levels, one byte per pixel (P4: 0 black, 255 white).
struct Grey {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};
Grey readPnm(const std::filesystem::path& file);

}  // namespace pelmar::scanner::testing
