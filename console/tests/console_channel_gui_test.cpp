// The console driven by other programs (its command channel and a second start) and its
// closing rules.
#include <QProcess>

#include "console_fixture.h"
#include "pelmar/console/channel_commands.h"
#include "pelmar/imaging/ui/command_channel_notifier.h"
#include "pelmar/platform/single_instance.h"

namespace pelmar::console::testing {
namespace {

namespace fs = std::filesystem;

class ConsoleCommands : public ConsoleFixture {};

TEST_F(ConsoleCommands, ChannelCommandsActAndBadOnesChangeNothing) {
    const fs::path doc = makePmx("first.pmx", 2);
    const fs::path other = makePmx("other.pmx", 1);
    ConsoleWindow& w = openWindow();
    EXPECT_EQ(w.answerCommand("Launch " + doc.string()), "OK");
    EXPECT_EQ(w.document().path(), doc);
    EXPECT_EQ(w.answerCommand("Launch " + path("").string()).substr(0, 6), "ERROR ");
    EXPECT_EQ(w.answerCommand("Format everything").substr(0, 6), "ERROR ");
    EXPECT_EQ(w.document().path(), doc);

    // Phone book entries: fields read from the right, "No data" empty.
    EXPECT_EQ(w.answerCommand("Dial Iv\\an\\Boss\\Acme\\14400\\555 12\\"), "OK");
    EXPECT_EQ(w.fieldText(Field::number), "555 12");
    EXPECT_EQ(w.answerCommand("Dial No data\\No data\\No data\\Auto\\No data\\"), "OK");
    EXPECT_EQ(w.fieldText(Field::number), "");

    // "Reopen" loads the current document again (a changed file shows its new pages).
    fs::copy_file(other, doc, fs::copy_options::overwrite_existing);
    EXPECT_EQ(w.answerCommand("Reopen now"), "OK");
    EXPECT_TRUE(waitFor([&] { return w.document().pageCount() == 1; }, 2000));
}

TEST_F(ConsoleCommands, ASecondStartForwardsItsCommandLineAndEnds) {
    ConsoleWindow& w = openWindow();
    std::string error;
    auto socket = commandSocketPath(home(), kChannelApplication, kChannelTopic, &error);
    ASSERT_TRUE(socket) << error;
    InstanceStart start = startSingleInstance(
        *socket, std::nullopt, [&w](std::string_view line) { return w.answerCommand(line); });
    ASSERT_EQ(start.outcome, InstanceStart::Outcome::Serving) << start.error;
    imaging::ui::CommandChannelNotifier channel(std::move(start.server));

    QProcess second;
    second.start(QStringLiteral(PELMAR_PROGRAM),
                 {QStringLiteral("/dial"), QStringLiteral("Anna\\No data\\No data\\9600\\300\\")});
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 15000))
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(w.fieldText(Field::number), "300");
}

TEST_F(ConsoleCommands, ClosingWhileAnsweringIsArmedAsksAndHandsOverToTheScheduler) {
    Settings s = settings();
    ASSERT_TRUE(s.set(setting::ARMOn, true).ok());
    ASSERT_TRUE(s.file().write("MODEM", "GetBDate", "01.01.2030").ok());
    const fs::path work = home() / "TFD";
    // (A printout, "~New.pmx", would be taken into "OutBox" at once: the printer's lock stands
    // for the printer's files here.)
    for (const char* name : {"~curtrm.bin", "~print.lck", "jrn1.ind"})
        pelmar::testing::writeFile(work / name, "x");
    // A stand-in scheduler that says it was started.
    fs::create_directories(path("bin"));
    pelmar::testing::writeFile(path("bin/chronel"), "#!/bin/sh\necho started > \"" +
                                                        path("chronel.ran").string() + "\"\n");
    fs::permissions(path("bin/chronel"), fs::perms::owner_all);

    ConsoleWindow& w = openWindow();
    EXPECT_TRUE(w.lampOn(3));
    int asked = 0;
    bool answer = false;
    w.setCloseQuestion([&](QWidget*, const QString& question) {
        ++asked;
        EXPECT_TRUE(question.startsWith("Autorecord mode is active."));
        return answer;
    });
    click(Key::quit);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(fs::exists(work / "~curtrm.bin"));

    answer = true;
    click(Key::quit);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(waitFor([&] { return fs::exists(path("chronel.ran")); }, 5000));
    // The scheduler needs the answering mode and its period as they were.
    EXPECT_TRUE(settings().get(setting::ARMOn));
    EXPECT_EQ(settings().file().value("MODEM", "GetBDate").value_or(""), "01.01.2030");
    // Only the console's own work files went.
    EXPECT_FALSE(fs::exists(work / "~curtrm.bin"));
    EXPECT_TRUE(fs::exists(work / "~print.lck"));
    EXPECT_TRUE(fs::exists(work / "jrn1.ind"));
}

}  // namespace
}  // namespace pelmar::console::testing
