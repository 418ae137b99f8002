// The fax printer's hand-over: printouts in quick succession, writers that die, a full disk and
// planted links never lose, overwrite or follow anything.
#include "pelmar/console/prepare/printer_spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <vector>

#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/testing/file_size_limit.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;
using pelmar::testing::readFile;
using pelmar::testing::TempFolder;
using pelmar::testing::writeFile;

const LocalDateTime kMoment{2026, 12, 13, 10, 5, 4};

class PrinterSpoolTest : public ::testing::Test {
  protected:
    PrinterSpoolTest() {
        fs::create_directories(work_);
        fs::create_directories(outBox_);
    }
    Status spool(const std::string& name, const std::string& content, bool tiff = false) {
        return spoolPrintout(work_, name, tiff, [&](int fd) { return writeAllAt(fd, content, 0); });
    }
    TakenPrintout take() { return takeNextPrintout(work_, outBox_, kMoment, DateOrder::DayFirst); }
    bool has(std::string_view name) const { return fs::exists(fs::symlink_status(work_ / name)); }
    std::vector<std::string> spooled() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_ / names::kPrinterSpoolFolder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder_;
    fs::path work_ = folder_ / "TFD";
    fs::path outBox_ = folder_ / "OutBox";
};

TEST_F(PrinterSpoolTest, PrintoutsInQuickSuccessionAreTakenOneByOneInOrder) {
    ASSERT_TRUE(spool(printoutName(kMoment, 7), "first").ok());
    ASSERT_TRUE(spool(printoutName(kMoment, 8), "second", true).ok());
    ASSERT_TRUE(spool(printoutName(kMoment, 8), "third", true).ok());  // same name: kept apart
    // Only the first is handed on; the others wait and are never written over it.
    EXPECT_EQ(readFile(work_ / names::kPrintedDocumentPmx), "first");
    EXPECT_TRUE(has(names::kPrintDoneMarker));
    EXPECT_EQ(spooled(), (std::vector<std::string>{"20261213_100504-00000008.tif",
                                                   "20261213_100504-00000008_2.tif"}));
    EXPECT_TRUE(printoutReady(work_));

    std::vector<std::string> taken;
    for (TakenPrintout next = take(); next.taken; next = take()) {
        ASSERT_TRUE(next.status.ok()) << next.status.message();
        taken.push_back(next.document.filename().string() + "=" + readFile(next.document));
    }
    // Either form is taken, whatever the setting says now; names never collide.
    EXPECT_EQ(taken,
              (std::vector<std::string>{"13122026_100504.pmx=first", "13122026_100504.tif=second",
                                        "13122026_100504_2.tif=third"}));
    EXPECT_FALSE(has(names::kPrintDoneMarker));
    EXPECT_FALSE(has(names::kPrintedDocumentPmx));
    EXPECT_FALSE(printoutReady(work_));
}

TEST_F(PrinterSpoolTest, WritersThatDiedLeaveNothingHalfDoneBehind) {
    // Died while writing: a fresh temporary file is not handed on, a stale one is removed.
    const fs::path spool = work_ / names::kPrinterSpoolFolder;
    fs::create_directories(spool);
    writeFile(spool / ".20261213_100000-00000001.abc123", "half");
    writeFile(spool / ".20261213_090000-00000002.def456", "half, long ago");
    utimbuf old{::time(nullptr) - 2 * 3600, ::time(nullptr) - 2 * 3600};
    ASSERT_EQ(::utime((spool / ".20261213_090000-00000002.def456").c_str(), &old), 0);
    EXPECT_FALSE(take().taken);
    EXPECT_FALSE(has(names::kPrintedDocumentPmx));
    EXPECT_EQ(spooled(), (std::vector<std::string>{".20261213_100000-00000001.abc123"}));

    // Died between handing on and the marker: the document is complete, the marker follows.
    writeFile(work_ / names::kPrintedDocumentTiff, "complete");
    EXPECT_TRUE(printoutReady(work_));
    TakenPrintout taken = take();
    ASSERT_TRUE(taken.taken) << taken.status.message();
    EXPECT_EQ(taken.document.extension(), ".tif");
    EXPECT_EQ(readFile(taken.document), "complete");

    // A marker without a document is stale: removed, and the next printout goes through.
    writeFile(work_ / names::kPrintDoneMarker, "");
    EXPECT_FALSE(take().taken);
    EXPECT_FALSE(has(names::kPrintDoneMarker));
}

TEST_F(PrinterSpoolTest, FullDiskKeepsEveryPrintoutAndSaysWhy) {
    ASSERT_TRUE(spool("a", "the first printout").ok());
    {
        pelmar::testing::FileSizeLimit full(8);
        Status refused = spool("b", "a printout longer than the disk has room for");
        EXPECT_FALSE(refused.ok());
        EXPECT_NE(refused.message().find("large"), std::string::npos) << refused.message();
    }
    EXPECT_TRUE(spooled().empty());  // no half-written file, no temporary left
    EXPECT_EQ(readFile(work_ / names::kPrintedDocumentPmx), "the first printout");

    // OutBox unusable (a regular file in its place): the printout and its marker stay.
    fs::remove_all(outBox_);
    writeFile(outBox_, "not a folder");
    TakenPrintout failed = take();
    EXPECT_FALSE(failed.taken);
    EXPECT_FALSE(failed.status.ok());
    EXPECT_TRUE(has(names::kPrintedDocumentPmx));
    EXPECT_TRUE(has(names::kPrintDoneMarker));
    fs::remove(outBox_);
    TakenPrintout later = take();
    ASSERT_TRUE(later.taken) << later.status.message();
    EXPECT_EQ(readFile(later.document), "the first printout");
}

TEST_F(PrinterSpoolTest, PlantedLinksAreNeverFollowed) {
    const fs::path victim = folder_ / "victim.pmx";
    writeFile(victim, "someone else's");
    fs::create_directories(work_ / names::kPrinterSpoolFolder);
    fs::create_symlink(victim, work_ / names::kPrinterSpoolFolder / "20261213_100000-1.pmx");
    EXPECT_FALSE(printoutReady(work_));  // a link in the spool is never handed on

    fs::create_symlink(victim, work_ / names::kPrintedDocumentPmx);
    writeFile(work_ / names::kPrintDoneMarker, "");
    TakenPrintout taken = take();
    EXPECT_FALSE(taken.taken);
    EXPECT_FALSE(taken.status.ok());
    EXPECT_FALSE(has(names::kPrintedDocumentPmx));  // the link itself is gone
    EXPECT_EQ(readFile(victim), "someone else's");
    EXPECT_TRUE(fs::is_empty(outBox_));

    // A marker planted as a link is removed, never written through.
    fs::create_symlink(victim, work_ / names::kPrintDoneMarker);
    ASSERT_TRUE(spool("real", "printed").ok());
    EXPECT_EQ(readFile(victim), "someone else's");
    TakenPrintout real = take();
    ASSERT_TRUE(real.taken) << real.status.message();
    EXPECT_EQ(readFile(real.document), "printed");
    EXPECT_EQ(readFile(victim), "someone else's");
}

}  // namespace
}  // namespace pelmar::console
