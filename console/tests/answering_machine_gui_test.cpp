// The answering machine dialog offscreen: keying times, the calendar's stop date, refused
// commits that keep the dialog open and say why, a commit that writes the settings and only the
// PIN's hash, and screenshots in both languages.
#include <QDir>
#include <QTest>

#include "answering_machine_dialog.h"
#include "console_fixture.h"
#include "pelmar/platform/install_folder.h"

namespace pelmar::console {
namespace {

using testing::application;

class AnsweringMachineGui : public ::testing::Test {
  protected:
    AnsweringMachineGui() : settings_(folder_ / "home", UserConfig(folder_ / "config")) {
        application();
        EXPECT_TRUE(prepareInstallFolder(folder_ / "home").ok());
        EXPECT_TRUE(settings_.config().ensureFolder().ok());
    }
    std::unique_ptr<AnsweringMachineDialog> open(bool english = true, bool calling = false) {
        auto dialog = std::make_unique<AnsweringMachineDialog>(settings_, clock_, english,
                                                               [calling] { return calling; });
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    void keyTime(AnsweringMachineDialog& d, QPushButton* button, const char* digits) {
        QTest::mouseClick(button, Qt::LeftButton);
        for (const char* k = digits; *k; ++k) QTest::keyClick(&d, *k);
    }

    pelmar::testing::TempFolder folder_;
    ManualClock clock_{LocalDateTime{2026, 12, 14, 17, 45, 20}};
    Settings settings_;
};

TEST_F(AnsweringMachineGui, TimeKeyingBlinksAndFollowsItsRules) {
    auto d = open();
    EXPECT_EQ(d->startTimeField()->text(), "17:45");
    keyTime(*d, d->startTimeButton(), "2");
    EXPECT_EQ(d->startTimeButton()->text(), "ENTER NEW TIME");
    // The field blinks every 300 ms while digits are keyed.
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(160);
        seen << d->startTimeField()->text();
    }
    EXPECT_TRUE(seen.contains("") && seen.contains("2_:__")) << seen.join('|').toStdString();
    for (char k : std::string("4609")) QTest::keyClick(d.get(), k);  // 24, 26 and minute tens 9 refused
    EXPECT_EQ(d->startTimeField()->text(), "20:__");
    for (char k : std::string("75")) QTest::keyClick(d.get(), k);  // 7 refused, 5 taken
    QTest::keyClick(d.get(), '5');
    EXPECT_EQ(d->startTimeField()->text(), "20:55");
    EXPECT_EQ(d->form().start.hour, 20);
    EXPECT_EQ(d->form().start.minute, 55);
    QTest::qWait(400);
    EXPECT_EQ(d->startTimeField()->text(), "20:55");  // blinking stopped
}

TEST_F(AnsweringMachineGui, CalendarStopDateAndRefusedCommits) {
    auto d = open();
    d->pickStartDate(QDate(2026, 12, 20));
    d->pickStopDate(QDate(2026, 12, 18));  // before the start: replaced by the start date
    EXPECT_EQ(d->form().stop.day, 20);
    d->pickStopDate(QDate(2027, 1, 4));
    EXPECT_EQ(d->form().stop.year, 2027);

    // A stop before the start on the same day is refused; the dialog stays and says why.
    d->onOffButton()->click();
    d->pickStopDate(QDate(2026, 12, 20));
    keyTime(*d, d->stopTimeButton(), "0800");
    keyTime(*d, d->startTimeButton(), "1800");
    d->closeButton()->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->problemText(), "The stop must be after the start");

    // In the past.
    d->pickStartDate(QDate(2026, 12, 13));
    d->pickStopDate(QDate(2026, 12, 14));
    QTest::keyClick(d.get(), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->problemText(), "The stop is already past");

    // Remote control with a short or empty PIN, also by the close box.
    d->pickStopDate(QDate(2026, 12, 15));
    d->remoteControlBox()->click();
    d->close();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->problemText(), "Remote control needs a PIN code of 4 to 8 digits");
    QTest::keyClicks(d->pinField(), "12a3");
    EXPECT_EQ(d->pinField()->text(), "123");  // digits only
    d->closeButton()->click();
    EXPECT_EQ(d->problemText(), "The PIN code must be 4 to 8 digits");
    EXPECT_FALSE(settings_.get(setting::ARMOn));
}

TEST_F(AnsweringMachineGui, CommitWritesTheKeysAndOnlyThePinsHash) {
    {
        auto busy = open(true, true);
        busy->onOffButton()->click();
        busy->closeButton()->click();
        EXPECT_TRUE(busy->isVisible());
        EXPECT_TRUE(busy->problemText().startsWith("Not saved: a call is in progress"));
    }
    auto d = open();
    d->onOffButton()->click();
    keyTime(*d, d->startTimeButton(), "1800");
    d->pickStopDate(QDate(2026, 12, 15));
    keyTime(*d, d->stopTimeButton(), "0800");
    // The switch's left part chooses fax only.
    QTest::mouseClick(d->voiceSwitch(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(d->form().faxAndVoice);
    d->remoteControlBox()->click();
    QTest::keyClicks(d->pinField(), "480915");
    d->closeButton()->click();
    EXPECT_FALSE(d->isVisible()) << d->problemText().toStdString();

    EXPECT_TRUE(settings_.get(setting::ARMOn));
    EXPECT_EQ(settings_.get(setting::AnswerPeriodBegin), (LocalDateTime{2026, 12, 14, 18, 0, 0}));
    EXPECT_EQ(settings_.get(setting::AnswerPeriodEnd), (LocalDateTime{2026, 12, 15, 8, 0, 0}));
    EXPECT_EQ(settings_.get(setting::GetUseVoice), 0);
    EXPECT_EQ(settings_.get(setting::EnableAM), 1);
    EXPECT_TRUE(settings_.pinMatches("480915"));
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder_.path()))
        if (file.is_regular_file()) {
            EXPECT_EQ(pelmar::testing::readFile(file.path()).find("480915"), std::string::npos)
                << file.path();
        }
}

TEST_F(AnsweringMachineGui, ScreenshotsInBothLanguages) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    for (bool english : {true, false}) {
        auto d = open(english);
        d->remoteControlBox()->click();
        d->closeButton()->click();  // shows the refusal in the window's language
        EXPECT_EQ(d->problemText().isEmpty(), false);
        const QString name = english ? "answering-machine-en.png" : "answering-machine-ru.png";
        EXPECT_TRUE(d->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name));
    }
}

}  // namespace
}  // namespace pelmar::console
