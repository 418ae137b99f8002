// The scanner choice and progress windows, offscreen, over SANE's test driver.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <memory>
#include <thread>

#include "pelmar/platform/settings_table.h"
#include "pelmar/scanner/scan_job.h"
#include "pelmar/scanner/ui/scan_progress_window.h"
#include "pelmar/scanner/ui/scanner_runs.h"
#include "sane_fixture.h"
#include "ui_test_support.h"

namespace fs = std::filesystem;

namespace pelmar::scanner::testing {
namespace {

using imaging::ui::testing::screenshotPath;
using imaging::ui::testing::waitUntil;
using imaging::ui::testing::whenShown;
using pelmar::testing::ScopedEnv;
using ui::ScannerChoiceDialog;
using ui::ScanProgressWindow;

// The fixture's environment for this process.
class InProcess {
  public:
    // Each variable the fixture lists is set through a ScopedEnv held here until this object goes,
    // so that SANE calls made inside the test process read the fixture's configuration.
    explicit InProcess(const SaneFixture& f) {
        for (const auto& [k, v] : f.environment())
            env_.push_back(std::make_unique<ScopedEnv>(k.c_str(), v));
    }

  private:
    // The ScopedEnv objects are kept behind pointers so the vector can grow without moving them.
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The real search, made to take `delay` as a network driver might.
ui::DeviceSearch slowSearch(std::chrono::milliseconds delay) {
    // The sleep runs wherever the dialog calls the search, which is its own search thread, so the
    // window must not wait for it.
    return [delay](std::vector<DeviceInfo>* out) {
        std::this_thread::sleep_for(delay);
        return ui::searchSaneDevices(out);
    };
}

// The search here takes two seconds, so a window shown within 300 ms shows that the search is not
// run on the window's thread. Choosing row 1 and pressing OK must store test:1 and its model.
TEST(ScannerChoiceWindow, ShowsAtOnceAndStoresTheChosenScanner) {
    SaneFixture f(2);
    InProcess env(f);
    const Settings settings = f.settings();
    ASSERT_TRUE(settings.set(setting::Language, 1).ok());

    QElapsedTimer clock;
    qint64 shownAfter = -1;
    QString firstStatus;
    // Runs once the dialog is on screen. It records how long that took and the first status text
    // before the search ends, then waits up to 10 s for the list.
    whenShown<ScannerChoiceDialog>([&](ScannerChoiceDialog* d) {
        shownAfter = clock.elapsed();
        firstStatus = d->status()->text();
        d->grab().save(screenshotPath("scanner-choice-searching.png"));
        ASSERT_TRUE(waitUntil([d] { return !d->searching(); }, 10000));
        ASSERT_EQ(d->list()->count(), 2);
        EXPECT_EQ(d->list()->currentRow(), 0) << "the stored scanner is highlighted";
        // Row 1 is expected to be test:1, as the stored setting checked below shows.
        d->list()->setCurrentRow(1);
        d->grab().save(screenshotPath("scanner-choice-list.png"));
        d->okButton()->click();
    });
    clock.start();
    bool stillSearching = true;
    // Blocks in the dialog's event loop until OK is clicked. The search has ended by then, so
    // stillSearching must come back false.
    ScanOutcome outcome =
        ui::runChooseScanner(settings, true, slowSearch(std::chrono::seconds(2)), &stillSearching);
    EXPECT_TRUE(outcome.ok()) << outcome.detail;
    EXPECT_FALSE(stillSearching);
    EXPECT_EQ(firstStatus, QString::fromUtf8("Searching for scanners…"));
    EXPECT_GE(shownAfter, 0);
    EXPECT_LT(shownAfter, 300) << "the window waited for the search";
    std::cout << "choice window shown after " << shownAfter << " ms\n";
    EXPECT_EQ(settings.get(setting::ScannerDevice), "test:1");
    EXPECT_EQ(settings.get(setting::ScannerModel), "Noname frontend-tester");

    // The next scan opens test:1 (the test driver logs the number it opens).
    RunResult r = f.imquir("/71", {{"SANE_DEBUG_TEST", "3"}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("sane_open: devicename = \"1\""), std::string::npos);

    // Cancel keeps what was stored.
    ASSERT_TRUE(settings.set(setting::ScannerDevice, "test:0").ok());
    // After the list has filled, another row is highlighted and Cancel is pressed.
    // runChooseScanner must still succeed and leave test:0 stored.
    whenShown<ScannerChoiceDialog>([&](ScannerChoiceDialog* d) {
        ASSERT_TRUE(waitUntil([d] { return !d->searching(); }, 10000));
        d->list()->setCurrentRow(1);
        d->cancelButton()->click();
    });
    outcome = ui::runChooseScanner(settings, true, ui::searchSaneDevices, &stillSearching);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(settings.get(setting::ScannerDevice), "test:0");
}

// With an empty dll.conf no driver is loaded, so the search finds nothing. In Russian the status
// then reads "Сканер не найден", OK stays disabled, the run ends with NoScanner, and the stored
// device is left alone.
TEST(ScannerChoiceWindow, NoScannerFoundIsSaid) {
    SaneFixture f;
    pelmar::testing::writeFile(f.saneConfig() / "dll.conf", "");
    InProcess env(f);
    const Settings settings = f.settings();
    QString status;
    whenShown<ScannerChoiceDialog>([&](ScannerChoiceDialog* d) {
        ASSERT_TRUE(waitUntil([d] { return !d->searching(); }, 10000));
        status = d->status()->text();
        EXPECT_FALSE(d->okButton()->isEnabled());
        d->grab().save(screenshotPath("scanner-choice-none.png"));
        d->cancelButton()->click();
    });
    bool stillSearching = true;
    const ScanOutcome outcome =
        ui::runChooseScanner(settings, false, ui::searchSaneDevices, &stillSearching);
    EXPECT_EQ(outcome.exit, ScanExit::NoScanner);
    EXPECT_EQ(status, QString::fromUtf8("Сканер не найден"));
    EXPECT_EQ(settings.get(setting::ScannerDevice), "test:0") << "nothing stored";
}

// The test driver's read delay keeps the scan running past kProgressDelay, so the progress window
// appears. After 400 ms its text is read, and Cancel must end the scan within a second with no
// page file left.
TEST(ScanProgressWindowTest, ASlowScanShowsProgressAndCancelEndsItWithinASecond) {
    SaneFixture f(1, "read-delay true\nread-delay-duration 100000\n");
    InProcess env(f);
    const Settings settings = f.settings();
    ScanControl control;
    QElapsedTimer sinceCancel;
    QString text;
    whenShown<ScanProgressWindow>([&](ScanProgressWindow* w) {
        QTest::qWait(400);
        text = w->text()->text();
        w->grab().save(screenshotPath("scan-progress.png"));
        sinceCancel.start();
        w->cancelButton()->click();
    });
    ScanOutcome outcome;
    {
        BackgroundScan scan(settings, control);
        // waitFor gives false while the scan is still running after the delay, which is the case
        // in which the program shows the window.
        ASSERT_FALSE(scan.waitFor(ui::kProgressDelay))
            << "the slow scan ended early: " << outcomeText(scan.outcome(), true);
        outcome = ui::showProgressUntilDone(scan, true, control);
    }
    EXPECT_EQ(outcome.exit, ScanExit::Cancelled);
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), 1000);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Scanning… "))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" %"));
    EXPECT_FALSE(fs::exists(f.pageFile()));
}

}  // namespace
}  // namespace pelmar::scanner::testing
