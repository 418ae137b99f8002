// Documents made from PDF, PostScript, office and text files: prepared off the UI thread with
// the progress in the status line, stoppable, refused keys meanwhile, and each failure in the
// user's words with the converter's own in the protocol window.
#include <QElapsedTimer>

#include "console_fixture.h"
#include "fax_sheet.h"
#include "protocol_window.h"

namespace pelmar::console::testing {
namespace {

namespace fs = std::filesystem;

class ConsoleDocuments : public ConsoleFixture {
  protected:
    // PATH holding only a folder of our own, so the converters found are the ones put there.
    void onlyOwnPrograms() {
        fs::create_directories(path("tools"));
        path_ = std::make_unique<pelmar::testing::ScopedEnv>("PATH", path("tools").string());
    }
    void addProgram(const std::string& name, const std::string& script) {
        pelmar::testing::writeFile(path("tools") / name, "#!/bin/sh\n" + script);
        fs::permissions(path("tools") / name, fs::perms::owner_all);
    }
    std::vector<fs::path> outBox() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(home() / "OutBox"))
            files.push_back(entry.path());
        return files;
    }

  private:
    std::unique_ptr<pelmar::testing::ScopedEnv> path_;
};

TEST_F(ConsoleDocuments, APostScriptFileBecomesTheCurrentDocumentWithoutHoldingThePanel) {
    const fs::path input = path("note.ps");
    pelmar::testing::writeFile(input,
                               "%!PS\n/Helvetica findfont 40 scalefont setfont\n"
                               "72 700 moveto (Fax from PostScript) show showpage\n");
    ConsoleWindow& w = openWindow();
    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(w.launchDocument(input));
    EXPECT_LT(held.elapsed(), 200);  // the converter runs on a thread of its own
    EXPECT_TRUE(w.preparing());
    EXPECT_FALSE(w.statusRed());
    EXPECT_FALSE(w.fieldText(Field::status).isEmpty());
    ASSERT_TRUE(waitFor([&] { return !w.preparing(); }, 60000));
    ASSERT_TRUE(w.document().loaded()) << w.fieldText(Field::status).toStdString();
    EXPECT_EQ(w.document().pageCount(), 1);
    ASSERT_EQ(outBox().size(), 1u);
    EXPECT_EQ(w.document().path(), outBox()[0]);
    EXPECT_EQ(w.fieldText(Field::file),
              QString::fromStdString(outBox()[0].filename().string()).toUpper());
    EXPECT_EQ(w.fieldText(Field::sheets), "PAGE 1 OF 1");
    EXPECT_TRUE(w.sheet().isVisible());
}

TEST_F(ConsoleDocuments, AConversionInProgressRefusesTheDocumentKeysAndStopEndsIt) {
    const fs::path kept = makePmx("kept.pmx", 2);
    const fs::path input = path("slow.pdf");
    pelmar::testing::writeFile(input, "%PDF-1.4\n% a converter that never finishes\n");
    onlyOwnPrograms();
    addProgram("gs", "exec /bin/sleep 30\n");
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.launchDocument(kept));
    ASSERT_TRUE(w.launchDocument(input));
    ASSERT_TRUE(w.preparing());

    // Meanwhile the document, the number and the session keys wait.
    click(Key::b5);
    EXPECT_EQ(w.fieldText(Field::number), "5");  // the dial pad still works
    click(Key::dial);
    EXPECT_EQ(w.fieldText(Field::status), "DOCUMENT IS BEING PREPARED");
    EXPECT_TRUE(w.statusRed());
    EXPECT_FALSE(w.sessions().busy());
    click(Key::closeDocument);
    EXPECT_EQ(w.document().path(), kept);
    EXPECT_EQ(w.answerCommand("Launch " + kept.string()).substr(0, 6), "ERROR ");

    QElapsedTimer stopping;
    stopping.start();
    click(Key::stop);
    ASSERT_TRUE(waitFor([&] { return !w.preparing(); }, 5000));
    EXPECT_LT(stopping.elapsed(), 3000);
    EXPECT_EQ(w.fieldText(Field::status), "STOPPED");
    EXPECT_EQ(w.document().path(), kept);
    EXPECT_TRUE(outBox().empty());
}

TEST_F(ConsoleDocuments, FailedConversionsSayWhyAndKeepTheDocument) {
    const fs::path kept = makePmx("kept.pmx", 1);
    onlyOwnPrograms();
    struct Case {
        std::string name;
        std::string content;
        std::string gs;  // the stand-in for Ghostscript; none when empty
        QString status;
        QString traced;  // part of what the protocol window shows
    } cases[] = {
        {"letter.txt", "Dear all,\n", "", "LIBREOFFICE NOT FOUND", ""},
        {"scan.pdf", "%PDF-1.4\n", "", "GHOSTSCRIPT NOT FOUND", ""},
        {"broken.pdf", "%PDF-1.4\n", "echo 'Error: /syntaxerror in \x1b[31mobj' >&2; exit 1\n",
         "CONVERSION FAILED", "syntaxerror"},
        {"renamed.pdf", "PK\x03\x04 a zip, not a PDF", "", "UNKNOWN FILE FORMAT", ""},
    };
    ConsoleWindow& w = openWindow();
    ASSERT_TRUE(w.launchDocument(kept));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("tools") / "gs");
        if (!c.gs.empty())
            addProgram("gs", c.gs);
        pelmar::testing::writeFile(path(c.name), c.content);
        w.launchDocument(path(c.name));
        ASSERT_TRUE(waitFor([&] { return !w.preparing(); }, 10000));
        EXPECT_EQ(w.fieldText(Field::status), c.status);
        EXPECT_TRUE(w.statusRed());
        EXPECT_EQ(w.document().path(), kept);
        if (!c.traced.isEmpty()) {
            EXPECT_TRUE(w.protocol().text().contains(c.traced))
                << w.protocol().text().toStdString();
            EXPECT_FALSE(w.protocol().text().contains(QChar(0x1b)));
        }
    }
    EXPECT_TRUE(outBox().empty());
}

}  // namespace
}  // namespace pelmar::console::testing
