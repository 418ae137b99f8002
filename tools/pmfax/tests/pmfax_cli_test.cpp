// pmfax as users, scripts and attackers meet it: each case its arguments, the files it finds,
// the exit status, a fragment of what it says, the file that must keep its bytes, and a
// pseudo-terminal standing for the modem that must hear nothing.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/profile_file.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/stream_type.h"
#include "pmfax_runner.h"

namespace pmfax::testing {
namespace {

namespace fs = std::filesystem;
namespace imaging = pelmar::imaging;
using pelmar::testing::readFile;
using pelmar::testing::writeFile;

// Builds a test page that is the same on every run for a given height and seed. On every third row
// from 10 up to height minus 10, pixels are set to false from an x of 100 to 149, stepping by 7 to
// 46 until 1600.
imaging::PageImage pageWithBlock(int height, int seed) {
    imaging::PageImage page = imaging::PageImage::filled(imaging::kFaxWidth, height);
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int y = 10; y < height - 10; y += 3)
        for (int x = 100 + static_cast<int>(random() % 50); x < 1600; x += 7 + random() % 40)
            page.setPixel(x, y, false);
    return page;
}

// A little-endian RIFF wave header and data.
std::string wave(int tag, const std::string& data) {
    // le16 keeps the low two bytes of v, low byte first. le32 is two le16 halves, low half first,
    // as RIFF expects.
    auto le16 = [](int v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    auto le32 = [&](uint32_t v) {
        return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16));
    };
    // The 16-byte fmt body: the format tag, one channel, 8000 samples a second, 8000 bytes a
    // second, a one-byte block and 8 bits a sample.
    std::string format = le16(tag) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8);
    std::string body =
        "WAVEfmt " + le32(16) + format + "data" + le32(static_cast<uint32_t>(data.size())) + data;
    // The RIFF size counts everything after its own field. For empty data the body is 36 bytes and
    // the whole file 44.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// The files the cases work on.
void makeFiles(const fs::path& dir) {
    // Three pages with different seeds; good.pmx holds all three.
    std::vector<imaging::PageImage> pages = {pageWithBlock(400, 1), pageWithBlock(400, 2),
                                             pageWithBlock(400, 3)};
    std::string error;
    std::string three = *imaging::encodePmx(pages, 0, &error);
    // The byte length of one page's data, found as a one-page file minus the header. This relies
    // on a file being the header followed by each page's data in turn.
    const size_t first =
        imaging::encodePmx(std::span(pages).first(1), 0, &error)->size() - imaging::kPmxHeaderSize;
    const size_t second = imaging::encodePmx(std::span(pages).subspan(1, 1), 0, &error)->size() -
                          imaging::kPmxHeaderSize;
    writeFile(dir / "good.pmx", three);
    writeFile(dir / "one.pmx", *imaging::encodePmx(std::span(pages).first(1), 0, &error));
    // Header plus the first two pages' data, so the third page is missing, as sendCutPmx and
    // convertCutPmx expect.
    writeFile(dir / "cut.pmx", three.substr(0, imaging::kPmxHeaderSize + first + second));
    // Header plus the first page only, so pages 2–3 are missing.
    writeFile(dir / "cut2.pmx", three.substr(0, imaging::kPmxHeaderSize + first));
    // A fixed seed gives the same 4096 bytes of noise on every run.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    writeFile(dir / "random.pmx", noise);
    // A TIFF page compressed with LZW: its compression field (the fourth entry) says 5.
    std::string tiff = *imaging::encodeTiff(std::span(pages).first(1), &error);
    // 8 header bytes, 2 bytes of entry count and three 12-byte entries are skipped, then 8 bytes
    // into the fourth entry lies its value. This assumes the writer puts the first directory right
    // after the header.
    tiff[8 + 2 + 3 * 12 + 8] = 5;
    writeFile(dir / "lzw.tif", tiff);
    // Files with recognisable contents that cases name as untouched, to show that a failing
    // command left them as they were.
    writeFile(dir / "out.tif", "the user's old TIFF");
    writeFile(dir / "old.wav", "the user's old greeting");
    // A valid wave header with no samples, for the "no sound" case.
    writeFile(dir / "empty.wav", wave(pelmar::voice::kTagALaw, ""));
    writeFile(dir / "voice.wav", wave(pelmar::voice::kTagALaw, std::string(20000, '\x55')));
    // Plain text under a .wav name, for "not a sound file" and the play refusal.
    writeFile(dir / "text.wav", "hello, this is text");
    // A content/name mismatch: the bytes start like a TIFF, but the extension says PDF.
    writeFile(dir / "renamed.pdf", "II*");  // a TIFF's first bytes under a PDF's name
}

// One row of the table: the command line, the expected exit status, a fragment that must appear,
// and optional conditions for the run.
struct CliCase {
    const char* name;
    std::vector<std::string> args;  // "{dir}" the case's folder, "{modem}" the silent modem
    int exit;
    const char* says;                 // in standard output and error together
    const char* untouched = nullptr;  // a file in the folder that keeps its bytes
    // The cases use 2000 and 4096 so that writing the output fails the way a full disk would.
    long fileSizeLimit = 0;
    // The LANG the command runs under; ru_RU.UTF-8 checks the Russian texts.
    const char* lang = "C.UTF-8";
};

class PmfaxCommandLine : public ::testing::TestWithParam<CliCase> {};

// Each case runs in a fresh folder with its own files and a silent modem. Whatever the command
// does, the modem must receive nothing, and the run must finish within 1.5 seconds.
TEST_P(PmfaxCommandLine, ExitsSaysAndLeavesAlone) {
    const CliCase& c = GetParam();
    pelmar::testing::TempFolder folder;
    makeFiles(folder.path());
    SilentModem modem;
    // Without a pseudo-terminal, the "{modem}" cases would test nothing.
    ASSERT_FALSE(modem.devicePath().empty());
    std::vector<std::string> args;
    for (std::string arg : c.args) {
        // Only the first occurrence of each mark in an argument is replaced.
        for (auto [mark, value] : {std::pair<std::string, std::string>{"{dir}", folder.path()},
                                   {"{modem}", modem.devicePath()}})
            if (size_t at = arg.find(mark); at != std::string::npos)
                arg.replace(at, mark.size(), value);
        args.push_back(arg);
    }
    // Read before the run, so any change the command makes can be detected.
    const std::string before = c.untouched ? readFile(folder / c.untouched) : "";
    Installation installation(folder.path());
    // The file size limit travels with the environment into the child process.
    CommandRun run = installation.run(args, {{{"LANG", c.lang}}, c.fileSizeLimit});
    EXPECT_EQ(run.status, c.exit) << run.all();
    EXPECT_NE(run.all().find(c.says), std::string::npos) << run.all();
    if (c.untouched) {
        EXPECT_EQ(readFile(folder / c.untouched), before) << c.untouched;
    }
    // Even cases that name the modem with --device must refuse before writing a byte to it.
    EXPECT_EQ(modem.received(), "") << "the modem was spoken to";
    EXPECT_LT(run.took, std::chrono::milliseconds(1500)) << "refusing took too long";
}

// With ".tif" added, the output name is 250 characters, long but within the usual 255-byte limit
// for one file name.
const std::string kLongName(246, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, PmfaxCommandLine,
    ::testing::Values(
        CliCase{"help", {"help"}, 0, "commands:"},
        CliCase{"sendHelp", {"send", "--help"}, 0, "exit status: 0"},
        CliCase{"convertHelp", {"convert", "-h"}, 0, "usage: pmfax convert"},
        CliCase{"wavHelp", {"wav-convert", "--help"}, 0, "usage: pmfax wav-convert"},
        CliCase{"setupHelp", {"setup", "--help"}, 0, "--port DEVICE"},
        CliCase{"infoHelp", {"info", "--help"}, 0, "usage: pmfax info"},
        CliCase{"receiveHelp", {"receive", "--help"}, 0, "usage: pmfax receive"},
        CliCase{"journalHelp", {"journal", "--help"}, 0, "usage: pmfax journal"},
        CliCase{"answerHelp", {"answer", "--help"}, 0, "usage: pmfax answer"},
        CliCase{"answerDoesNotDial", {"answer", "--dial", "5"}, 2, "answer: unknown option --dial"},
        CliCase{"answerTakesNoFiles", {"answer", "{dir}/x.wav"}, 2, "answer takes no files"},
        CliCase{"toneHelp", {"tone", "--help"}, 0, "usage: pmfax tone OUT"},
        CliCase{"callerNumberHelp", {"caller-number", "-h"}, 0, "usage: pmfax caller-number"},
        CliCase{"voiceCaptureHelp", {"voice-capture", "--help"}, 0, "usage: pmfax voice-capture"},
        CliCase{"playHelp", {"play", "--help"}, 0, "usage: pmfax play"},
        // A file that is no sound of ours is refused before the modem is touched.
        CliCase{"playRefusesText",
                {"play", "--device", "{modem}", "--dial", "100", "{dir}/text.wav"},
                3,
                "UNACCEPTABLE FORMAT"},
        CliCase{"playNeedsOneCall",
                {"play", "--dial", "100", "--answer", "{dir}/voice.wav"},
                2,
                "give --dial NUMBER or --answer"},
        CliCase{"recordSecondsBounded",
                {"record", "--answer", "--seconds", "601"},
                2,
                "--seconds must be a number from 1 to 600"},
        CliCase{"toneUnknownOption", {"tone", "{dir}/t.bin", "--hz", "400"}, 2, "unknown option --hz"},
        CliCase{"speedNamed",
                {"send", "--speed", "99999", "100", "{dir}/good.pmx"},
                2,
                "--speed must be one of 2400, 4800, 7200, 9600, 12000, 14400 (not \"99999\")"},
        CliCase{"ringsNamed", {"receive", "--rings", "3x"}, 2, "--rings must be a number"},
        CliCase{"untilNotAMoment", {"receive", "--until", "tonight"}, 2,
                "--until must be \"hh:mm\" or a date and a time (not \"tonight\")"},
        CliCase{"untilPassed", {"receive", "--until", "01.01.2020 08:00"}, 2,
                "--until: the moment \"01.01.2020 08:00\" has already passed"},
        CliCase{"pageNotANumber",
                {"convert", "--page", "1x", "{dir}/good.pmx", "{dir}/out.tif"},
                2,
                "--page must be a page number",
                "out.tif"},
        CliCase{"pageRussian",
                {"convert", "--page", "x", "{dir}/good.pmx", "{dir}/out.tif"},
                2,
                "--page должен быть номером страницы",
                "out.tif",
                0,
                "ru_RU.UTF-8"},
        CliCase{"sendCutPmx",
                {"send", "--device", "{modem}", "100", "{dir}/cut.pmx"},
                2,
                "page 3 of 3 is missing; nothing was sent"},
        CliCase{"sendCutPmxEarly",
                {"send", "--device", "{modem}", "100", "{dir}/cut2.pmx"},
                2,
                "pages 2–3 of 3 are missing"},
        CliCase{"sendRandomPmx",
                {"send", "--device", "{modem}", "100", "{dir}/random.pmx"},
                2,
                "Wrong file format"},
        CliCase{"sendLzwTiff", {"send", "--device", "{modem}", "100", "{dir}/lzw.tif"}, 2, "LZW"},
        CliCase{"sendMissingDocument",
                {"send", "--device", "{modem}", "100", "{dir}/missing.pmx"},
                2,
                "missing.pmx: cannot be read"},
        CliCase{"sendNoModem", {"send", "100", "{dir}/good.pmx"}, 7, "no modem configured"},
        CliCase{"infoNoModem", {"info"}, 1, "pmfax setup --port DEVICE"},
        CliCase{"receiveNoModem", {"receive", "--once"}, 1, "no modem configured"},
        CliCase{"missingDevice",
                {"send", "--device", "/dev/pelmar-no-such-modem", "100", "{dir}/good.pmx"},
                7,
                "port error: /dev/pelmar-no-such-modem: No such file or directory"},
        // A file whose content does not match its name reaches no converter, and no document
        // is made of it for sending.
        CliCase{"convertRenamedPdf",
                {"convert", "{dir}/renamed.pdf", "{dir}/out.tif"},
                1, "UNKNOWN FILE FORMAT"},
        CliCase{"sendRenamedPdf",
                {"send", "--device", "{modem}", "100", "{dir}/renamed.pdf"},
                2, "UNKNOWN FILE FORMAT"},
        CliCase{"convertCutPmx",
                {"convert", "{dir}/cut.pmx", "{dir}/cut.tif"},
                1,
                "page 3 of 3 is missing; 2 pages written, 1 missing"},
        CliCase{"convertRandomPmx",
                {"convert", "{dir}/random.pmx", "{dir}/out.tif"},
                1,
                "Wrong file format",
                "out.tif"},
        CliCase{"convertDiskFull",
                {"convert", "{dir}/good.pmx", "{dir}/out.tif"},
                1,
                "out.tif: could not be written; it is unchanged",
                "out.tif",
                2000},
        CliCase{"convertLongName",
                {"convert", "{dir}/good.pmx", "{dir}/" + kLongName + ".tif"},
                0,
                "3 pages written"},
        CliCase{
            "convertOnePage", {"convert", "{dir}/one.pmx", "{dir}/one.bmp"}, 0, "1 page written"},
        CliCase{"wavNoSound",
                {"wav-convert", "{dir}/empty.wav", "{dir}/old.wav", "--format", "ima"},
                1,
                "empty.wav: no sound",
                "old.wav"},
        CliCase{"wavSameFile",
                {"wav-convert", "{dir}/voice.wav", "{dir}/voice.wav", "--format", "alaw"},
                1,
                "voice.wav: is the source itself",
                "voice.wav"},
        CliCase{"wavDiskFull",
                {"wav-convert", "{dir}/voice.wav", "{dir}/old.wav", "--format", "alaw"},
                1,
                "old.wav: cannot be written; it is unchanged",
                "old.wav",
                4096},
        CliCase{"wavNotASound",
                {"wav-convert", "{dir}/text.wav", "{dir}/old.wav", "--format", "gsm"},
                1,
                "text.wav: not a sound file",
                "old.wav"},
        CliCase{"wavFormatNamed",
                {"wav-convert", "{dir}/voice.wav", "{dir}/old.wav", "--format", "mp3"},
                2,
                "--format must be one of alaw, ulaw, pcm8, ima, gsm (not \"mp3\")",
                "old.wav"},
        CliCase{"journalWithoutInstallation", {"journal"}, 1, "create it with \"pmfax setup\""},
        CliCase{"messagesWithoutInstallation", {"messages"}, 1, "there is no installation folder"},
        CliCase{"deliverWithoutInstallation", {"deliver", "status"}, 1, "there is no installation folder"},
        CliCase{"mailFetchWithoutInstallation", {"mail", "fetch"}, 1, "there is no installation folder"},
        CliCase{"journalWithoutInstallationRussian", {"journal"}, 1,
                "нет папки установки", nullptr, 0, "ru_RU.UTF-8"},
        CliCase{"mailHelp", {"mail", "send", "--help"}, 0, "5 login refused, 6 refused by the server"},
        CliCase{"mailHelpRussian", {"mail", "--help"}, 0, "5 вход отклонён", nullptr, 0, "ru_RU.UTF-8"},
        CliCase{"mailUnknown", {"mail", "list"}, 2, "unknown mail command \"list\""},
        CliCase{"mailPasswordWhich", {"mail", "password", "imap"}, 2, "pop3 or smtp"},
        CliCase{"mailSendTwoFiles", {"mail", "send", "{dir}/a.tif", "{dir}/b.tif"}, 2, "name one file"},
        CliCase{"mailSendMissing", {"mail", "send", "{dir}/missing.tif"}, 1, "cannot read"}),
    [](const ::testing::TestParamInfo<CliCase>& info) { return std::string(info.param.name); });

// A Russian installation says what failed wholly in Russian, the system's reasons included:
// a missing port, a device that is no modem, an output that cannot be written (a full disk
// stands in through the file size limit, a missing folder), a greeting that cannot be written.
TEST(PmfaxRussian, PortAndFileFailuresCarryNoEnglishWords) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
        long fileSizeLimit = 0;
    };
    // Each case fails on a port or a file. The fragment is the Russian text of the system's reason
    // or of the tool's own message.
    const Case cases[] = {
        {{"info", "--device", "/dev/pelmar-no-such-modem"}, "нет такого файла или каталога"},
        {{"info", "--device", "/dev/null"}, "/dev/null не последовательное устройство"},
        {{"convert", "{dir}/good.pmx", "{dir}/out.tif"}, "файл слишком велик", 2000},
        {{"convert", "{dir}/good.pmx", "{dir}/missing/out.tif"}, "нет такого файла или каталога"},
        {{"wav-convert", "{dir}/voice.wav", "{dir}/old.wav", "--format", "alaw"},
         "файл слишком велик",
         4096},
    };
    pelmar::testing::TempFolder folder;
    makeFiles(folder.path());
    Installation installation(folder.path());
    const std::string dir = folder.path().string();
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            // 5 is the length of "{dir}"; only one placeholder per argument is replaced.
            if (size_t at = arg.find("{dir}"); at != std::string::npos)
                arg.replace(at, 5, dir);
            args.push_back(arg);
        }
        // Every case has at least three arguments, so the trace names the command and its first
        // two arguments.
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        // All cases share one folder, so a file one case damaged would show in the checks after
        // the loop.
        CommandRun run = installation.run(args, {{{"LANG", "ru_RU.UTF-8"}}, c.fileSizeLimit});
        EXPECT_NE(run.status, 0);
        std::string said = run.all();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Paths and the names of the program and its commands are not words of a language.
        said = std::regex_replace(said, std::regex("\\S*/\\S*|pmfax|" + args[0]), "");
        EXPECT_FALSE(std::regex_search(said, std::regex("[a-z]{2,}"))) << run.all();
    }
    // No case may have changed the user's files, not even those that failed while writing them.
    EXPECT_EQ(readFile(folder / "out.tif"), "the user's old TIFF");
    EXPECT_EQ(readFile(folder / "old.wav"), "the user's old greeting");
}

// A new user's first steps on a fresh installation, in the locale's language: what they read
// at each step, and a modem that hears nothing of a document that cannot be sent.
struct FirstSteps {
    const char* lang;
    std::vector<const char*> says;  // one fragment for each step below
};

class PmfaxNewUser : public ::testing::TestWithParam<FirstSteps> {};

// Runs five commands in order in one installation, so each step sees what the earlier ones did:
// info fails before setup names the port, and journal still finds none after the refused send.
TEST_P(PmfaxNewUser, EveryStepSaysWhatHappenedInTheLocalesLanguage) {
    const FirstSteps& steps = GetParam();
    pelmar::testing::TempFolder folder;
    makeFiles(folder.path());
    SilentModem modem;
    Installation installation(folder.path());
    RunOptions options{{{"LANG", steps.lang}}};
    // Each step's arguments with its expected exit status; the says list holds the matching
    // fragments in the same order.
    const std::vector<std::pair<std::vector<std::string>, int>> run = {
        {{"help"}, 0},
        {{"info"}, 1},
        {{"setup", "--port", modem.devicePath()}, 0},
        {{"send", "100", (folder / "cut.pmx").string()}, 2},
        {{"journal"}, 0},
    };
    // Keeps the two lists in step; a mismatch stops the test instead of reading past the end.
    ASSERT_EQ(run.size(), steps.says.size());
    for (size_t n = 0; n < run.size(); ++n) {
        CommandRun done = installation.run(run[n].first, options);
        EXPECT_EQ(done.status, run[n].second) << run[n].first[0] << ": " << done.all();
        EXPECT_NE(done.all().find(steps.says[n]), std::string::npos)
            << run[n].first[0] << ": " << done.all();
    }
    // The refused send must not have reached the modem that setup stored as the port.
    EXPECT_EQ(modem.received(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, PmfaxNewUser,
    ::testing::Values(
        FirstSteps{"C.UTF-8",
                   {"\"pmfax COMMAND --help\" explains a command", "no modem configured",
                    "English (from the locale", "page 3 of 3 is missing; nothing was sent",
                    "There is no journal yet"}},
        FirstSteps{"ru_RU.UTF-8",
                   {"описывает команду", "модем не настроен", "Русский (по локали",
                    "страница 3 из 3 отсутствует; ничего не отправлено", "Журнала ещё нет"}}),
    [](const ::testing::TestParamInfo<FirstSteps>& info) {
        // Only the Russian locale starts with 'r', which gives the two test names.
        return std::string(info.param.lang[0] == 'r' ? "Russian" : "English");
    });

// The fax printer's queue without CUPS, or with a scheduler that does not answer: refused,
// saying which, never "not installed".
TEST(PmfaxPrinter, RefusesClearlyWithoutCups) {
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    // With PATH pointing nowhere, no CUPS tool can be found.
    CommandRun noTools = installation.run({"printer", "install"}, {{{"PATH", "/nonexistent"}}});
    EXPECT_EQ(noTools.status, 1);
    EXPECT_NE(noTools.errors.find("CUPS NOT FOUND"), std::string::npos) << noTools.all();
    // A socket path in the empty folder, where no scheduler listens.
    CommandRun noDaemon = installation.run(
        {"printer", "status", "--server", (folder.path() / "no-cups.sock").string()});
    EXPECT_EQ(noDaemon.status, 1);
    EXPECT_NE(noDaemon.errors.find("CUPS DOES NOT ANSWER"), std::string::npos) << noDaemon.all();
    // print with no file is a usage error.
    EXPECT_EQ(installation.run({"printer", "print"}).status, 2);
}

TEST(PmfaxConvert, TiffPagesKeepTheirResolution) {
    pelmar::testing::TempFolder folder;
    std::vector<imaging::PageImage> pages = {pageWithBlock(300, 1), pageWithBlock(600, 2)};
    // 98 and 196 rows per inch, one value per page. The copy must report the same list, and its
    // second page must have the same pixels.
    std::vector<int> rows = {98, 196};
    ASSERT_TRUE(imaging::saveTiff(folder / "mixed.tif", pages, rows).ok());
    Installation installation(folder.path());
    CommandRun run = installation.run(
        {"convert", (folder / "mixed.tif").string(), (folder / "copy.tif").string()});
    ASSERT_EQ(run.status, 0) << run.all();
    imaging::TiffReadResult copy = imaging::readTiffFile(folder / "copy.tif", 30);
    ASSERT_TRUE(copy.ok()) << copy.detail;
    EXPECT_EQ(copy.rowsPerInch, rows);
    EXPECT_TRUE(copy.pages[1].samePixels(pages[1]));
}

// The shipped sounds come from the data beside the program; a sound the user has put in
// "Tonel" stays theirs.
TEST(PmfaxSetup, CopiesTheShippedSoundsAndKeepsTheUsersOwn) {
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    fs::create_directories(installation.home() / "Tonel");
    writeFile(installation.home() / "Tonel" / "Bell.wav", "the user's own bell");
    // Runs setup after the user's Bell.wav is already in Tonel.
    CommandRun setup = installation.run({"setup"});
    ASSERT_EQ(setup.status, 0) << setup.all();
    EXPECT_EQ(readFile(installation.home() / "Tonel" / "Bell.wav"), "the user's own bell");
    // The user's Bell.wav was not overwritten, while a missing sound was copied. More than 44
    // bytes means more than an empty wave header.
    EXPECT_GT(fs::file_size(installation.home() / "Tonel" / "Complete.wav"), 44u);
}

TEST(PmfaxJournal, FieldsAreTerminalSafeAndDamageIsSaid) {
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    // setup makes the installation folder the record store writes into.
    ASSERT_EQ(installation.run({"setup"}).status, 0);
    {
        pelmar::records::RecordStore store(installation.home());
        store.createDB(static_cast<int>(pelmar::records::RecordKind::Journal));
        namespace journal = pelmar::records::journal;
        // The fifteen Z characters mark the field, so the test can find it in the stored bytes and
        // replace it.
        journal::JournalEvent event = journal::faxReceivedEvent(
            "/x/a.pmx", pelmar::LocalDateTime{2026, 12, 13, 3, 4, 5}, 1,
            journal::Resolution::Normal, journal::Outcome::Received, "ZZZZZZZZZZZZZZZ", {});
        ASSERT_TRUE(journal::appendJournalEvent(store, event, {}).ok());
    }
    // Our writer cleans what it stores; a file from elsewhere may hold anything.
    const fs::path file = installation.home() / "Sesjrn.dat";
    std::string bytes = readFile(file);
    size_t at = bytes.find("ZZZZZZZZZZZZZZZ");
    ASSERT_NE(at, std::string::npos);
    // The replacement is also 15 bytes, so the record keeps its length and only its contents
    // change. It holds escape and bell control bytes.
    bytes.replace(at, 15, "\x1b]0;owned\x07\x1b[2J!");
    writeFile(file, bytes);
    CommandRun listed = installation.run({"journal"});
    EXPECT_EQ(listed.status, 0) << listed.all();
    // No raw escape byte may reach the output; the listing must show it spelled out as \x1B and
    // the bell as \x07.
    EXPECT_EQ(listed.output.find('\x1b'), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << listed.output;

    // A file cut inside the record, and a file whose first four bytes are replaced, must both be
    // called damaged, with exit 1.
    writeFile(file, bytes.substr(0, bytes.size() - 100));  // cut inside the record
    CommandRun cut = installation.run({"journal"});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.errors.find("is damaged"), std::string::npos) << cut.all();
    writeFile(file, "JUNK" + bytes.substr(4));  // no record file header
    CommandRun junk = installation.run({"journal"});
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.errors.find("is damaged"), std::string::npos) << junk.all();
    // A damaged journal must not be listed as an empty one.
    EXPECT_EQ(junk.output.find("empty"), std::string::npos);
}

// The remote menu's numbering as the owner sees it at the computer: only the period's new
// items, the period taken as one moment (a next-morning message is new).
TEST(PmfaxMessages, ListsTheNewItemsOfThePeriod) {
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    ASSERT_EQ(installation.run({"setup"}).status, 0);
    pelmar::ProfileFile settings(installation.home() / "Pelmar.ini");
    // The new-items period starts at 18:00:00 on 14.12.2026.
    ASSERT_TRUE(settings.write("MODEM", "NewItemsDate", "14.12.2026").ok());
    ASSERT_TRUE(settings.write("MODEM", "NewItemsTime", "18:00:00").ok());
    {
        pelmar::records::RecordStore store(installation.home());
        store.createDB(static_cast<int>(pelmar::records::RecordKind::Journal));
        namespace journal = pelmar::records::journal;
        const auto inBox = installation.home() / "InBox";
        // old.wav at 17:00 on the 14th falls before the period. first.wav at 19:00, fax.pmx at
        // 02:00 and second.wav at 09:00 on the 15th fall inside it, which gives two voice messages
        // and one fax.
        for (auto [name, day, hour] : {std::tuple{"old.wav", 14, 17}, {"first.wav", 14, 19},
                                       {"fax.pmx", 15, 2}, {"second.wav", 15, 9}}) {
            auto event = journal::voiceRecordedEvent((inBox / name).string(),
                                                     pelmar::LocalDateTime{2026, 12, day, hour, 0, 0});
            ASSERT_TRUE(journal::appendJournalEvent(store, event, {}).ok());
        }
    }
    CommandRun listed = installation.run({"messages"}, {{{"LANG", "en_US.UTF-8"}}});
    ASSERT_EQ(listed.status, 0) << listed.all();
    EXPECT_NE(listed.output.find("since 14.12.2026 18:00:00: voice messages: 2, faxes: 1"),
              std::string::npos) << listed.output;
    // Voice messages are numbered in time order: first.wav as 1 and second.wav as 2.
    EXPECT_TRUE(std::regex_search(listed.output, std::regex("\\n1 .*first\\.wav\\n2 .*second\\.wav")))
        << listed.output;
    EXPECT_EQ(listed.output.find("old.wav"), std::string::npos);

    // A journal with no valid header makes messages fail with exit 1 and name the journal.
    writeFile(installation.home() / "Sesjrn.dat", "JUNK");
    CommandRun damaged = installation.run({"messages"}, {{{"LANG", "en_US.UTF-8"}}});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.errors.find("journal"), std::string::npos) << damaged.all();
}

}  // namespace
}  // namespace pmfax::testing

namespace pmfax::testing {
namespace {

TEST(PmfaxPhonebook, ImportListExportAndDamageLeftAlone) {
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    // English is stored, so the exact English output below can be compared.
    ASSERT_EQ(installation.run({"setup", "--language", "en"}).status, 0);
    // The second row has no fax number, and the expected output counts it as skipped.
    pelmar::testing::writeFile(folder / "in.csv",
                               "First Name,Last Name,Company,Job Title,Business Fax\n"
                               "Ivan,Sidorov,Acme,Engineer,+45 3311 2233\n"
                               "No,Fax,,,\n");
    CommandRun imported = installation.run({"phonebook", "import", (folder / "in.csv").string()});
    ASSERT_EQ(imported.status, 0) << imported.all();
    EXPECT_EQ(imported.output, "Imported: 1. Skipped: 1.\n");
    CommandRun listed = installation.run({"phonebook", "list", "--all"});
    ASSERT_EQ(listed.status, 0) << listed.all();
    // Only the row with a fax, in section [0] Main. Its fields appear as name, job, company, fax
    // and Auto.
    EXPECT_EQ(listed.output, "[0] Main\n  Ivan Sidorov | Engineer | Acme | +45 3311 2233 | Auto\n");
    CommandRun exported =
        installation.run({"phonebook", "export", (folder / "out.vcf").string(), "--section", "0"});
    ASSERT_EQ(exported.status, 0) << exported.all();
    EXPECT_NE(pelmar::testing::readFile(folder / "out.vcf").find("TEL;TYPE=fax,work:+45 3311 2233"),
              std::string::npos);
    // A damaged phonebook file must make import fail with exit 1 and stay exactly as it was.
    pelmar::testing::writeFile(installation.home() / "Phref.dat", "damaged");
    CommandRun refused = installation.run({"phonebook", "import", (folder / "in.csv").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(pelmar::testing::readFile(installation.home() / "Phref.dat"), "damaged");
}

}  // namespace
}  // namespace pmfax::testing
