// The open and save dialogs driven as a user would, the preview loader's hand-over, and the
// font dialog's memory.
#include "pelmar/imaging/ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "page_fixtures.h"
#include "pelmar/imaging/bmp_file.h"
#include "pelmar/imaging/document_exports.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/settings.h"
#include "pelmar/testing/temp_folder.h"
#include "ui_test_support.h"

namespace pelmar::imaging::ui {
namespace {

using testing::whenShown;

// Each test gets a temporary folder with a home folder named by PELMAR_HOME for the test's
// lifetime, and a documents folder holding one page saved as PMX, TIFF and BMP, plus a broken TIF
// and a text file.
class FileDialogTest : public ::testing::Test {
  protected:
    FileDialogTest() : home_("PELMAR_HOME", (folder_ / "home").string()) {
        std::filesystem::create_directories(folder_ / "home");
        // The dot in the folder name lets the tests check that it is still treated as a folder,
        // not as a file name with an extension.
        std::filesystem::create_directories(folder_ / "docs.v2");
        const PageImage page = fixtures::businessLetterPage(kFaxWidth, 1100);
        EXPECT_TRUE(savePmx(folder_ / "docs.v2" / "report.pmx", std::vector{page}, 0).ok());
        EXPECT_TRUE(saveTiff(folder_ / "docs.v2" / "LETTER.TIF", std::vector{page}).ok());
        EXPECT_TRUE(saveBitmap(folder_ / "docs.v2" / "scan.bmp", page).ok());
        // No loader accepts these contents, so this file's preview must come out null.
        pelmar::testing::writeFile(folder_ / "docs.v2" / "broken.tif", "II*\0nothing");
        pelmar::testing::writeFile(folder_ / "docs.v2" / "notes.txt", "text");
    }
    QString docs() const { return QString::fromStdString((folder_ / "docs.v2").string()); }

    pelmar::testing::TempFolder folder_;
    testing::ScopedEnv home_;
};

// Found by object name, which only Qt's own widget-based dialog provides.
QLineEdit* fileNameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

TEST_F(FileDialogTest, SaveStartsWithTheFileNameOrInTheFolder) {
    std::string path = (folder_ / "docs.v2" / "report.pmx").string();
    QString shownName, shownFolder;
    // Set up before OpnSavDlg so the callback acts on the dialog that call opens, then closes it.
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        shownName = fileNameField(dialog)->text();
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    // Mode 1 is a save; a cancelled dialog returns 0 and leaves the path untouched.
    EXPECT_EQ(OpnSavDlg(nullptr, path, "pmx", "Fax document (*.pmx)", 1), 0);
    EXPECT_EQ(shownName, QStringLiteral("report.pmx"));
    EXPECT_EQ(shownFolder, docs());
    EXPECT_EQ(path, (folder_ / "docs.v2" / "report.pmx").string()) << "cancel keeps the path";

    // A folder with a dot in its name is still a folder: it opens there, the field empty.
    path = (folder_ / "docs.v2").string();
    QString title;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        shownName = fileNameField(dialog)->text();
        shownFolder = dialog->directory().absolutePath();
        title = dialog->windowTitle();
        fileNameField(dialog)->setText(QStringLiteral("new"));
        static_cast<QDialog*>(dialog)->accept();
    });
    // Accepting the name "new" in a save whose suffix is pmx gives docs.v2/new.pmx and returns 1.
    EXPECT_EQ(OpnSavDlg(nullptr, path, "pmx", "Fax document (*.pmx)", 1), 1);
    EXPECT_EQ(shownName, QString());
    EXPECT_EQ(shownFolder, docs());
    EXPECT_EQ(path, (folder_ / "docs.v2" / "new.pmx").string());
    EXPECT_EQ(title, QStringLiteral("Сохранение файла")) << "language 0 is Russian";
}

TEST_F(FileDialogTest, DeleteOldFileBoxIsReadAndStored) {
    const Settings settings = Settings::forCurrentUser();
    // The setting starts at 0, so the box must show unticked; ticking it and accepting must store
    // 1.
    ASSERT_TRUE(settings.set(setting::DeleteOldFile, 0).ok());
    std::string path = (folder_ / "docs.v2" / "out.pmx").string();
    bool initiallyTicked = true;
    QString caption;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("deleteOldFile"));
        if (!box) {
            ADD_FAILURE() << "no delete-old-file box";
            dialog->reject();
            return;
        }
        initiallyTicked = box->isChecked();
        caption = box->text();
        box->setChecked(true);
        static_cast<QDialog*>(dialog)->accept();
    });
    // Mode 3 is the save that shows the delete-old-file box, and its accepted result is 2 rather
    // than 1.
    EXPECT_EQ(OpnSavDlg(nullptr, path, "pmx", "Fax document (*.pmx)", 3), 2);
    EXPECT_FALSE(initiallyTicked);
    EXPECT_EQ(caption, QStringLiteral("Удалить старый файл"));
    EXPECT_EQ(settings.get(setting::DeleteOldFile), 1);
}

TEST_F(FileDialogTest, FiltersIgnoreCaseAndMissingFoldersFallBackToTheDataFolder) {
    // The filter string splits at ";;" into two filters, and "(*.*)" turns into "(*)".
    const QStringList filters =
        caseInsensitiveNameFilters("Fax image (*.pmx;*.tif);;All files (*.*)");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[1], QStringLiteral("All files (*)"));
    std::string path = docs().toStdString();
    QStringList listed;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        EXPECT_TRUE(
            testing::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) >= 3; }));
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog->reject();
    });
    EXPECT_EQ(OpnSavDlg(nullptr, path, "", "Fax image (*.pmx;*.tif)", 0), 0);
    // Upper-case LETTER.TIF must match *.tif, while notes.txt matches neither pattern.
    EXPECT_TRUE(listed.contains(QStringLiteral("LETTER.TIF"))) << listed.join(' ').toStdString();
    EXPECT_TRUE(listed.contains(QStringLiteral("broken.tif")));
    EXPECT_FALSE(listed.contains(QStringLiteral("notes.txt")));

    const QString data = QStringLiteral("/data");
    // A missing folder opens in the data folder, a missing save path keeps its name "x.pmx" over
    // the data folder, and an open of a missing file in an existing folder opens that folder with
    // an empty name.
    EXPECT_EQ(dialogStart(QStringLiteral("/no/such/place"), FileDialogMode::Open, data).first,
              data);
    EXPECT_EQ(dialogStart(QStringLiteral("/no/such/x.pmx"), FileDialogMode::Save, data),
              std::make_pair(data, QStringLiteral("x.pmx")));
    EXPECT_EQ(dialogStart(docs() + "/a.pmx", FileDialogMode::Open, data),
              std::make_pair(docs(), QString()));
}

TEST_F(FileDialogTest, PreviewLoaderDeliversOnlyTheLatestSelection) {
    // A page is loaded first, so the end of the test can show that the preview loader left the
    // page list as it was.
    HandleBM(0, 0, "");
    ASSERT_EQ(FFFToScreen(0, (folder_ / "docs.v2" / "report.pmx").string()), 1);
    const PageImage before = processPageList().page(0).source.image;

    PreviewLoader loader(1);
    QSignalSpy ready(&loader, &PreviewLoader::previewReady);
    // Five requests in a row: only the last, report.pmx, may signal, and its first argument is 5,
    // matching the fifth request.
    for (const char* name : {"scan.bmp", "LETTER.TIF", "broken.tif", "notes.txt", "report.pmx"})
        loader.request(docs() + "/" + name);
    ASSERT_TRUE(testing::waitUntil([&] { return ready.count() >= 1; }));
    // Waits a little longer after the first signal so a late preview of an earlier request would
    // still be counted.
    QTest::qWait(100);
    ASSERT_EQ(ready.count(), 1) << "earlier selections' previews are dropped";
    EXPECT_EQ(ready[0][0].toInt(), 5);
    const QImage preview = ready[0][1].value<QImage>();
    // All three readable files hold the same page, so each of their previews must equal this 108
    // by 68 image.
    EXPECT_EQ(preview.size(), QSize(108, 68));

    for (const char* name : {"LETTER.TIF", "scan.bmp", "broken.tif"}) {
        loader.request(docs() + "/" + name);
        // Each request is awaited on its own so none is superseded; takeLast brings the count back
        // to one for the next round.
        ASSERT_TRUE(testing::waitUntil([&] { return ready.count() >= 2; }));
        const QImage image = ready.takeLast()[1].value<QImage>();
        if (std::string(name) == "broken.tif")
            EXPECT_TRUE(image.isNull()) << "nothing for a broken file";
        else
            EXPECT_EQ(image, preview) << name;
    }
    EXPECT_EQ(processPageList().pageCount(), 1);
    EXPECT_TRUE(processPageList().page(0).source.image.samePixels(before));
    EXPECT_FALSE(processPageList().preview()) << "the dialog never touches the page list";
    HandleBM(0, 0, "");
}

TEST_F(FileDialogTest, OpenWithPreviewShowsTheSelectedFilesFirstPage) {
    std::string path = docs().toStdString();
    bool previewShown = false;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* pane = dialog->findChild<PreviewPane*>(QStringLiteral("previewPane"));
        if (!pane) {
            ADD_FAILURE() << "no preview pane";
            dialog->reject();
            return;
        }
        dialog->resize(760, 420);
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        testing::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) >= 3; });
        // The user clicks the file in the list.
        QModelIndex letter;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            if (index.data().toString() == QStringLiteral("LETTER.TIF"))
                letter = index;
        }
        // Clicks the row as a user would, instead of setting the selection in code, so the preview
        // pane is reached through the dialog's own selection handling.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(letter).center());
        previewShown = testing::waitUntil([&] { return !pane->pixmap().isNull(); });
        dialog->grab().save(testing::screenshotPath(QStringLiteral("open-dialog-preview.png")));
        static_cast<QDialog*>(dialog)->accept();
    });
    // Mode 2 opens with a preview pane; the accepted path is the clicked file's full path.
    EXPECT_EQ(OpnSavDlg(nullptr, path, "", "Fax image (*.pmx;*.tif);;Bitmap (*.bmp)", 2), 1);
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(path, docs().toStdString() + "/LETTER.TIF");
}

TEST(FontDialogTest, CancelReportsThePreviousChoice) {
    FontChoice choice;
    // Expects "No choice", so no other test may have accepted a font earlier in this process,
    // since the remembered font is process-wide.
    whenShown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(GetFontDlg(nullptr, choice), 0);
    EXPECT_EQ(choice.faceName, "No choice");

    QString family;
    whenShown<QFontDialog>([&](QFontDialog* dialog) {
        QFont font = dialog->currentFont();
        font.setPointSize(14);
        font.setItalic(true);
        dialog->setCurrentFont(font);
        family = dialog->currentFont().family();
        static_cast<QDialog*>(dialog)->accept();
    });
    // An accepted dialog returns 1 and describes the font as set in the callback: size "14",
    // italic "1".
    EXPECT_EQ(GetFontDlg(nullptr, choice), 1);
    EXPECT_EQ(choice.faceName, family.toStdString());
    EXPECT_EQ(choice.size, "14");
    EXPECT_EQ(choice.italic, "1");

    // A fresh FontChoice still gets the last accepted font after a cancel, because GetFontDlg
    // describes the remembered font rather than the dialog's result.
    FontChoice again;
    whenShown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(GetFontDlg(nullptr, again), 0);
    EXPECT_EQ(again.faceName, family.toStdString());
    EXPECT_EQ(again.size, "14");
}

}  // namespace
}  // namespace pelmar::imaging::ui
