// The viewer's window on the offscreen platform, in both languages, as a user drives it:
// switching logs and periods, opening and playing records, handing one to the console, the
// context menu, resizing, and a second copy asking the first to show itself.
#include "journal_window.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <fstream>

#include "date_time_dialog.h"
#include "journal_fixture.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/command_client.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_record.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/wave_file.h"
#include "ui_test_support.h"

namespace pelmar::journal::ui {
namespace {

namespace fs = std::filesystem;
using imaging::ui::testing::screenshotPath;
using imaging::ui::testing::waitUntil;
using imaging::ui::testing::whenShown;
using pelmar::testing::ScopedEnv;
using pelmar::testing::TempFolder;
using pelmar::testing::writeFile;
using testing::Event;

// Today at a whole hour from the process clock, so these records fall inside the one-day period
// whenever the test runs.
LocalDateTime today(int hour) {
    LocalDateTime now = processClock().localNow();
    now.hour = hour;
    now.minute = 0;
    now.second = 0;
    return now;
}

// An 8-bit PCM wave of a 440 Hz tone.
void writeTone(const fs::path& file, std::uint32_t samples) {
    std::vector<std::uint8_t> bytes = voice::makeWaveHeader(1, samples);
    for (std::uint32_t i = 0; i < samples; ++i)
        bytes.push_back(static_cast<std::uint8_t>(128 + 90 * std::sin(i * 2 * M_PI * 440 / 8000)));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Runs sox --i with one option on the file and returns its trimmed output, waiting at most five
// seconds; the string is empty if sox prints nothing.
QString soxInfo(const fs::path& file, const char* what) {
    QProcess sox;
    sox.start("sox", {"--i", what, QString::fromStdString(file.string())});
    sox.waitForFinished(5000);
    return QString::fromUtf8(sox.readAllStandardOutput()).trimmed();
}

class JournalWindowTest : public ::testing::TestWithParam<bool> {
  protected:
    // Each test gets its own runtime folder for sockets and the ALSA device "null"; the parameter
    // picks English (true) or Russian.
    JournalWindowTest()
        : runtime_("XDG_RUNTIME_DIR", (runtimeFolder.path()).c_str()),
          device_("PELMAR_ALSA_DEVICE", "null"),
          settings(install.path(), UserConfig(config.path())) {
        testing::makeBoxes(install.path());
        settings.set(setting::Language, GetParam() ? 1 : 0);
        inbox = install / "InBox";
        writeFile(inbox / "fax1.pmx", "not a real page");
        writeFile(inbox / "mail.pmx", "attachment");
        writeFile(inbox / "mail.txt", "Subject: invoice\nPlease find the fax attached.\n");
        // The tone is converted into an IMA ADPCM voice message and a GSM one in InBox.
        writeTone(install / "tone.wav", 4000);
        EXPECT_EQ(voice::AULawToDVI(install / "tone.wav", inbox / "ima.wav"), voice::kDone);
        EXPECT_EQ(voice::AnyToW49(install / "tone.wav", inbox / "gsm.wav"), voice::kDone);
        // Journal records 0 to 5. Group '1' lists old, fax1, mail, ima and gsm (rows 0 to 4 for
        // all time, 0 to 3 once the 2020 one drops out); fax1 is kind '3' and so still unseen, and
        // sent is the only outgoing row.
        testing::writeJournal(
            install.path(),
            {{(inbox / "old.pmx").string(), LocalDateTime{2020, 1, 1, 9, 0, 0}, '1'},
             {(inbox / "fax1.pmx").string(), today(8), '3', "+7 495 1234567"},
             {(install / "OutBox" / "sent.pmx").string(), today(9), '2', "5551234"},
             {(inbox / "mail.pmx").string(), today(10), '1', "Mail"},
             {(inbox / "ima.wav").string(), today(11), '3'},
             {(inbox / "gsm.wav").string(), today(12), '3'}});
    }

    // The pagora and pelmar paths do not exist, so opening a document reports the editor missing;
    // inform collects every message and, unless realQuestions, every question is answered yes.
    std::unique_ptr<JournalWindow> makeWindow(bool realQuestions = false) {
        // The player stands in for aplay: it keeps a copy of the file it is given, plays it, and
        // then stays as a long message would, until it is stopped.
        writeFile(install / "player.sh", "#!/bin/sh\nfor a; do last=$a; done\ncp \"$last\" \"" +
                                             (install / "played.wav").string() +
                                             "\"\naplay \"$@\" || exit 1\nexec sleep 5\n");
        // Owner read, write and execute, so the window can start the script.
        fs::permissions(install / "player.sh", fs::perms::owner_all);
        Programs programs{"/nonexistent/pagora", "/nonexistent/pelmar",
                          (install / "player.sh").string()};
        auto window = std::make_unique<JournalWindow>(settings, programs);
        window->hooks().inform = [this](const QString& message) { messages << message; };
        if (!realQuestions)
            window->hooks().ask = [this](const QString& question, bool) {
                questions << question;
                return true;
            };
        window->show();
        return window;
    }

    bool english() const { return GetParam(); }
    QString suffix() const { return english() ? "-en" : "-ru"; }
    // Reads the kind byte of one journal record straight from the file, through a store apart from
    // the window's own.
    char kindInFile(std::uint32_t number) {
        records::RecordStore store(install.path());
        store.openDB(3, 0);
        return store.record(3, number)->at(records::journal::kKind.offset);
    }

    TempFolder install, config, runtimeFolder;
    ScopedEnv runtime_, device_;
    Settings settings;
    fs::path inbox;
    QStringList messages, questions;
};

TEST_P(JournalWindowTest, LogsPeriodsOpeningAndTheMenu) {
    auto window = makeWindow();
    QTableView* table = window->table();
    EXPECT_EQ(window->model()->columnCount(), 7);
    for (QToolButton* button : window->findChildren<QToolButton*>())
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    EXPECT_EQ(window->model()->rowCount(), 5);  // every incoming record (period "all")
    EXPECT_EQ(table->currentIndex().row(), 4);  // the last row selected
    // One day leaves fax1, mail, ima and gsm at rows 0 to 3.
    window->setPeriod(1);
    EXPECT_EQ(window->model()->rowCount(), 4);  // the 2020 record left out
    EXPECT_EQ(window->model()->headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(),
              english() ? "Fax number" : "Номер факса");

    // Opening a new incoming fax marks it seen; no editor installed says so.
    table->selectRow(0);
    QModelIndex fax = window->model()->index(0, 0);
    EXPECT_TRUE(window->model()->data(fax, Qt::FontRole).value<QFont>().bold());
    window->openSelected();
    // Record 1 is fax1; its kind went from '3' to '1' in the file.
    EXPECT_EQ(kindInFile(1), '1');
    EXPECT_FALSE(window->model()->data(fax, Qt::FontRole).value<QFont>().bold());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.last(), english() ? "The document editor is not installed."
                                         : "Редактор документов не установлен.");

    // Voice messages in IMA ADPCM and GSM reach the player as 8-bit PCM of their length.
    for (int row : {2, 3}) {
        // Rows 2 and 3 are ima and gsm. The old copy is removed so the wait sees this run's file,
        // and more than 3500 bytes waits for the copy of about 4000 one-byte samples.
        table->selectRow(row);
        const fs::path played = install / "played.wav";
        fs::remove(played);
        window->openSelected();
        ASSERT_TRUE(window->playback().playing()) << messages.join("; ").toStdString();
        ASSERT_TRUE(waitUntil([&] { return fs::exists(played) && fs::file_size(played) > 3500; }));
        EXPECT_EQ(soxInfo(played, "-r"), "8000");
        EXPECT_EQ(soxInfo(played, "-c"), "1");
        EXPECT_TRUE(soxInfo(played, "-e").contains("Unsigned"))
            << soxInfo(played, "-e").toStdString();
        // A sample count within 512 of the tone's 4000 shows decoding kept the length.
        EXPECT_NEAR(soxInfo(played, "-s").toInt(), 4000, 512);
        QTest::keyClick(table, Qt::Key_Escape);  // Esc stops the message, the window stays
        EXPECT_FALSE(window->playback().playing());
        EXPECT_TRUE(window->isVisible());
    }
    // Record 5 is gsm: playing marks a voice message seen, as opening marks a fax.
    EXPECT_EQ(kindInFile(5), '1');

    // The menu offers the message only where a companion text lies beside the record.
    auto menuTexts = [&](int row) {
        // Collects a row's menu entries: the hook reads and closes the next menu shown, and the
        // request at the cell's centre also makes that row current.
        QStringList texts;
        whenShown<QMenu>([&](QMenu* menu) {
            for (QAction* action : menu->actions())
                texts << action->text();
            menu->close();
        });
        QRect cell = table->visualRect(window->model()->index(row, 1));
        emit table->customContextMenuRequested(cell.center());
        EXPECT_EQ(table->currentIndex().row(), row);
        return texts;
    };
    // Row 1 is mail, with mail.txt beside it, and gets one entry more than fax1, which has no
    // fax1.txt.
    EXPECT_EQ(menuTexts(1).size(), 6);
    EXPECT_EQ(menuTexts(0).size(), 5);

    // Forwarding a fax as a task: the dialog offers the record's number, and the task lands in
    // the scheduled list at the moment chosen.
    table->selectRow(0);
    whenShown<DateTimeDialog>([&](DateTimeDialog* dialog) {
        // The record's "+7 495 1234567" is offered as +74951234567; Return in the number field
        // accepts the dialog.
        EXPECT_EQ(dialog->numberField()->text(), "+74951234567");
        dialog->datePicker()->setDate(QDate(2026, 12, 24));
        dialog->timePicker()->setTime(QTime(18, 30));
        dialog->grab().save(screenshotPath("logrin-forward" + suffix() + ".png"));
        QTest::keyClick(dialog->numberField(), Qt::Key_Return);
    });
    window->forwardSelected();
    // Tl.dat did not exist before, so the one forward leaves a single task.
    records::RecordFile list(install / "Tl.dat", records::kTaskRecordSize);
    records::LoadedRecords tasks = list.load();
    ASSERT_EQ(tasks.result.count, 1u);
    std::optional<records::TaskRecord> task = records::decodeTask(tasks.records);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->number, "+74951234567");
    EXPECT_EQ(task->date, "24.12.2026");
    EXPECT_EQ(task->time, "18:30");
    EXPECT_EQ(task->documentPath, (inbox / "fax1.pmx").string());
    EXPECT_EQ(messages.last(), english() ? "The task was added to the scheduled list."
                                         : "Задание добавлено в список отложенной отправки.");
    // Row 1 is mail; its companion text opens in the message window.
    table->selectRow(1);
    window->showMessage();
    EXPECT_TRUE(window->messageWindow()->isVisible());
    EXPECT_TRUE(window->messageWindow()->toPlainText().contains("Please find the fax attached."));
    window->grab().save(screenshotPath("logrin-receive" + suffix() + ".png"));
    window->messageWindow()->hide();

    // The send log: eight columns, also after resizing.
    window->showLog('2');
    EXPECT_EQ(window->model()->columnCount(), 8);
    // Only sent.pmx is outgoing, so the send log has one row.
    EXPECT_EQ(window->model()->rowCount(), 1);
    window->resize(900, 500);
    QTest::qWait(20);
    EXPECT_EQ(window->model()->columnCount(), 8);
    EXPECT_GT(table->columnWidth(7), 0);
    EXPECT_FALSE(table->isColumnHidden(7));
    window->grab().save(screenshotPath("logrin-send" + suffix() + ".png"));
}

TEST_P(JournalWindowTest, OpenInMainWindowHandsThePathToTheConsoleAndSavesTheWindow) {
    std::string error;
    // A console listens on the pelmar socket in the same runtime folder and records each line it
    // gets.
    std::optional<fs::path> socket = commandSocketPath(install.path(), "pelmar", "PELMAR", &error);
    ASSERT_TRUE(socket) << error;
    QStringList received;
    std::unique_ptr<CommandServer> console = CommandServer::listen(
        *socket,
        [&](std::string_view line) {
            received << QString::fromStdString(std::string(line));
            return commandOk();
        },
        &error);
    ASSERT_TRUE(console) << error;
    // Serves the socket for at most 100 rounds of 20 ms, stopping once a line has come in; the
    // join makes that line visible to the checks below.
    std::thread serving([&] {
        for (int i = 0; i < 100 && received.isEmpty(); ++i)
            console->processFor(std::chrono::milliseconds(20));
    });
    auto window = makeWindow();
    // A week still leaves fax1 as row 0.
    window->setPeriod(7);
    window->table()->selectRow(0);
    window->openInConsole();
    serving.join();
    ASSERT_EQ(received.size(), 1);
    // The console gets Launch and the path; the viewer hides, stores its period 7 as LogRange and
    // leaves no group index file behind.
    EXPECT_EQ(received[0].toStdString(), "Launch " + (inbox / "fax1.pmx").string());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(settings.get(setting::LogRange), 7);
    EXPECT_FALSE(fs::exists(records::journal::groupIndexPath(install.path(), '1')));
    EXPECT_EQ(kindInFile(1), '3');  // handing over does not mark the record seen
}

// The real dialogs: the export's moment dialog closed with Esc keeps each record's own moment;
// deleting asks twice, and Enter on the second question (the files) keeps the file.
TEST_P(JournalWindowTest, ExportAndDeleteThroughTheirOwnDialogs) {
    // Real message boxes here; the hook supplies only the export file name.
    auto window = makeWindow(true);
    QTableView* table = window->table();
    const fs::path exported = install / "tasks.txt";
    window->hooks().chooseExportFile = [&](const std::string&) {
        return std::optional<std::string>(exported.string());
    };
    // Row 1 is fax1 while all records are listed.
    table->selectRow(1);
    whenShown<DateTimeDialog>(
        [](DateTimeDialog* dialog) { QTest::keyClick(dialog->timePicker(), Qt::Key_Escape); });
    window->exportSelected();
    std::ifstream in(exported);
    std::string line;
    // getline keeps the CR of the CR LF, hence the \r in the expected line; Esc kept the record's
    // own moment, 08:00 today.
    ASSERT_TRUE(std::getline(in, line));
    const LocalDateTime eight = today(8);
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", eight.day, eight.month, eight.year);
    EXPECT_EQ(line, (inbox / "fax1.pmx").string() + " +74951234567 " + date + " 08:00 Auto 1\r");

    QStringList asked;
    QMessageBox::StandardButton filesDefault = QMessageBox::NoButton;
    // The second box's hook is set inside the first one's, so it waits for the question that Yes
    // on the first brings up.
    whenShown<QMessageBox>([&](QMessageBox* first) {
        asked << first->text();
        whenShown<QMessageBox>([&](QMessageBox* second) {
            asked << second->text();
            filesDefault = second->standardButton(second->defaultButton());
            QTest::keyClick(second, Qt::Key_Return);
        });
        first->button(QMessageBox::Yes)->click();
    });
    window->deleteSelected();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], english() ? "Delete this record?" : "Удалить выделенную строку?");
    EXPECT_EQ(filesDefault, QMessageBox::No);
    // Five rows less the deleted fax1, whose file stays because the default No was taken.
    EXPECT_EQ(window->model()->rowCount(), 4);
    EXPECT_TRUE(fs::exists(inbox / "fax1.pmx"));
}

// A window resized before it is first shown (as a restored size is) lays the columns out
// over the whole list, not over the width the list had before.
TEST_P(JournalWindowTest, ColumnsFillAWindowSizedBeforeItShows) {
    JournalWindow window(settings, Programs{});
    window.resize(1100, 500);
    window.show();
    QTest::qWait(20);
    QTableView* table = window.table();
    // The first column takes about a quarter of the viewport width, within 4 pixels.
    EXPECT_NEAR(table->columnWidth(0), table->viewport()->width() / 4, 4);
}

// While the viewer is open, another program appends a record and deletes one above the
// selection: the list follows within a moment and the same record stays selected.
TEST_P(JournalWindowTest, FollowsTheJournalWhileOpenKeepingTheSelection) {
    auto window = makeWindow();
    QTableView* table = window->table();
    ASSERT_EQ(window->model()->rowCount(), 5);
    // Row 2 is mail; the oldest record's bytes and number are taken for the change below.
    table->selectRow(2);
    table->setCurrentIndex(window->model()->index(2, 0));
    ASSERT_TRUE(window->model()->rows().path(2).ends_with("mail.pmx"));
    const std::string oldest(window->model()->rows().record(0));
    const std::uint32_t oldestNumber = window->model()->rows().recordNumber(0);

    records::RecordStore other(install.path());
    ASSERT_TRUE(records::journal::appendJournalEvent(
                    other,
                    records::journal::faxReceivedEvent(
                        (inbox / "fax2.pmx").string(), today(13), 1,
                        records::journal::Resolution::Normal, records::journal::Outcome::Received,
                        "", "5557777"),
                    records::journal::JournalStyle{})
                    .ok());
    // The other store changes the oldest record by its number; afterwards group '1' no longer
    // lists it, so mail moves from row 2 to row 1 and fax2 becomes row 4, five rows again.
    ASSERT_EQ(other.modRec(3, 2, oldestNumber, oldest, oldest).outcome, records::FileOutcome::Done);

    auto selectedPath = [&] {
        return window->model()->rows().path(static_cast<std::uint32_t>(table->currentIndex().row()));
    };
    // Polled, since the window notices another program's writes on its own.
    ASSERT_TRUE(waitUntil([&] {
        return window->model()->rowCount() == 5 &&
               window->model()->rows().path(4).ends_with("fax2.pmx");
    }));
    EXPECT_TRUE(selectedPath().ends_with("mail.pmx")) << selectedPath();
    EXPECT_EQ(table->currentIndex().row(), 1);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(1, {}));
}

// Runs every window test in English (true) and Russian (false), named after the language.
INSTANTIATE_TEST_SUITE_P(Languages, JournalWindowTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "English" : "Russian"; });

TEST(JournalProgram, ASecondCopyAsksTheFirstToShowItselfAndEnds) {
    TempFolder install, config, runtime;
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().c_str());
    testing::makeBoxes(install.path());
    // Both copies get the same install, config and runtime folders, so they compute the same
    // socket.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELMAR_HOME", QString::fromStdString(install.path().string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess first, second;
    first.setProcessEnvironment(env);
    second.setProcessEnvironment(env);
    first.start(LOGRIN_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    std::string error;
    std::optional<fs::path> socket = commandSocketPath(install.path(), "logrin", "LOGRIN", &error);
    ASSERT_TRUE(socket) << error;
    // The second copy starts only once the first serves the socket; otherwise it could find no
    // running copy and stay open itself.
    ASSERT_TRUE(waitUntil([&] { return isChannelServed(*socket); }, 10000));
    second.start(LOGRIN_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    // Exit code 0 while the first copy still runs means the Show was forwarded.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(5000);
}

}  // namespace
}  // namespace pelmar::journal::ui
