// Documents and sounds that come from outside the panel: printouts of the fax printer, pages
// from the scanner (SANE's test driver behind the real scanning program) and the sound card.
#include <QDir>

#include "console_fixture.h"
#include "console_texts.h"
#include "pelmar/console/prepare/printer_spool.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/settings_table.h"
#include "protocol_window.h"
#include "sound_card_keys.h"

namespace pelmar::console::testing {
namespace {

namespace fs = std::filesystem;
using pelmar::testing::readFile;
using pelmar::testing::writeFile;

std::vector<fs::path> filesIn(const fs::path& folder, const std::string& extension = "") {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (extension.empty() || entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class ConsoleInputs : public ConsoleFixture {
  protected:
    fs::path work() const { return home() / names::kWorkFolder; }
    // A printout as the fax printer's backend stores it: a whole document of `pages` pages.
    void print(const std::string& job, int pages) {
        const std::string bytes = readFile(makePmx("printed.pmx", pages));
        ASSERT_TRUE(spoolPrintout(work(), job, false, [&](int fd) {
                        return writeAllAt(fd, bytes, 0);
                    }).ok());
    }
};

TEST_F(ConsoleInputs, APrintoutBecomesTheCurrentDocumentAndTheNextOneFollows) {
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.launchDocument(makePmx("mine.pmx", 1)));
    print("job-1", 2);
    ASSERT_TRUE(waitFor([&] { return w.document().pageCount() == 2; }, 5000));
    const fs::path first = w.document().path();
    EXPECT_EQ(first.parent_path(), home() / names::kOutBox);
    EXPECT_EQ(w.fieldText(Field::file),
              QString::fromStdString(first.filename().string()).toUpper());
    EXPECT_EQ(w.fieldText(Field::sheets), "PAGE 1 OF 2");
    EXPECT_FALSE(fs::exists(work() / names::kPrintDoneMarker));
    EXPECT_FALSE(fs::exists(work() / names::kPrintedDocumentPmx));

    print("job-2", 3);
    ASSERT_TRUE(waitFor([&] { return w.document().pageCount() == 3; }, 5000));
    EXPECT_NE(w.document().path(), first);
    EXPECT_TRUE(fs::exists(first));  // the earlier printout stays in "OutBox"
}

TEST_F(ConsoleInputs, ClearingLeavesThePrinterFilesAloneAndAPrintoutWaitsForItsWriter) {
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.launchDocument(makePmx("mine.pmx", 1)));
    // The backend is still at work (it holds the printer's lock) when the user clears.
    std::string error;
    std::optional<ExclusiveFileLock> writer =
        ExclusiveFileLock::acquire(work() / names::kPrintLockFile, 0600, &error);
    ASSERT_TRUE(writer) << error;
    fs::create_directories(work() / names::kPrinterSpoolFolder);
    writeFile(work() / names::kPrinterSpoolFolder / "20261213_100504-00000009.pmx", "queued");
    fs::copy_file(makePmx("printed.pmx", 2), work() / names::kPrintedDocumentPmx);
    writeFile(work() / names::kPrintDoneMarker, "");
    writeFile(work() / std::string(names::kScanPageFile), "old page");
    QTest::qWait(1500);                      // a tick and the folder watch have seen it
    EXPECT_EQ(w.document().pageCount(), 1);  // nothing taken while the writer holds the lock

    click(Key::closeDocument);
    EXPECT_FALSE(w.document().loaded());
    EXPECT_FALSE(fs::exists(work() / std::string(names::kScanPageFile)));  // the console's own
    for (std::string_view kept :
         {names::kPrintedDocumentPmx, names::kPrintDoneMarker, names::kPrintLockFile})
        EXPECT_TRUE(fs::exists(work() / kept)) << kept;
    EXPECT_TRUE(fs::exists(work() / names::kPrinterSpoolFolder / "20261213_100504-00000009.pmx"));

    writer.reset();
    ASSERT_TRUE(waitFor([&] { return w.document().loaded(); }, 5000));
    EXPECT_EQ(w.document().pageCount(), 2);
}

// The scanning program as the console runs it; the scanner's window needs a person, so "/72"
// is answered as if its OK was pressed.
class ConsoleScan : public ConsoleInputs {
  protected:
    ConsoleScan() {
        fs::create_directories(path("sane"));
        writeFile(path("sane") / "dll.conf", "test\n");
        testConf("");
        sane_ =
            std::make_unique<pelmar::testing::ScopedEnv>("SANE_CONFIG_DIR", path("sane").string());
        EXPECT_TRUE(settings().set(setting::ScannerDevice, "test:0").ok());
        fs::create_directories(path("bin"));
        writeFile(path("bin") / "imquir", std::string("#!/bin/sh\n[ \"$1\" = /72 ] && exit 0\n") +
                                              "exec '" + IMQUIR_PATH + "' \"$@\"\n");
        fs::permissions(path("bin") / "imquir", fs::perms::owner_all);
    }
    void testConf(const std::string& lines) {
        writeFile(path("sane") / "test.conf",
                  "number_of_devices 1\ngeometry_max 300.0\ntest-picture \"Solid black\"\n" +
                      lines + "\n");
    }
    bool scanned(ConsoleWindow& w, int pages) {
        click(Key::scan);
        return waitFor(
            [&] {
                return w.document().pageCount() == pages && !w.statusRed() &&
                       w.fieldText(Field::status).isEmpty();
            },
            30000);
    }
    std::vector<bool> questions;  // what the add-page questions answer, in turn
    int asked = 0;

  private:
    std::unique_ptr<pelmar::testing::ScopedEnv> sane_;
};

TEST_F(ConsoleScan, PagesGoIntoANewDocumentOrAreAddedToTheScannedOne) {
    ConsoleWindow& w = openWindow();
    w.setQuestion([this](QWidget*, const QString& question) {
        EXPECT_EQ(question, "Add page to existing document?");
        bool yes = asked < static_cast<int>(questions.size()) && questions[asked];
        ++asked;
        return yes;
    });
    ASSERT_TRUE(w.launchDocument(makePmx("opened.pmx", 2)));
    questions = {true, false};

    // An opened document is never added to: the scan starts a new one without asking.
    ASSERT_TRUE(scanned(w, 1)) << w.fieldText(Field::status).toStdString();
    EXPECT_EQ(asked, 0);
    const fs::path made = w.document().path();
    EXPECT_EQ(made.parent_path(), home() / names::kOutBox);
    EXPECT_TRUE(w.document().scanned());
    EXPECT_FALSE(fs::exists(work() / std::string(names::kScanPageFile)));
    imaging::PageList written;
    ASSERT_EQ(written.loadDocument(made, 0, nullptr), 1);
    const imaging::PageImage page = imaging::undoOrientation(written.page(0).source);
    EXPECT_EQ(page.width, 1728);
    EXPECT_FALSE(page.isWhite(864, page.height / 2));  // the solid black page

    ASSERT_TRUE(scanned(w, 2));  // Yes: added
    EXPECT_EQ(w.document().path(), made);
    EXPECT_EQ(w.fieldText(Field::sheets), "PAGE 2 OF 2");  // the new page is shown
    ASSERT_TRUE(scanned(w, 1));  // No: a new document, the two-page one kept
    EXPECT_NE(w.document().path(), made);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(filesIn(home() / names::kOutBox).size(), 2u);
}

TEST_F(ConsoleScan, AScannerFailureIsSaidInTheUsersLanguageAndChangesNothing) {
    struct Case {
        const char* status;
        bool english;
        const char* shown;
    } cases[] = {
        {"SANE_STATUS_JAMMED", true, "SCANNER ERROR"},
        {"SANE_STATUS_JAMMED", false, "ОШИБКА СКАНЕРА"},
        {"SANE_STATUS_DEVICE_BUSY", true, "SCANNER IS BUSY"},
        {"SANE_STATUS_CANCELLED", true, ""},  // the user knows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        setLanguage(c.english);
        testConf(std::string("read-status-code \"") + c.status + "\"");
        ConsoleWindow& w = openWindow();
        click(Key::scan);
        EXPECT_EQ(w.fieldText(Field::status), c.english ? "SCANNING" : "СКАНИРОВАНИЕ");
        // Meanwhile the document keys wait.
        click(Key::openDocument);
        EXPECT_EQ(w.fieldText(Field::status),
                  c.english ? "DOCUMENT IS BEING PREPARED" : "ИДЕТ ПОДГОТОВКА ДОКУМЕНТА");
        ASSERT_TRUE(waitFor([&] { return w.fieldText(Field::status) == c.shown; }, 30000))
            << w.fieldText(Field::status).toStdString();
        EXPECT_EQ(w.statusRed(), *c.shown != 0);
        EXPECT_FALSE(w.document().loaded());
        EXPECT_TRUE(filesIn(home() / names::kOutBox).empty());
        if (*c.shown) {  // the program's own line, for the curious
            EXPECT_FALSE(w.protocol().text().trimmed().isEmpty());
        }
    }
}

TEST_F(ConsoleScan, AMissingScanningProgramIsNamed) {
    fs::remove(path("bin") / "imquir");
    ConsoleWindow& w = openWindow();
    click(Key::scan);
    EXPECT_EQ(w.fieldText(Field::status), "PROGRAM NOT FOUND: imquir");
}

TEST_F(ConsoleInputs, TheSoundCardRecordsIntoOutBoxAndPlaysOnlyWaveFiles) {
    ConsoleWindow& w = openWindow();
    // The line direction needs a voice modem; the virtual ones have none.
    click(Key::recordVoice);
    EXPECT_EQ(w.fieldText(Field::status), "MODE IS NOT SUPPORTED");

    click(Key::recPlaySwitch);
    click(Key::recordVoice);
    EXPECT_EQ(w.fieldText(Field::status), "RECORDING");
    EXPECT_EQ(w.fieldText(Field::recSecs), "0");
    std::vector<fs::path> recordings = filesIn(home() / names::kOutBox, ".wav");
    ASSERT_EQ(recordings.size(), 1u);
    // ALSA's null device gives its samples faster than real time: the recording reaches its
    // limit at once, and the panel notices on its next second.
    ASSERT_TRUE(waitFor([&] { return w.fieldText(Field::recSecs).isEmpty(); }, 10000));
    EXPECT_TRUE(w.fieldText(Field::status).isEmpty());
    const std::string recorded = readFile(recordings[0]);
    EXPECT_EQ(recorded.substr(0, 4), "RIFF");  // a whole wave file is kept
    EXPECT_GT(recorded.size(), 8000u);

    const fs::path notSound = path("letter.wav");
    writeFile(notSound, "this is no sound");
    answers = {{notSound.string(), 1}, {recordings[0].string(), 1}};
    click(Key::playVoice);
    EXPECT_EQ(w.fieldText(Field::status), "UNACCEPTABLE FORMAT");
    EXPECT_TRUE(w.statusRed());
    w.pressKey(Key::clear);
    click(Key::playVoice);
    EXPECT_TRUE(w.soundCardKeys().busy());
    EXPECT_EQ(dialogModes, (std::vector<int>{0, 0}));
    click(Key::stop);
    EXPECT_FALSE(w.soundCardKeys().busy());
    EXPECT_TRUE(settings().get(setting::RecPlayDirection) != 0);
}

}  // namespace
}  // namespace pelmar::console::testing
