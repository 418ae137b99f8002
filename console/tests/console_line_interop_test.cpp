// The console on the virtual phone line, driven through its keys: sending the sample letter
// with the dial pad and Dial, taking a call with Start, and stopping a call mid-page.
#include <QDir>
#include <QPushButton>
#include <sstream>

#include "console_fixture.h"
#include "fax_sheet.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "pelmar/vline/virtual_line.h"
#include "protocol_window.h"

namespace pelmar::console::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConsoleOnLine : public ConsoleFixture {
  protected:
    // Starts the line with our modem on 100 and opens the console on it, identified.
    ConsoleWindow& startLine(std::vector<std::string> args) {
        // The process id in the port name keeps test processes that run at the same time from
        // sharing a device.
        port_ = path("ttyConsole" + std::to_string(::getpid()));
        // Our modem answers on number 100, and its option goes ahead of the caller's arguments.
        args.insert(args.begin(), {"--modem", port_.string() + "=100"});
        std::string error;
        line_ = vline::VirtualLine::start(args, path("").string(), &error);
        EXPECT_TRUE(line_) << error;
        // COM1 is pointed at the line's port before the window is opened, so the window is built
        // from settings that already name it.
        setModemPort(port_);
        EXPECT_TRUE(settings().set(setting::ShowPWindow, 1).ok());
        ConsoleWindow& w = openWindow();
        // Every status is kept in order, including ones shown only briefly, so sawStatus can check
        // the history after the fact.
        QObject::connect(&w, &ConsoleWindow::statusChanged,
                         [this](const QString& text, bool) { statuses.push_back(text); });
        QObject::connect(&w, &ConsoleWindow::sessionEnded, [this](int) { ++sessionsEnded; });
        w.startIdentification();
        // Identification runs as a session; the window is returned even if it is still busy after
        // 30 s, and only an expectation failure records that.
        EXPECT_TRUE(waitFor([&] { return !w.sessions().busy(); }, 30000));
        return w;
    }

    bool sawStatus(const QString& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }

    // The journal's records of one kind ('3' new incoming, '4' new outgoing).
    std::vector<records::journal::JournalEntry> journal(char kind) const {
        records::RecordStore store(home());
        std::uint32_t count = store.openDB(static_cast<int>(records::RecordKind::Journal), 0);
        std::vector<records::journal::JournalEntry> found;
        for (std::uint32_t row = 0; row < count; ++row)
            if (auto record = store.record(static_cast<int>(records::RecordKind::Journal), row)) {
                records::journal::JournalEntry entry = records::journal::readJournalRecord(*record);
                if (entry.kind == kind)
                    found.push_back(entry);
            }
        return found;
    }

    // The remote machine's own reports, "status=... pages=N" of each call.
    std::vector<std::string> remoteResults() const {
        std::vector<std::string> found;
        std::istringstream lines(pelmar::testing::readFile(path("results.txt")));
        for (std::string line; std::getline(lines, line);) {
            auto field = [&](const std::string& key) {
                // The key is looked for with a leading space, so a key at the very start of a line
                // is not found. For "call status=ok pages=1", status gives at 4, end 14 and
                // "status=ok", while pages runs to the end as "pages=1"; a missing key yields an
                // empty string.
                size_t at = line.find(" " + key + "=");
                if (at == std::string::npos)
                    return std::string();
                size_t end = line.find(' ', at + 1);
                return line.substr(at + 1, end == std::string::npos ? end : end - at - 1);
            };
            found.push_back(field("status") + " " + field("pages"));
        }
        return found;
    }

    std::vector<QString> statuses;
    int sessionsEnded = 0;
    fs::path port_;
    std::unique_ptr<vline::VirtualLine> line_;
};

const fs::path kLetter = fs::path(PELMAR_SOURCE_DIR) / "samples" / "letter.tif";

TEST_F(ConsoleOnLine, TheSampleLetterGoesOutThroughTheKeysAndTheProtocolIsSaved) {
    const fs::path remote = path("remote.tif");
    ConsoleWindow& w = startLine({"--machine",
                                  "role=receive,number=300,file=" + remote.string() +
                                      ",result=" + path("results.txt").string(),
                                  "--calls", "1", "--timeout", "150"});
    // The answer is queued before Open is clicked, so the chooser hands back the sample letter.
    answers.push_back({kLetter.string(), 1});
    click(Key::openDocument);
    EXPECT_EQ(w.fieldText(Field::file), "LETTER.TIF");
    ASSERT_TRUE(w.sheet().isVisible());
    // 300 is the number the receiving machine was given.
    for (Key key : {Key::b3, Key::b0, Key::b0})
        click(key);
    click(Key::dial);
    // For a person to look at: the sheet going out, upside down, beside the protocol.
    bool shot = false;
    // Only the first page-transmission status triggers the screenshot, taken while the sheet is
    // still going out.
    QObject::connect(&w, &ConsoleWindow::statusChanged, [&](const QString& text, bool) {
        if (!shot && text.startsWith("TRANSMISSION: PAGE")) {
            shot = true;
            QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
            w.grab().save(QStringLiteral(SCREENSHOT_DIR "/console-on-line-sending-en.png"));
        }
    });
    ASSERT_TRUE(waitFor([&] { return sessionsEnded > 0; }, 150000));
    EXPECT_TRUE(shot);
    EXPECT_TRUE(sawStatus("END OF SESSION"));
    EXPECT_GT(fs::file_size(remote), 1000u);
    EXPECT_EQ(remoteResults(), std::vector<std::string>{"status=ok pages=1"});
    // Kind '4' holds the new outgoing records, and the single entry must name the letter that was
    // sent.
    auto sent = journal('4');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(fs::path(sent[0].path), kLetter);

    const QString trace = w.protocol().text();
    for (const char* frame : {"DIS", "DCS", "MCF", "DCN"})
        EXPECT_TRUE(trace.contains(frame)) << frame;
    answers.push_back({path("trace.txt").string(), 1});
    // The saving answer is queued first, and the first push button found in the protocol window is
    // the one clicked.
    auto* save = w.protocol().findChild<QPushButton*>();
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    std::string saved = pelmar::testing::readFile(path("trace.txt"));
    EXPECT_NE(saved.find("DCS"), std::string::npos);
    // path("") ends in a separator, so its parent is the temporary folder where trace.txt was
    // saved; LFPath must now point there.
    EXPECT_EQ(settings().get(setting::LFPath), path("").parent_path());
    // Exit code 0 from the line means all of its calls finished as arranged within the timeout.
    EXPECT_EQ(line_->wait(30s), 0);
}

TEST_F(ConsoleOnLine, StartWithoutADocumentTakesTheCallAndShowsTheFax) {
    // The remote machine dials 100 at once, with the first ring at 200 ms and then one every 1500
    // ms.
    ConsoleWindow& w = startLine(
        {"--machine", "role=call,dial=100,delay=0,file=" + kLetter.string(), "--first-ring", "200",
         "--ring-period", "1500", "--calls", "1", "--timeout", "150"});
    int tallest = 0;
    QTimer watch;
    // Every 20 ms the sheet's height is sampled while the sheet is visible, keeping the largest
    // value seen.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (w.sheet().isVisible())
            tallest = std::max(tallest, w.sheet().sheetHeight());
    });
    watch.start(20);
    click(Key::start);
    ASSERT_TRUE(waitFor([&] { return sessionsEnded > 0; }, 150000));
    watch.stop();
    EXPECT_TRUE(sawStatus("END OF SESSION"));
    auto received = journal('3');
    ASSERT_EQ(received.size(), 1u);
    fs::path stored = received[0].path;
    EXPECT_TRUE(fs::exists(stored)) << stored;
    // The received document may load a little after the session ends, so this waits up to 5 s.
    ASSERT_TRUE(waitFor([&] { return w.document().loaded(); }, 5000));
    EXPECT_EQ(
        w.fieldText(Field::file).toStdString(),
        QString::fromStdString(w.document().path().filename().string()).toUpper().toStdString());
    EXPECT_EQ(w.document().path().parent_path(), home() / "InBox");
    EXPECT_EQ(w.fieldText(Field::sheets), "PAGE 1 OF 1");
    // The sheet came out during the call, a pixel per preview row.
    EXPECT_GT(tallest, 50);
    EXPECT_EQ(line_->wait(30s), 0);
}

TEST_F(ConsoleOnLine, StopMidPageCancelsTheCallAndTheNextDialWorks) {
    const fs::path remote = path("remote.tif");
    ConsoleWindow& w = startLine({"--machine",
                                  "role=receive,number=300,file=" + remote.string() +
                                      ",result=" + path("results.txt").string(),
                                  "--calls", "2", "--timeout", "200"});
    ASSERT_TRUE(w.launchDocument(makePmx("three.pmx", 3)));
    for (Key key : {Key::b3, Key::b0, Key::b0})
        click(key);
    click(Key::dial);
    ASSERT_TRUE(waitFor([&] { return sawStatus("TRANSMISSION: PAGE 1"); }, 90000));
    // The pause lets the first page get well under way before Stop is pressed.
    QTest::qWait(1500);
    click(Key::stop);
    ASSERT_TRUE(waitFor([&] { return sessionsEnded > 0; }, 30000));
    EXPECT_TRUE(sawStatus("SESSION CANCELLED"));
    EXPECT_TRUE(w.protocol().text().contains("DCN"));
    auto cancelled = journal('4');
    ASSERT_EQ(cancelled.size(), 1u);

    statuses.clear();
    ASSERT_TRUE(w.launchDocument(kLetter));
    click(Key::dial);
    ASSERT_TRUE(waitFor([&] { return sessionsEnded > 1; }, 150000));
    EXPECT_TRUE(sawStatus("END OF SESSION"));
    std::vector<std::string> results = remoteResults();
    ASSERT_EQ(results.size(), 2u);
    // The first call's report must not show all three pages received.
    EXPECT_NE(results[0], "status=ok pages=3");
    EXPECT_EQ(results[1], "status=ok pages=1");
    EXPECT_EQ(line_->wait(30s), 0);
}

}  // namespace
}  // namespace pelmar::console::testing
