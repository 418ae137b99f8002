// The phone book's windows on the offscreen platform, in both languages, as a user drives
// them: typing to find, sorting, adding with codes from the directory, handing an entry to a
// console, and taking the console's number.
#include "phone_book_window.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "codes_dialog.h"
#include "entry_dialog.h"
#include "pelmar/phonebook/list_file.h"
#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/testing/temp_folder.h"
#include "ui_test_support.h"

namespace pelmar::phonebook::ui {
namespace {

using imaging::ui::testing::screenshotPath;
using imaging::ui::testing::waitUntil;
using imaging::ui::testing::whenShown;
using pelmar::testing::TempFolder;
using pelmar::testing::writeFile;

// Types text as key presses carrying characters (Cyrillic ones too).
void typeText(QWidget* widget, const QString& text) {
    // Each character goes as its own KeyPress with key code 0 and the character only in the event
    // text, so the widget must act on the text rather than the key; no key releases are sent.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// Builds one encoded phone book record in which every person shares the organisation, country code
// 7 and speed "Auto", and only name, city code and number vary. The result of encodeEntry is
// dereferenced unchecked, so every value given must fit its field.
std::string person(const char* name, const char* city, const char* number) {
    PhoneEntry e;
    e[Name] = name;
    e[Organisation] = "ООО Ромашка";
    e[CountryCode] = "7";
    e[CityCode] = city;
    e[Number] = number;
    e[Speed] = "Auto";
    return *encodeEntry(e);
}

// A list file image is the header carrying the record count, followed by the records back to back
// in the order given.
std::string image(const std::vector<std::string>& records) {
    std::string bytes = records::headerBytes(static_cast<std::uint32_t>(records.size()));
    for (const std::string& r : records)
        bytes += r;
    return bytes;
}

// The parameter picks the language: false runs Russian, true runs English, both here and in the
// names given at the instantiation below.
class PhoneBookWindowTest : public ::testing::TestWithParam<bool> {
  protected:
    // Each test gets a fresh install folder with a TFD subfolder, five entries in Phref.dat, three
    // Russian area codes in CodesR.dat and two entries in CodesE.dat. Settings is built from
    // install and config, so those members must stay declared before it.
    PhoneBookWindowTest() : settings(install.path(), UserConfig(config.path())) {
        std::filesystem::create_directory(install / "TFD");
        // Language 1 is English and 0 is Russian.
        settings.set(setting::Language, GetParam() ? 1 : 0);
        // "петрова" is in lower case beside "Петров" so that typed searches exercise case folding.
        // Smith is the only Latin name.
        writeFile(install / "Phref.dat",
                  image({person("Сидоров", "812", "1112233"), person("Петров", "495", "7654321"),
                         person("Иванов", "3812", "223344"), person("петрова", "843", "556677"),
                         person("Smith", "20", "79460000")}));
        std::vector<std::string> codes;
        // Russian rows carry a city code and no country code. In CodesE.dat, Denmark has only a
        // country code and London has both.
        for (auto [city, code] : {std::pair{"Казань", "843"}, {"Омск", "3812"}, {"Тверь", "4822"}})
            codes.push_back(*encodeCodeEntry({city, code, ""}));
        writeFile(install / "CodesR.dat", image(codes));
        writeFile(install / "CodesE.dat", image({*encodeCodeEntry({"Denmark", "", "45"}),
                                                 *encodeCodeEntry({"London", "20", "44"})}));
    }
    bool english() const { return GetParam(); }
    // Keeps the screenshots of the two language runs apart.
    std::string suffix() const { return english() ? "-en" : "-ru"; }
    std::string currentName(PhoneBookWindow& window) {
        // Names the entry on the grid's current row; entryAt's result is dereferenced unchecked,
        // so some row must be current.
        return window.entryAt(window.grid()->currentIndex().row())->fields[Name];
    }

    TempFolder install, config;
    Settings settings;
};

TEST_P(PhoneBookWindowTest, TypingFindsAndSortingKeepsTheEntry) {
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    window.show();
    ASSERT_EQ(window.model()->rowCount(), 5);
    // "пет" matches both Петров and петрова; Петров comes first in name order and becomes current,
    // and the typed text shows in the search label.
    typeText(window.grid(), "пет");
    EXPECT_EQ(currentName(window), "Петров");
    EXPECT_EQ(window.searchLabel()->text(), "пет");
    // Backspace takes the last character off the search, leaving "пе".
    QTest::keyClick(window.grid(), Qt::Key_Backspace);
    EXPECT_EQ(window.searchLabel()->text(), "пе");
    // Appended to "пе" this gives "петРОВА", which after folding matches only петрова.
    typeText(window.grid(), "тРОВА");
    EXPECT_EQ(currentName(window), "петрова");
    window.grab().save(screenshotPath(QString::fromStdString("lindex-main" + suffix() + ".png")));
    // "City code" (column 4): its header red, the same entry still under the cursor.
    QHeaderView* header = window.grid()->horizontalHeader();
    // Clicks 5 pixels into header section 4, half way down.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(4) + 5, header->height() / 2));
    // The sort key is one more than the column index, so column 4 sorts by key 5.
    EXPECT_EQ(window.sortKey(), 5);
    // The header of the sorted column turns red, while the others, checked here on column 0, stay
    // black.
    EXPECT_EQ(
        window.model()->headerData(4, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
        QColor(Qt::red));
    EXPECT_EQ(
        window.model()->headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
        QColor(Qt::black));
    // Re-sorting moves the rows but keeps the same entry current.
    EXPECT_EQ(currentName(window), "петрова");
    // City codes compare as text, byte by byte, so the four-digit 3812 sorts ahead of the
    // three-digit 495.
    EXPECT_EQ(window.entryAt(0)->fields[CityCode], "20");  // "20" < "3812" < "495" ...
    // The letter bar acts only on name, position and company.
    window.letterButtons()[0]->click();
    EXPECT_EQ(currentName(window), "петрова");
    // A click near the header's left edge picks column 0, sorting by name again so the letter bar
    // has an effect.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));
    // Jumps to the first name that starts with the chosen letter.
    window.letterButtons()[english() ? 18 : 16]->click();  // S / С
    EXPECT_EQ(currentName(window), english() ? "Smith" : "Сидоров");
    // Button 27 is shown only in the Russian bar; the Latin alphabet has no 28th letter.
    EXPECT_EQ(window.letterButtons()[27]->isVisible(), !english());
}

TEST_P(PhoneBookWindowTest, NewEntryTakesItsCodesFromTheDirectory) {
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    window.show();
    bool codesShown = false;
    // Both handlers are registered before the key that opens the dialogs. Each fills its dialog
    // and closes it, so the key press below returns only after both dialogs are done.
    whenShown<EntryDialog>([&](EntryDialog* entry) {
        entry->field(Name)->setText("Зайцев");
        entry->field(Number)->setText("4455667");
        // The codes dialog opens from inside the entry dialog through its find button.
        whenShown<CodesDialog>([&](CodesDialog* codes) {
            codesShown = true;
            codes->grab().save(
                screenshotPath(QString::fromStdString("lindex-codes" + suffix() + ".png")));
            // "ом" finds Омск (3812) in the Russian codes, and "lo" finds London (city 20, country
            // 44) in the English ones; Return picks the match.
            typeText(codes->grid(), english() ? "lo" : "ом");
            QTest::keyClick(codes->grid(), Qt::Key_Return);
        });
        entry->grab().save(
            screenshotPath(QString::fromStdString("lindex-entry" + suffix() + ".png")));
        entry->findButton()->click();
        // Picking a row fills both code fields. The Russian rows have no country code, so that
        // field ends up empty.
        EXPECT_EQ(entry->field(CityCode)->text(), english() ? "20" : "3812");
        EXPECT_EQ(entry->field(CountryCode)->text(), english() ? "44" : "");
        // Return in the name field accepts the entry dialog.
        QTest::keyClick(entry->field(Name), Qt::Key_Return);
    });
    // Insert opens the dialog for a new entry.
    QTest::keyClick(window.grid(), Qt::Key_Insert);
    EXPECT_TRUE(codesShown);
    ASSERT_EQ(window.model()->rowCount(), 6);
    EXPECT_EQ(currentName(window), "Зайцев");
    // A new entry gets speed "Auto" without the test setting it.
    EXPECT_EQ(window.entryAt(window.grid()->currentIndex().row())->fields[Speed], "Auto");
    // Enter picked: the directory's index file is gone.
    EXPECT_FALSE(std::filesystem::exists(install / "TFD" / "Codes.ind"));
}

TEST_P(PhoneBookWindowTest, EnterHandsTheEntryToTheRunningConsole) {
    std::string error;
    // The socket path is derived from the install folder and the two names. The window, built on
    // settings for the same install, must arrive at the same path for its command to reach this
    // server.
    auto socket = commandSocketPath(install.path(), "pelmar", "PELMAR", &error);
    ASSERT_TRUE(socket) << error;
    std::vector<std::string> received;
    // Every command is recorded and answered with commandOk.
    auto server = CommandServer::listen(
        *socket,
        [&](std::string_view command) {
            received.emplace_back(command);
            return commandOk();
        },
        &error);
    ASSERT_TRUE(server) << error;
    std::atomic<bool> stop = false;
    // The server runs on its own thread in 20 ms slices, so it can answer while the test thread is
    // inside the window's key handling.
    std::thread console([&] {
        while (!stop)
            server->processFor(std::chrono::milliseconds(20));
    });
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    bool finished = false;
    // finished must fire once the entry has been handed over.
    QObject::connect(&window, &PhoneBookWindow::finished, [&] { finished = true; });
    window.show();
    // "smi" finds Smith, the only Latin name.
    typeText(window.grid(), "smi");
    QTest::keyClick(window.grid(), Qt::Key_Return);
    // stop is set only after the key press has returned and the command has been sent. The loop
    // then ends within one 20 ms slice.
    stop = true;
    console.join();
    ASSERT_EQ(received.size(), 1u);
    // The command is "Dial" followed by the name, a "No data" field, the organisation, the speed
    // and "+country city number", each field ending in a backslash.
    EXPECT_EQ(received[0], "Dial Smith\\No data\\ООО Ромашка\\Auto\\+7 20 79460000\\");
    EXPECT_TRUE(finished);
    // After the hand-over, no Phref.ind is left in TFD.
    EXPECT_FALSE(std::filesystem::exists(install / "TFD" / "Phref.ind"));
}

TEST_P(PhoneBookWindowTest, UnreachableConsoleLeavesThePhoneBookOpen) {
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    window.show();
    QString shown;
    // The box is accepted as soon as it shows, and its text is kept for the check below.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    bool finished = false;
    QObject::connect(&window, &PhoneBookWindow::finished, [&] { finished = true; });
    // No console is listening here, so pressing Return on the current entry can only report a
    // failure. The window stays open and finished is never emitted.
    QTest::keyClick(window.grid(), Qt::Key_Return);
    EXPECT_TRUE(shown.startsWith(english() ? "The console could not be started: "
                                           : "Не удалось запустить консоль: "))
        << shown.toStdString();
    EXPECT_FALSE(finished);
}

TEST_P(PhoneBookWindowTest, AddItemAsksTheSectionThenFillsTheEntry) {
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    window.show();
    PhoneEntry seen;
    bool entryShown = false;
    whenShown<EntryDialog>([&](EntryDialog* entry) {
        seen = entry->entry();
        entryShown = true;
        entry->reject();
    });
    // The language flag changes how the command is split: in English "(Smith)" becomes the name,
    // while in Russian the whole text stays as the number.
    window.addItem(*parseAddItem("AddItem 5551234 (Smith)", english()));
    // Before any entry dialog opens, the window asks for a section, with Main (Главный) at row 0.
    ASSERT_TRUE(window.sectionList()->isVisible());
    EXPECT_EQ(window.sectionList()->item(0)->text(), english() ? "Main" : "Главный");
    // Emits itemClicked directly to choose Main.
    emit window.sectionList()->itemClicked(window.sectionList()->item(0));
    // The entry dialog opens only after the signal has been handled, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return entryShown; }));
    EXPECT_EQ(seen[Number], english() ? "5551234" : "5551234 (Smith)");
    EXPECT_EQ(seen[Name], english() ? "Smith" : "");
    EXPECT_EQ(seen[Speed], "Auto");
    EXPECT_EQ(window.model()->rowCount(), 5);  // cancelled: nothing added
}

TEST_P(PhoneBookWindowTest, DamagedSectionIsShownReadOnlyAndKept) {
    const std::string damaged = "garbage, not a list";
    // These bytes are not a valid list image.
    writeFile(install / "Phref.dat", damaged);
    QString shown;
    // The warning comes from the constructor, before the window is shown, so the handler must be
    // registered first.
    whenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->accept();
    });
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    EXPECT_EQ(shown, english() ? "Phref.dat is damaged and was left as it is."
                               : "Файл Phref.dat повреждён и оставлен без изменений.");
    // A damaged section opens read-only.
    EXPECT_TRUE(window.readOnly());
    QTest::keyClick(window.grid(), Qt::Key_Insert);  // nothing opens
    // The damaged file is still exactly as written.
    EXPECT_EQ(pelmar::testing::readFile(install / "Phref.dat"), damaged);
}

TEST_P(PhoneBookWindowTest, ImportAddsNewContactsAndExportWritesTheSection) {
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    window.show();
    // Of the two cards, Петров with +7 495 7654321 and ООО Ромашка matches an existing entry, and
    // Jensen with +45 is new.
    writeFile(install / "in.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петров\r\nTEL;TYPE=fax:+7 495 7654321\r\n"
              "ORG:ООО Ромашка\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jensen\r\nTEL;TYPE=fax,work:+45 "
              "33112233\r\nEND:VCARD\r\n");
    QString summary;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        summary = box->text();
        box->accept();
    });
    window.importFrom(QString::fromStdString((install / "in.vcf").string()));
    // The duplicate is skipped and only Jensen is added.
    EXPECT_EQ(summary, english() ? "Imported: 1. Skipped: 1." : "Импортировано: 1. Пропущено: 1.");
    ASSERT_EQ(window.model()->rowCount(), 6);
    // Export writes the section, keeping Jensen's fax,work type and adding a CATEGORIES line with
    // the section's name in the window's language.
    window.exportTo(QString::fromStdString((install / "out.vcf").string()));
    std::string written = pelmar::testing::readFile(install / "out.vcf");
    EXPECT_NE(written.find("FN:Jensen\r\n"), std::string::npos);
    EXPECT_NE(written.find("TEL;TYPE=fax,work:+45 33112233\r\n"), std::string::npos);
    EXPECT_NE(written.find(english() ? "CATEGORIES:Main\r\n" : "CATEGORIES:Главный\r\n"),
              std::string::npos);
}

// Each test runs once per language, with Russian or English as its name suffix.
INSTANTIATE_TEST_SUITE_P(BothLanguages, PhoneBookWindowTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "Russian"; });

}  // namespace
}  // namespace pelmar::phonebook::ui
