// Printing to the fax printer through a private CUPS daemon: the queue installed by pmfax, a PDF
// and a text file printed with lp become 1728-pixel fine documents handed over one at a time,
// and a job for a user without an installation folder fails with our message.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "pelmar/console/prepare/converter_process.h"
#include "pelmar/console/prepare/printer_spool.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/testing/private_cupsd.h"
#include "pelmar/testing/temp_folder.h"
#include "pmfax_runner.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;
using imaging::PageImage;
using pelmar::testing::PrivateCupsd;

// Upper bound for each wait on a printout marker or a log line. The waits return as soon as their
// condition holds, so this limit only decides how long a failing test hangs.
constexpr auto kJobLimit = std::chrono::seconds(60);

// A4 with a 20 mm black square 30 mm from the left and 40 mm from the top.
const char* kSquarePostScript = R"(%!PS-Adobe-3.0
<< /PageSize [595.276 841.89] >> setpagedevice
/mm { 72 mul 25.4 div } def
0 setgray
30 mm 841.89 60 mm sub 20 mm 20 mm rectfill
showpage
)";

// Reads the whole .pmx into memory and decodes every page into a vector. A file that cannot be
// read gives an empty vector, which the callers' page-count checks then report as a failure.
std::vector<PageImage> pagesOf(const fs::path& pmx) {
    std::vector<PageImage> pages;
    std::optional<std::string> bytes = readWholeFile(pmx, nullptr);
    if (!bytes)
        return pages;
    imaging::readPmxPages(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()), 0,
        [&](PageImage&& page) {
            // Pages are moved into the vector, so each decoded raster is kept once, not copied.
            pages.push_back(std::move(page));
            return true;
        });
    return pages;
}

// Counts the non-white pixels of the whole page: a rough proof that something was drawn, not a
// check of where it was drawn.
int inkCount(const PageImage& page) {
    int count = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            count += page.isWhite(x, y) ? 0 : 1;
    return count;
}

// Waits, watching the folder with inotify, until `name` exists in it.
bool waitForFile(const fs::path& folder, std::string_view name, std::chrono::seconds limit) {
    // The descriptor is non-blocking so the loop that drains events stops when the queue is empty
    // instead of waiting. The events only wake the loop; the existence check decides the result.
    int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool found = false;
    // The file is checked before any wait, so a file that is already there returns at once.
    // `found` keeps the last check, so it is still true when the file appeared just before the
    // deadline.
    while (!(found = fs::exists(folder / name)) && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{fd, POLLIN, 0};
        ::poll(&watch, 1, 500);
        char events[4096];
        // Empties every queued event; their contents are not needed, only the wake-up.
        while (::read(fd, events, sizeof events) > 0) {
        }
    }
    ::close(fd);
    return found;
}

// One temporary folder, one installation and one private CUPS daemon are shared by every test
// through static pointers. They are created in SetUpTestSuite and deleted in TearDownTestSuite, so
// all tests print to the same queue in the same home folder.
class FaxPrinterTest : public ::testing::Test {
  protected:
    // When a package is missing this returns early and leaves daemon_ null. SetUp then fails each
    // test with the list, so a test never runs against a half-built daemon.
    static void SetUpTestSuite() {
        std::vector<std::string> missing = PrivateCupsd::missingPackages();
        if (!findProgram("gs"))
            missing.push_back("ghostscript");
        for (const std::string& package : missing)
            missingPackages_ += (missingPackages_.empty() ? "" : ", ") + package;
        if (!missingPackages_.empty())
            return;
        folder_ = new pelmar::testing::TempFolder;
        installation_ = new pmfax::testing::Installation(folder_->path());
        ASSERT_TRUE(prepareInstallFolder(installation_->home()).ok());
        PrivateCupsd::Options options;
        // The daemon gets the built backend under the name "pelmar". PELMAR_HOME in its
        // environment points the backend at this test installation instead of a real home folder.
        options.backends.push_back({"pelmar", FAXPRINTER_BACKEND});
        options.environment.push_back({"PELMAR_HOME", installation_->home().string()});
        // release() hands ownership to the static pointer that TearDownTestSuite deletes. If the
        // daemon does not start, the pointer is null and startError_ holds the reason.
        daemon_ = PrivateCupsd::start(options, &startError_).release();
    }
    static void TearDownTestSuite() {
        // The daemon is deleted first, so it stops before the installation and the folder it uses
        // are removed.
        delete daemon_;
        delete installation_;
        delete folder_;
        daemon_ = nullptr;
        installation_ = nullptr;
        folder_ = nullptr;
    }
    void SetUp() override {
        // scripts/install-deps installs the peers: without them the test proves nothing, so it
        // fails rather than passing quietly.
        ASSERT_TRUE(missingPackages_.empty()) << "missing: install " << missingPackages_;
        // This check comes after the package check because daemon_ is also null when packages are
        // missing; that case is reported with the clearer message.
        ASSERT_NE(daemon_, nullptr) << startError_;
    }

    // Runs "pmfax printer ARGS --server SOCKET" so the command talks to the private daemon. For
    // example, {"install"} becomes {"printer", "install", "--server", socket}.
    pmfax::testing::CommandRun pmfax(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"printer"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--server", daemon_->server()});
        return installation_->run(all);
    }
    fs::path work() const { return installation_->home() / names::kWorkFolder; }
    fs::path outBox() const { return installation_->home() / names::kOutBox; }
    fs::path file(const std::string& name) const { return folder_->path() / name; }
    // The PostScript is converted to PDF with Ghostscript only while square.pdf does not exist;
    // later calls reuse the file. A failed conversion is recorded by EXPECT and the path is still
    // returned, so the print that follows fails too.
    fs::path squarePdf() {
        const fs::path ps = file("square.ps");
        const fs::path pdf = file("square.pdf");
        if (!fs::exists(pdf)) {
            pelmar::testing::writeFile(ps, kSquarePostScript);
            ConverterRun run =
                runConverter({findProgram("gs")->string(), "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                              "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf.string(), ps.string()},
                             {}, folder_->path(), std::chrono::seconds(30), {});
            EXPECT_EQ(run.exitStatus, 0) << run.errorTail;
        }
        return pdf;
    }
    // Submits the document to the "Pelmar" queue with lp through the private daemon. Extra lp
    // options go before the file name.
    void print(const fs::path& document, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-d", "Pelmar"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(document.string());
        PrivateCupsd::ToolRun lp = daemon_->run("lp", args);
        ASSERT_EQ(lp.exitStatus, 0) << lp.output << daemon_->errorLog();
    }
    // Takes the next printout as the console does once its marker appears.
    std::optional<fs::path> takeNext() {
        // The console takes a printout only once the print-done marker exists, so the wait comes
        // first.
        if (!waitForFile(work(), names::kPrintDoneMarker, kJobLimit))
            return std::nullopt;
        // The fixed time makes the names of the taken documents known in advance. Documents taken
        // at the same time get numbered suffixes.
        TakenPrintout taken = takeNextPrintout(
            work(), outBox(), LocalDateTime{2026, 12, 13, 10, 0, 0}, DateOrder::DayFirst);
        EXPECT_TRUE(taken.status.ok()) << taken.status.message();
        // Gives nullopt both when no marker appeared and when the spool had nothing to take.
        return taken.taken ? std::optional<fs::path>(taken.document) : std::nullopt;
    }
    // Polls the daemon's error log every 100 ms until the text appears or the limit passes.
    bool logSays(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (daemon_->errorLog().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    static inline std::string missingPackages_;
    static inline std::string startError_;
    static inline pelmar::testing::TempFolder* folder_ = nullptr;
    static inline pmfax::testing::Installation* installation_ = nullptr;
    static inline PrivateCupsd* daemon_ = nullptr;
};

TEST_F(FaxPrinterTest, PrintoutsBecomeFineFaxDocumentsOneAtATime) {
    pmfax::testing::CommandRun status = pmfax({"status"});
    // Before install, status exits 3 and says the printer is not installed.
    EXPECT_EQ(status.status, 3);
    EXPECT_NE(status.output.find("PRINTER IS NOT INSTALLED"), std::string::npos) << status.all();
    pmfax::testing::CommandRun install = pmfax({"install"});
    ASSERT_EQ(install.status, 0) << install.all() << daemon_->errorLog();
    EXPECT_EQ(pmfax({"status"}).status, 0);

    print(squarePdf());
    ASSERT_TRUE(waitForFile(work(), names::kPrintDoneMarker, kJobLimit)) << daemon_->errorLog();
    // Complete at the marker: the whole page is there.
    std::vector<PageImage> pages = pagesOf(work() / names::kPrintedDocumentPmx);
    ASSERT_EQ(pages.size(), 1u);
    const PageImage& page = pages[0];
    EXPECT_EQ(page.width, 1728);
    // Fine resolution is 196 rows per inch, so A4's 297 mm gives 297 × 196 / 25.4 ≈ 2291.8 rows.
    EXPECT_NEAR(page.height, 297 * 196 / 25.4, 3);  // fine
    // The bounding box starts empty: left and top at the far edges, right and bottom at -1.
    int left = page.width, right = -1, top = page.height, bottom = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (!page.isWhite(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Horizontally the page has 204 dots per inch. The square's left edge at 30 mm is ≈ 240.9
    // dots, and its right edge at 50 mm is ≈ 401.6; right is the last inked column, hence right +
    // 1. Vertically, 40 mm gives ≈ 308.7 rows and 60 mm ≈ 463.0.
    EXPECT_NEAR(left, 30 * 204 / 25.4, 2);
    EXPECT_NEAR(right + 1, 50 * 204 / 25.4, 2);
    EXPECT_NEAR(top, 40 * 196 / 25.4, 2);
    EXPECT_NEAR(bottom + 1, 60 * 196 / 25.4, 2);

    // Two more in a row while the first is not taken yet: they wait, and all three arrive.
    const fs::path text = file("letter.txt");
    pelmar::testing::writeFile(text, "Pelmar fax printer test\nSecond line\n");
    print(text);
    print(squarePdf());
    std::vector<fs::path> taken;
    // Each takeNext waits for the next marker, so the jobs queued behind the first one are taken
    // one at a time, in order.
    while (taken.size() < 3) {
        std::optional<fs::path> next = takeNext();
        ASSERT_TRUE(next) << "printout " << taken.size() + 1 << " missing: " << daemon_->errorLog();
        taken.push_back(*next);
    }
    // All three share the same time stamp, so the second and third get "_2" and "_3".
    EXPECT_EQ(taken[0].filename(), "13122026_100000.pmx");
    EXPECT_EQ(taken[1].filename(), "13122026_100000_2.pmx");
    EXPECT_EQ(taken[2].filename(), "13122026_100000_3.pmx");
    std::vector<PageImage> textPages = pagesOf(taken[1]);
    ASSERT_EQ(textPages.size(), 1u);
    EXPECT_EQ(textPages[0].width, 1728);
    // The text page has no fixed geometry to check; more than 500 inked pixels shows the words
    // were rendered.
    EXPECT_GT(inkCount(textPages[0]), 500);  // the words are on the page
    EXPECT_EQ(pagesOf(taken[2]).size(), 1u);
    // Each of the three jobs must reach "Job completed." in the log, so none of them is left with
    // CUPS for a retry.
    for (int job = 1; job <= 3; ++job)
        EXPECT_TRUE(
            logSays("[Job " + std::to_string(job) + "] Job completed.", std::chrono::seconds(10)))
            << daemon_->errorLog();
    // Once all three are taken, no printout is left waiting.
    EXPECT_FALSE(printoutReady(work()));
}

TEST_F(FaxPrinterTest, AJobForAUserWithoutAnInstallationFolderFailsWithOurMessage) {
    ASSERT_EQ(pmfax({"install"}).status, 0) << daemon_->errorLog();
    // "-U nobody" submits the job as a user who has no installation folder, so the backend finds
    // no place to store the document.
    print(squarePdf(), {"-U", "nobody"});
    EXPECT_TRUE(logSays("no Pelmar installation folder of user \"nobody\"", kJobLimit))
        << daemon_->errorLog();
    EXPECT_FALSE(printoutReady(work()));
}

// Storing the printout fails (here its spool folder is blocked by a file, the same failure a
// full disk gives): the job stays with CUPS, the log says why, and once there is room again
// the retried job arrives whole.
TEST_F(FaxPrinterTest, APrintoutThatCannotBeStoredStaysWithCupsAndArrivesLater) {
    ASSERT_EQ(pmfax({"install"}).status, 0) << daemon_->errorLog();
    const fs::path spool = work() / names::kPrinterSpoolFolder;
    // The spool folder is replaced by a plain file, so creating or writing the document in it
    // fails.
    fs::remove_all(spool);
    pelmar::testing::writeFile(spool, "in the way");
    print(squarePdf());
    EXPECT_TRUE(logSays("the fax document could not be stored", kJobLimit)) << daemon_->errorLog();
    // The failed job leaves nothing ready for the console.
    EXPECT_FALSE(printoutReady(work()));
    // With the file gone, CUPS retries the job, which the backend's retry exit code kept queued.
    // takeNext then waits for that retried job's marker.
    fs::remove(spool);
    std::optional<fs::path> taken = takeNext();
    ASSERT_TRUE(taken) << daemon_->errorLog();
    EXPECT_EQ(pagesOf(*taken).size(), 1u);
}

}  // namespace
}  // namespace pelmar::console
