// The panel as a user meets it: captions and tool tips in both languages, the dial pad and the
// keyboard, and the refusals of the status line.
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPointer>

#include "console_fixture.h"
#include "console_texts.h"
#include "fax_sheet.h"
#include "month_calendar.h"
#include "panel_drawing.h"

namespace pelmar::console::testing {
namespace {

class ConsolePanel : public ConsoleFixture {};

// The same window is kept across the switch: after setLanguage(false), reloadSettings() alone must
// change the tips, the caller-id keys, the sheet counter and the date suffix.
TEST_F(ConsolePanel, CaptionsAndToolTipsFollowTheLanguageAndSwitchLive) {
    const std::filesystem::path doc = makePmx("three.pmx", 3);
    ConsoleWindow& w = openWindow();
    // Reads the tip shown when hovering the key's centre, so a caption stored for a key but never
    // shown there would fail.
    auto tipOf = [&](Key key) { return w.toolTipAt(w.keyCentre(key)); };
    EXPECT_EQ(tipOf(Key::dial), "Transmission with dialing <Enter>");
    EXPECT_EQ(tipOf(Key::stop), "Interrupt current session <Q>");
    EXPECT_EQ(tipOf(Key::hash), "");  // no tip in English
    // The caller-id keys are hidden in English and appear after the switch to Russian.
    EXPECT_FALSE(w.keyVisible(Key::callerId));
    EXPECT_FALSE(w.keyVisible(Key::callerIdStop));
    ASSERT_TRUE(w.launchDocument(doc));
    // Three pages with the second shown give "PAGE 2 OF 3"; the file field shows the name in
    // capitals.
    click(Key::nextPage);
    EXPECT_EQ(w.fieldText(Field::sheets), "PAGE 2 OF 3");
    EXPECT_EQ(w.fieldText(Field::file), "THREE.PMX");
    // Only the Russian date carries the " Г." ending, checked again after the switch.
    EXPECT_FALSE(w.fieldText(Field::date).endsWith(" Г."));

    setLanguage(false);
    w.reloadSettings();
    EXPECT_EQ(tipOf(Key::dial), "Передача с набором номера <Enter>");
    EXPECT_EQ(tipOf(Key::stop), "Прервать текущий сеанс <Q>");
    EXPECT_EQ(tipOf(Key::hash), "Знак '#' (только для тонового набора)");
    EXPECT_TRUE(w.keyVisible(Key::callerId));
    EXPECT_EQ(w.fieldText(Field::sheets), "ЛИСТ 2 ИЗ 3");
    EXPECT_TRUE(w.fieldText(Field::date).endsWith(" Г."));
    // The field's centre is moved down by ConsoleWindow::kSheetRoom, the same offset the double
    // click on the status line uses below.
    EXPECT_EQ(w.toolTipAt(fieldArea(Field::status).center() + QPoint(0, ConsoleWindow::kSheetRoom)),
              "Индикатор текущего состояния. Очистка индикатора - двойной щелчок мыши");
}

// A plain test without the fixture; application() comes before QApplication::font() is read for
// the fitting.
TEST(ConsoleKeys, KeysLieApartOnThePanelAndEveryCaptionFitsReadably) {
    application();
    const QRect panel(0, 0, kPanelWidth, kPanelHeight);
    const std::vector<PanelKey>& keys = panelKeys();
    // Every key must lie inside the panel, and each pair is compared once, since j starts after i.
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(panel.contains(keys[i].area)) << keys[i].name;
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i].area.intersects(keys[j].area))
                << keys[i].name << " " << keys[j].name;
        for (bool english : {true, false}) {
            std::vector<QString> captions{caption(keys[i], english).simplified()};
            // This key also shows the sound-card text, so that text must fit the same area.
            if (keys[i].key == Key::recPlaySwitch)
                captions.push_back(text(Text::soundCard, english));
            for (const QString& shown : captions) {
                // A key with no caption in a language has nothing to fit.
                if (shown.isEmpty())
                    continue;
                QFont font =
                    fittedFont(QApplication::font(), shown, captionRoom(QRectF(keys[i].area)), 10);
                // However long the caption, the font fitted to the caption room must not drop
                // below 8 pixels.
                EXPECT_GE(font.pixelSize(), 8) << keys[i].name << " " << shown.toStdString();
            }
        }
    }
}

// The cases cover day-first and month-first order, both languages, a leap day and the first day of
// 2000.
TEST(ConsoleClock, DateFieldReadsAsADateInEitherOrderAndLanguage) {
    struct Case {
        LocalDateTime moment;
        bool english;
        bool monthFirst;
        QString shown;
    } cases[] = {
        {{2026, 12, 13}, true, false, "SUN. 13 DEC 2026"},
        {{2026, 12, 13}, true, true, "SUN. DEC 13 2026"},
        {{2026, 12, 13}, false, false, "ВС. 13 ДЕК 2026 Г."},
        {{2026, 5, 1}, false, true, "ПТ. МАЯ 1 2026 Г."},
        {{2024, 2, 29}, true, false, "THU. 29 FEB 2024"},
        {{2000, 1, 1}, true, false, "SAT. 1 JAN 2000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockDate(c.moment, c.english, c.monthFirst), c.shown);
    // Each part is padded to two digits: 9, 5, 7 give "09:05:07".
    EXPECT_EQ(clockTime({2026, 12, 13, 9, 5, 7}), "09:05:07");
}

TEST_F(ConsolePanel, DialPadFillsTheNumberFieldUpToTwentyFiveCharacters) {
    ConsoleWindow& w = openWindow();
    struct Case {
        std::vector<Key> keys;
        QString number;
    } cases[] = {
        {{Key::b3, Key::b0, Key::b0}, "300"},
        {{Key::star, Key::hash, Key::comma, Key::wait, Key::b9}, "*#,W9"},
        // With the modifier, 1..6 give letters; 7 stays a digit; the second press ends it.
        {{Key::modifier, Key::b1, Key::b2, Key::b3, Key::b4, Key::b5, Key::b6, Key::b7,
          Key::modifier, Key::b1},
         "ABCDPT71"},
        {{Key::b1, Key::b2, Key::back}, "1"},
        {{Key::b1, Key::b2, Key::clear, Key::b5}, "5"},
    };
    // Each case starts from an empty field; in the modifier case 1 to 6 give "ABCDPT", 7 stays
    // "7", the second modifier press ends it and 1 gives "1".
    for (const Case& c : cases) {
        click(Key::clear);
        for (Key key : c.keys)
            click(key);
        EXPECT_EQ(w.fieldText(Field::number), c.number);
    }
    click(Key::clear);
    // Thirty presses of 8 leave exactly twenty-five eights: the extra five are dropped.
    for (int n = 0; n < 30; ++n)
        click(Key::b8);
    EXPECT_EQ(w.fieldText(Field::number), QString(25, u'8'));

    // A key acts only when released inside its own area.
    click(Key::clear);
    // Pressing on 1 and releasing on 2 enters nothing, and 1 no longer shows pressed.
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, w.keyCentre(Key::b1));
    EXPECT_TRUE(w.keyShownPressed(Key::b1));
    QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, w.keyCentre(Key::b2));
    EXPECT_EQ(w.fieldText(Field::number), "");
    EXPECT_FALSE(w.keyShownPressed(Key::b1));
}

TEST_F(ConsolePanel, KeyboardKeysShowPressedAndActOnRelease) {
    ConsoleWindow& w = openWindow();
    // A pressed key shows pressed at once but enters its character only on release.
    QTest::keyPress(&w, Qt::Key_5, Qt::NoModifier);
    EXPECT_TRUE(w.keyShownPressed(Key::b5));
    EXPECT_EQ(w.fieldText(Field::number), "");
    QTest::keyRelease(&w, Qt::Key_5, Qt::NoModifier);
    EXPECT_FALSE(w.keyShownPressed(Key::b5));
    EXPECT_EQ(w.fieldText(Field::number), "5");
    // Lower-case "w" is entered as "W"; the blank and the signs are kept as typed.
    QTest::keyClicks(&w, "w !#*,");
    EXPECT_EQ(w.fieldText(Field::number), "5W !#*,");
    QTest::keyClick(&w, Qt::Key_Backspace);
    EXPECT_EQ(w.fieldText(Field::number), "5W !#*");
    click(Key::modifier);
    // After the modifier key, the keyboard's 1 gives "A" as the panel's 1 does.
    QTest::keyClick(&w, Qt::Key_1);
    EXPECT_EQ(w.fieldText(Field::number), "5W !#*A");
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(w.fieldText(Field::number), "");

    // Enter dials: without a document that is a voice call, which these modems cannot make.
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(w.fieldText(Field::status), "MODE IS NOT SUPPORTED");
    EXPECT_TRUE(w.statusRed());
    // F2 opens the document dialog (mode 2, with the preview); S and Q start and stop.
    QTest::keyClick(&w, Qt::Key_F2);
    // dialogModes holds one entry per opened document dialog; F2 must open exactly one, in mode 2.
    ASSERT_EQ(dialogModes, std::vector<int>{2});
    QTest::keyClick(&w, Qt::Key_Q);  // Stop with nothing running changes nothing
    EXPECT_FALSE(w.sessions().busy());
}

// The chosen date goes only through the callback; the pop-up deletes itself later, so posted
// deferred deletes are sent before the QPointer is checked.
TEST_F(ConsolePanel, DateWindowHandsOverAChosenDateAndNothingWhenLeft) {
    ConsoleWindow& w = openWindow();
    std::vector<QDate> picked;
    auto record = [&](QDate date) { picked.push_back(date); };
    QPointer<MonthCalendar> shown =
        askForDate(&w, w.mapToGlobal(QPoint(100, 100)), true, QDate(2026, 12, 13), record);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    // The next day chosen with the keyboard, as a click on it does.
    QWidget* days = shown->calendar()->findChild<QAbstractItemView*>();
    ASSERT_TRUE(days);
    // From 13 December, Right then Return picks 14 December, the same as clicking that day.
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(picked, std::vector<QDate>{QDate(2026, 12, 14)});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());

    // Left without a choice (the pop-up loses the focus and closes): no date.
    shown = askForDate(&w, QPoint(10, 10), false, QDate(2026, 12, 13), record);
    // Closing without a choice must not call the callback, so picked still holds one date.
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(picked.size(), 1u);
}

// Each refusal must turn the status line red with its own text and leave kept.pmx as the loaded
// document.
TEST_F(ConsolePanel, RefusalsAndMessagesOfTheStatusLine) {
    const std::filesystem::path doc = makePmx("kept.pmx", 1);
    const std::filesystem::path folderDocument = path("folder.pmx");
    std::filesystem::create_directory(folderDocument);
    const std::filesystem::path brokenDocument = path("broken.tif");
    pelmar::testing::writeFile(brokenDocument, "II*\0 not a real TIFF");
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.launchDocument(doc));
    struct Case {
        std::function<void()> action;
        QString status;
    } cases[] = {
        // Modems that the identification did not recognise have no speakerphone.
        {[&] { click(Key::speakerphone); }, "MODE IS NOT SUPPORTED"},
        {[&] { click(Key::journal); }, "PROGRAM NOT FOUND: logrin"},
        {[&] { click(Key::view); }, "PROGRAM NOT FOUND: pagora"},
        {[&] { click(Key::sendMail); }, "COMPONENT NOT FOUND: Morvex.SendAsMail"},
        // Another document that cannot be loaded leaves the loaded one in place.
        {[&] { w.launchDocument(path("notes.xyz")); }, "UNKNOWN FILE FORMAT"},
        {[&] { w.launchDocument(path("missing.doc")); }, "ERROR IN PROGRAM #21"},
        {[&] { w.launchDocument(folderDocument); }, "ERROR IN PROGRAM #21"},
        {[&] { w.launchDocument(brokenDocument); }, "ERROR IN PROGRAM #21"},
        {[&] { w.launchDocument("/dev/null.pmx"); }, "ERROR IN PROGRAM #21"},
    };
    for (const Case& c : cases) {
        c.action();
        EXPECT_EQ(w.fieldText(Field::status), c.status);
        EXPECT_TRUE(w.statusRed());
        EXPECT_EQ(w.document().path(), doc);
    }
    // The refused speakerphone must not light its lamp, number 2.
    EXPECT_FALSE(w.lampOn(2));  // the speakerphone stayed off

    // A double click on the status line empties it.
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier,
                       fieldArea(Field::status).center() + QPoint(0, ConsoleWindow::kSheetRoom));
    EXPECT_EQ(w.fieldText(Field::status), "");

    // High quality is a toggle with its lamp, stored at once.
    click(Key::highQuality);
    EXPECT_TRUE(w.lampOn(1));
    EXPECT_EQ(settings().get(setting::HighQualityOn), 1);
}

}  // namespace
}  // namespace pelmar::console::testing
