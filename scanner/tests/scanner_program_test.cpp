// imquir as the console runs it, against SANE's test driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <thread>

#include "pelmar/platform/settings_table.h"
#include "pelmar/testing/temp_folder.h"
#include "sane_fixture.h"

namespace fs = std::filesystem;

namespace pelmar::scanner::testing {
namespace {

using imaging::kFaxWidth;
using imaging::PageImage;

constexpr double kA4Rows = 297 * 196 / 25.4;

void plantOldPage(const SaneFixture& f) {
    pelmar::testing::writeFile(f.pageFile(), "old page");
}

std::string fileBytes(const fs::path& p) {
    return pelmar::testing::readFile(p);
}

uint32_t le32(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

TEST(ImquirScan, SolidPagesFillTheFaxWidthAndTheA4Length) {
    for (const char* picture : {"Solid black", "Solid white"}) {
        SCOPED_TRACE(picture);
        SaneFixture f(1, std::string("test-picture \"") + picture + "\"");
        plantOldPage(f);
        const RunResult r = f.imquir("/71");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string bytes = fileBytes(f.pageFile());
        ASSERT_GE(bytes.size(), 62u);
        const uint32_t h = le32(bytes, 22);
        EXPECT_NEAR(h, kA4Rows, 1);
        // The prefix, field by field: sizes, 40-byte header, 1 plane, 1 bit, no compression,
        // zeros, black then white.
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(le32(bytes, 2), 62 + 216 * h);
        EXPECT_EQ(bytes.size(), 62 + 216 * h);
        EXPECT_EQ(le32(bytes, 6), 0u);
        EXPECT_EQ(le32(bytes, 10), 62u);
        EXPECT_EQ(le32(bytes, 14), 40u);
        EXPECT_EQ(le32(bytes, 18), 1728u);
        EXPECT_EQ(bytes.substr(26, 4), std::string("\x01\x00\x01\x00", 4));
        EXPECT_EQ(bytes.substr(30, 24), std::string(24, '\0'));
        EXPECT_EQ(bytes.substr(54, 8), std::string("\0\0\0\0\xff\xff\xff\0", 8));
        const char fill = std::string(picture) == "Solid black" ? '\0' : '\xff';
        EXPECT_EQ(bytes.find_first_not_of(fill, 62), std::string::npos) << "not one colour";
        struct stat info {};
        ASSERT_EQ(::lstat(f.pageFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST(ImquirScan, ScannerTroubleEndsWithItsCodeAndNoFile) {
    struct Case {
        const char* status;
        int code;
        const char* says;
    } cases[] = {
        {"SANE_STATUS_JAMMED", 4, "Scanner error: Document feeder jammed"},
        {"SANE_STATUS_NO_DOCS", 4, "Scanner error: Document feeder out of documents"},
        {"SANE_STATUS_COVER_OPEN", 4, "Scanner error: Scanner cover is open"},
        {"SANE_STATUS_IO_ERROR", 4, "Scanner error: Error during device I/O"},
        {"SANE_STATUS_CANCELLED", 1, "Scanning was cancelled"},
        {"SANE_STATUS_DEVICE_BUSY", 3, "The scanner is busy"},
    };
    SaneFixture f;
    ASSERT_TRUE(f.settings().set(setting::Language, 1).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        f.writeTestConf(1, std::string("read-status-code \"") + c.status + "\"");
        plantOldPage(f);
        const RunResult r = f.imquir("/71");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.err.find(c.says), 0u) << r.err;
        EXPECT_FALSE(fs::exists(f.pageFile())) << "an old page would pass for this scan";
    }
    // The driver's trouble in Russian is Russian through and through.
    ASSERT_TRUE(f.settings().set(setting::Language, 0).ok());
    f.writeTestConf(1, "read-status-code \"SANE_STATUS_JAMMED\"");
    RunResult jammed = f.imquir("/71");
    EXPECT_EQ(jammed.code, 4);
    EXPECT_EQ(jammed.err, "Ошибка сканера: в устройстве подачи застряла бумага\n");
    ASSERT_TRUE(f.settings().set(setting::Language, 1).ok());
    // No scanner at all, in both languages. (The test driver itself crashes when told to have
    // no devices, so here no driver is configured and no scanner stored: a stored name would
    // load its driver by name.)
    pelmar::testing::writeFile(f.saneConfig() / "dll.conf", "");
    ASSERT_TRUE(f.settings().set(setting::ScannerDevice, "").ok());
    RunResult r = f.imquir("/71");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "No scanner was found\n");
    ASSERT_TRUE(f.settings().set(setting::Language, 0).ok());
    r = f.imquir("/71");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "Сканер не найден\n");
}

TEST(ImquirScan, HandScannerRowsAreCentredAndAFeederGivesOnePagePerRun) {
    SaneFixture f(1, "hand-scanner true\n");
    RunResult r = f.imquir("/71");
    ASSERT_EQ(r.code, 0) << r.err;
    PageImage page = readPage(f.pageFile());
    ASSERT_EQ(page.width, kFaxWidth);
    ASSERT_GT(page.height, 10);
    // 11 cm at 204 dpi: 883 black columns in the middle.
    const int left = (kFaxWidth - 883) / 2;
    for (int y : {0, page.height / 2, page.height - 1}) {
        int black = 0;
        for (int x = 0; x < kFaxWidth; ++x)
            black += !page.isWhite(x, y);
        EXPECT_NEAR(black, 883, 1);
        EXPECT_FALSE(page.isWhite(left + 2, y));
        EXPECT_TRUE(page.isWhite(left - 2, y));
        EXPECT_FALSE(page.isWhite(left + 880, y));
        EXPECT_TRUE(page.isWhite(left + 886, y));
    }

    f.writeTestConf(1, "scan-source \"Automatic Document Feeder\"\n");
    for (int run = 0; run < 2; ++run) {
        r = f.imquir("/71");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NEAR(readPage(f.pageFile()).height, kA4Rows, 1) << "one sheet, not the batch";
    }
}

TEST(ImquirScan, OneScanAtATimeAndAStoppedScanLeavesNothing) {
    SaneFixture f(1, "read-delay true\nread-delay-duration 100000\n");
    // A slow scan holds the lock; a second run says busy at once.
    pid_t first = f.start({IMQUIR_PATH, "/71"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const RunResult second = f.imquir("/71");
    EXPECT_EQ(second.code, 3) << second.err;
    EXPECT_LT(second.seconds, 1.0);
    // SIGTERM cancels: exit 1, no file.
    ::kill(first, SIGTERM);
    RunResult r = f.wait(first, std::chrono::seconds(10));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_LT(r.seconds, 3.0);
    EXPECT_FALSE(fs::exists(f.pageFile()));
    // Killed outright: still no file, no lock left behind, no temporary file.
    first = f.start({IMQUIR_PATH, "/71"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(first, SIGKILL);
    f.wait(first);
    EXPECT_FALSE(fs::exists(f.pageFile()));
    f.writeTestConf(1, "");
    r = f.imquir("/71");
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto& entry : fs::directory_iterator(f.home() / "TFD"))
        EXPECT_TRUE(entry.path().filename() == "~scan.bmp" ||
                    entry.path().filename() == "~scan.lck")
            << entry.path();
}

TEST(ImquirScan, BadArgumentsTouchNoScanner) {
    SaneFixture f;
    plantOldPage(f);
    // With the SANE loader's debugging on, opening SANE at all writes to stderr.
    const std::pair<std::string, std::string> debug{"SANE_DEBUG_DLL", "1"};
    const RunResult good = f.run({IMQUIR_PATH, "--list"}, {debug});
    EXPECT_NE(good.err.find("[dll]"), std::string::npos) << "the probe shows nothing";
    EXPECT_EQ(good.out, "test:0\tNoname frontend-tester\n");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{IMQUIR_PATH, "/71 "},
                                               {IMQUIR_PATH, "/71x"},
                                               {IMQUIR_PATH, ""},
                                               {IMQUIR_PATH},
                                               {IMQUIR_PATH, "/71", "/72"}}) {
        const RunResult r = f.run(args, {debug});
        EXPECT_EQ(r.code, 64) << (args.size() > 1 ? args[1] : "(none)");
        EXPECT_EQ(r.err.find("[dll]"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("imquir /71 | /72"), std::string::npos) << "no usage";
    }
    EXPECT_EQ(fileBytes(f.pageFile()), "old page");
}

TEST(ImquirScan, AStoredNameThatIsGoneFallsBackToTheSameModel) {
    SaneFixture f(1, "test-picture \"Solid black\"");
    ASSERT_TRUE(f.settings().set(setting::ScannerDevice, "test:3").ok());
    ASSERT_TRUE(f.settings().set(setting::ScannerModel, "Noname frontend-tester").ok());
    RunResult r = f.imquir("/71");
    EXPECT_EQ(r.code, 0) << r.err;
    // Two of that model and the stored one gone: which one was meant cannot be told.
    f.writeTestConf(2, "");
    r = f.imquir("/71");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_FALSE(fs::exists(f.pageFile()));
}

TEST(ImquirScan, AFolderThatCannotTakeThePageEndsWithCodeFive) {
    SaneFixture f;
    ASSERT_TRUE(f.settings().set(setting::Language, 1).ok());
    // A write that fails (the file size limit stands in for a full or read-only disk).
    RunResult r = f.run({IMQUIR_PATH, "/71"}, {}, 64 * 1024);
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_EQ(r.err.find("The scanned page was not saved: "), 0u) << r.err;
    for (const auto& entry : fs::directory_iterator(f.home() / "TFD"))
        EXPECT_EQ(entry.path().filename(), "~scan.lck") << "a partial file was left";
    // No "TFD", and no installation folder at all.
    fs::remove_all(f.home() / "TFD");
    r = f.imquir("/71");
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("TFD"), std::string::npos) << r.err;
    ASSERT_TRUE(f.settings().set(setting::Language, 0).ok());
    r = f.imquir("/71");
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_EQ(r.err, "Отсканированная страница не сохранена: не удаётся использовать папку " +
                         (f.home() / "TFD").string() + ": нет такого файла или каталога\n");
    r = f.imquir("/71", {{"PELMAR_HOME", (f.home() / "missing").string()}});
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_FALSE(fs::exists(f.home() / "missing"));
}

}  // namespace
}  // namespace pelmar::scanner::testing

namespace pelmar::scanner::testing {
namespace {

// A4 grey at 300 and 600 dpi: the grey image is never held whole (peak memory under 32 MiB),
// and the time from start to file is set beside scanimage's writing PNM, same run (the
// figures are printed; on a loaded machine they vary too much to hold a test to).
TEST(ImquirScan, A4GreyStaysSmallAndIsTimedAgainstScanimage) {
    for (int dpi : {300, 600}) {
        SaneFixture f(1, "resolution_min " + std::to_string(dpi) + ".0\n");
        double best = 1e9, peerBest = 1e9;
        for (int round = 0; round < 3; ++round) {
            const RunResult r = f.imquir("/71");
            ASSERT_EQ(r.code, 0) << r.err;
            best = std::min(best, r.seconds);
            const RunResult peer =
                f.run({"/usr/bin/scanimage", "-d", "test:0", "--mode", "Gray", "--depth", "8",
                       "--resolution", std::to_string(dpi), "-l", "0", "-t", "0", "-x", "216",
                       "-y", "297", "-o", (f.home() / "peer.pnm").string()});
            ASSERT_EQ(peer.code, 0) << peer.err;
            peerBest = std::min(peerBest, peer.seconds);
        }
        std::cout << dpi << " dpi A4 grey: imquir " << best << " s, scanimage " << peerBest
                  << " s\n";
        const RunResult measured = f.run({"/usr/bin/time", "-v", IMQUIR_PATH, "/71"});
        ASSERT_EQ(measured.code, 0) << measured.err;
        const size_t at = measured.err.find("Maximum resident set size (kbytes): ");
        ASSERT_NE(at, std::string::npos) << measured.err;
        const long kb = std::stol(measured.err.substr(at + 36));
        std::cout << dpi << " dpi A4 grey: peak memory " << kb << " KiB\n";
        EXPECT_LT(kb, 32 * 1024);
        EXPECT_NEAR(readPage(f.pageFile()).height, 297 * 196 / 25.4, 1);
    }
}

}  // namespace
}  // namespace pelmar::scanner::testing
