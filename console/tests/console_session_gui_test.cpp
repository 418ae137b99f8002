// What the panel does around a session, against a scripted modem: other programs' commands
// refused or held while a call runs, the telephony line's notifications, and the count of new
// items after an unattended call.
#include <QSignalSpy>
#include <QThread>

#include "console_fixture.h"
#include "pelmar/line/scripted_modem.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"

namespace pelmar::console::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConsoleSession : public ConsoleFixture {
  protected:
    pelmar::testing::ScriptedModem modem;
};

TEST_F(ConsoleSession, LaunchAndDialAreRefusedDuringACallAndReopenWaitsForItsEnd) {
    // A modem that never answers keeps the session in its first command until Stop.
    modem.otherwise(pelmar::testing::silence());
    setModemPort(modem.devicePath());
    const fs::path doc = makePmx("letter.pmx", 2);
    const fs::path other = makePmx("other.pmx", 1);
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.launchDocument(doc));
    for (Key key : {Key::b3, Key::b0, Key::b0, Key::dial})
        click(key);
    ASSERT_TRUE(waitFor([&] { return w.sessions().faxSessionRunning(); }, 2000));
    ASSERT_TRUE(waitFor([&] { return !modem.commands().empty(); }, 5000));

    EXPECT_EQ(w.answerCommand("Launch " + other.string()).substr(0, 6), "ERROR ");
    EXPECT_EQ(w.fieldText(Field::status), "SESSION IN PROGRESS");
    EXPECT_EQ(w.answerCommand("Dial Anna\\No data\\No data\\Auto\\555\\").substr(0, 6), "ERROR ");
    EXPECT_EQ(w.fieldText(Field::number), "300");
    click(Key::openDocument);
    EXPECT_TRUE(dialogModes.empty());
    EXPECT_EQ(w.document().path(), doc);

    // "Reopen" is taken, and done once the call has ended.
    fs::copy_file(other, doc, fs::copy_options::overwrite_existing);
    EXPECT_EQ(w.answerCommand("Reopen"), "OK");
    EXPECT_EQ(w.document().pageCount(), 2);
    click(Key::stop);
    ASSERT_TRUE(waitFor([&] { return !w.sessions().busy(); }, 20000));
    EXPECT_TRUE(waitFor([&] { return w.document().pageCount() == 1; }, 2000));
    EXPECT_EQ(w.answerCommand("Launch " + other.string()), "OK");
    EXPECT_EQ(w.document().path(), other);
}

TEST_F(ConsoleSession, TheWatchedLineRingsOnTheUiThreadAndIsReopenedWhenLost) {
    // The telephony way: line device 0 is the modem behind COM1.
    setModemPort(modem.devicePath());
    ASSERT_TRUE(settings().set(setting::TAPICOM, 0).ok());
    ASSERT_TRUE(settings().set(setting::TAPIDevice, 0).ok());
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.sessions().openLine().ok());
    int rings = 0;
    QObject::connect(&w, &ConsoleWindow::lineRang, [&] {
        EXPECT_EQ(QThread::currentThread(), w.thread());
        ++rings;
    });
    modem.send("\r\nRING\r\n");
    EXPECT_TRUE(waitFor([&] { return rings == 1; }, 3000));

    // Lost to another program: closed at once, open again after the pause.
    w.host().lineNotification(777);
    EXPECT_TRUE(waitFor([&] { return !w.sessions().lineOpen(); }, 500));
    EXPECT_TRUE(waitFor([&] { return w.sessions().lineOpen(); }, 3000));
    EXPECT_FALSE(w.statusRed());
    modem.send("\r\nRING\r\n");
    EXPECT_TRUE(waitFor([&] { return rings == 2; }, 3000));
}

TEST_F(ConsoleSession, NewItemsAreCountedOnceAfterACallFromTheirOwnMoment) {
    Settings s = settings();
    const LocalDateTime armed{2026, 12, 13, 22, 0};
    ASSERT_TRUE(s.set(setting::NewItemsFrom, armed).ok());
    ASSERT_TRUE(s.set(setting::AnswerPeriodBegin, armed).ok());
    records::RecordStore store(home());
    ASSERT_TRUE(store.createDB(static_cast<int>(records::RecordKind::Journal)).ok());
    namespace journal = records::journal;
    journal::JournalStyle style{journal::Language::English, DateOrder::DayFirst};
    for (auto [file, moment] : {std::pair{"/in/old.pmx", LocalDateTime{2026, 12, 13, 21, 0}},
                                {"/in/a.wav", LocalDateTime{2026, 12, 13, 23, 0}},
                                {"/in/b.pmx", LocalDateTime{2026, 12, 14, 1, 0}}})
        ASSERT_TRUE(journal::appendJournalEvent(
                        store,
                        journal::faxReceivedEvent(file, moment, 1, journal::Resolution::Normal,
                                                  journal::Outcome::Received, "", ""),
                        style)
                        .ok());
    ConsoleWindow& w = openWindow();

    // A status text that clears itself, with no call since: nothing counted.
    w.host().showStatus("END OF SESSION", engine::StatusColour::normal, true);
    QTest::qWait(2200);
    EXPECT_EQ(w.fieldText(Field::status), "");

    // A call came through (the engine's journal report of it), then its last status.
    engine::SessionReport report;
    report.kind = engine::SessionKind::faxReceived;
    report.outcome = engine::SessionOutcome::completed;
    report.pages = 1;
    report.documentPath = (home() / "InBox" / "c.pmx").string();
    report.moment = {2026, 12, 14, 2, 0};
    w.host().appendJournal(report);
    w.host().showStatus("END OF SESSION", engine::StatusColour::normal, true);
    EXPECT_TRUE(waitFor([&] { return w.fieldText(Field::status) == "NEW: 3"; }, 3000))
        << w.fieldText(Field::status).toStdString();
    EXPECT_FALSE(settings().get(setting::NewItemsFrom));
    EXPECT_EQ(settings().get(setting::AnswerPeriodBegin), armed);  // the period keeps its start
}

// Which reports count as a call that came through: a message recorded does, a fax that never
// reached anyone does not. The journal writer gets every report.
TEST(ConsoleHostReports, AMessageLeftCountsAsACallThatCameThrough) {
    struct Case {
        engine::SessionKind kind;
        int pages;
        bool negotiated;
    };
    for (const Case& c : {Case{engine::SessionKind::voiceRecorded, 0, true},
                          Case{engine::SessionKind::faxReceived, 0, true},
                          Case{engine::SessionKind::faxSent, 0, false},
                          Case{engine::SessionKind::faxSent, 2, true}}) {
        std::vector<engine::SessionKind> written;
        ConsoleHost host([&](const engine::SessionReport& r) { written.push_back(r.kind); });
        QSignalSpy spy(&host, &ConsoleHost::journalWritten);
        engine::SessionReport report;
        report.kind = c.kind;
        report.outcome = engine::SessionOutcome::completed;
        report.pages = c.pages;
        host.appendJournal(report);
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), static_cast<int>(c.kind));
        EXPECT_EQ(spy.at(0).at(3).toBool(), c.negotiated) << static_cast<int>(c.kind);
        EXPECT_EQ(written, std::vector<engine::SessionKind>{c.kind});
    }
}

}  // namespace
}  // namespace pelmar::console::testing
