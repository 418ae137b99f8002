// The task list as its editors change it: ordered inserts in one rewrite, deletes and edits
// by the bytes that were read, fields refused rather than cut, and task text files read with
// every line checked and written back so that they read the same.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_record.h"
#include "pelmar/records/task_text_format.h"
#include "record_fixtures.h"

namespace pelmar::records {
namespace {

using fixtures::fileImage;
using fixtures::task;

// The store's calls take the record kind as an int, so the enum is converted once here for every
// test.
constexpr int kTasks = static_cast<int>(RecordKind::Tasks);

// Steps through a list file image past its header, one task record at a time, and collects each
// record's number so a test can check the order on disk. A trailing piece shorter than a record is
// not read. The decoded result is dereferenced, so every whole record must decode.
std::vector<std::string> numbersIn(const std::string& image) {
    std::vector<std::string> numbers;
    for (std::size_t at = kHeaderSize; at + kTaskRecordSize <= image.size(); at += kTaskRecordSize)
        numbers.push_back(decodeTask(image.substr(at, kTaskRecordSize))->number);
    return numbers;
}

// Each test gets a fresh temporary folder with a RecordStore over it; the task list is the file
// Tl.dat in that folder.
class TaskListFile : public ::testing::Test {
  protected:
    std::filesystem::path list() const { return dir / "Tl.dat"; }
    std::vector<std::string> numbers() const {
        return numbersIn(pelmar::testing::readFile(list()));
    }

    pelmar::testing::TempFolder dir;
    // Built from dir.path(), so dir must stay declared above it, because members are initialised
    // in declaration order.
    RecordStore store{dir.path()};
};

// Tasks land in order of their moment, and equal moments keep the order they were added in. For
// example, first10 and second10, both at 10:00, stay in that order around nine at 09:00.
TEST_F(TaskListFile, SameMomentsKeepTheOrderTheyWereAddedIn) {
    ASSERT_TRUE(store.createDB(kTasks).ok());
    store.addRec(kTasks, task("first10", "13.12.2026", "10:00"));
    store.addRec(kTasks, task("nine", "13.12.2026", "09:00"));
    store.addRec(kTasks, task("second10", "13.12.2026", "10:00"));
    EXPECT_EQ(numbers(), (std::vector<std::string>{"nine", "first10", "second10"}));

    // Several at once land the same way, in one rewrite, month-first dates among them.
    FileResult added = store.addRecords(
        kTasks, {task("third10", "12-13-2026", "10:00"), task("eight", "13.12.2026", "08:00"),
                 task("jan31", "31.01.2027", "07:00"), task("feb1", "01.02.2027", "06:00")});
    // A failed write carries its reason in message, which is printed when the assertion fails.
    ASSERT_TRUE(added.ok()) << added.message;
    // The count is that of the whole list after the write: the three tasks already there plus the
    // four added.
    EXPECT_EQ(added.count, 7u);
    // third10 was given month-first as 12-13-2026, yet it sorts among the 13.12.2026 10:00 tasks,
    // after second10. jan31 comes before feb1 although its text would sort after it, so the date
    // is read as a date, not compared as text.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"eight", "nine", "first10", "second10",
                                                   "third10", "jan31", "feb1"}));
}

// The file is written directly with six rows at 10:00 to 15:00, as if a dialog had read them
// before anything else changed.
TEST_F(TaskListFile, DeletesNameRowsByTheirBytesWhileRowZeroIsTaken) {
    std::vector<std::string> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(
            task("row" + std::to_string(i), "13.12.2026", "1" + std::to_string(i) + ":00"));
    pelmar::testing::writeFile(list(), fileImage(6, rows));
    // The dialog read all six; meanwhile another program takes row 0.
    ASSERT_TRUE(store.modRec(kTasks, kModeDelete, 0, rows[0], rows[0]).ok());
    // The indexes 2, 3 and 4 are now stale, since index 2 holds row3. The result row1, row5 shows
    // that rows are found by the bytes given with them, not by their old index.
    FileResult removed = store.removeRecords(kTasks, {{2, rows[2]}, {3, rows[3]}, {4, rows[4]}});
    ASSERT_TRUE(removed.ok()) << removed.message;
    EXPECT_EQ(numbers(), (std::vector<std::string>{"row1", "row5"}));
}

TEST_F(TaskListFile, AnEditIsOneRewriteThatMovesTheTask) {
    std::string a = task("a", "13.12.2026", "09:00"), b = task("b", "13.12.2026", "10:00");
    pelmar::testing::writeFile(list(), fileImage(2, {a, b}));
    ASSERT_TRUE(store.replaceRecord(kTasks, 0, a, task("a", "13.12.2026", "11:00")).ok());
    // Moving a from 09:00 to 11:00 puts it after b, at 10:00, in the same call.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"b", "a"}));
    // The bytes read are gone: nothing changes.
    EXPECT_EQ(store.replaceRecord(kTasks, 0, a, task("x", "13.12.2026", "08:00")).outcome,
              FileOutcome::Mismatch);
    // The second edit names index 0 with a's old bytes, which no longer exist. It is refused as
    // Mismatch, and the list still reads b, a.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"b", "a"}));
}

// For each stage, a child process starts the edit and is killed when it reaches that stage. The
// parent then checks that the file holds either the whole old list or the whole new one.
TEST_F(TaskListFile, AnEditKilledWhileWritingLeavesTheOldOrTheNewList) {
    std::string a = task("a", "13.12.2026", "09:00"), b = task("b", "13.12.2026", "10:00");
    for (WriteStage stage : {WriteStage::BeforeReplace, WriteStage::AfterReplace}) {
        pelmar::testing::writeFile(list(), fileImage(2, {a, b}));
        // The edit runs in a forked child so that _exit ends only the child, never the test
        // runner.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The hook is installed after the fork, in the child's own memory, so the parent's
            // store never calls it.
            setWriteHookForTesting([stage](WriteStage reached) {
                if (reached == stage)
                    ::_exit(9);
            });
            store.replaceRecord(kTasks, 0, a, task("edited", "13.12.2026", "11:00"));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Exit code 9 shows the hook fired at the chosen stage; an edit that ran to its end would
        // exit with 0.
        ASSERT_EQ(WEXITSTATUS(status), 9);
        std::vector<std::string> expected{"a", "b"};
        // Killed after the replace, the new list is already in place, with edited at 11:00 sorted
        // after b at 10:00.
        if (stage == WriteStage::AfterReplace)
            expected = {"b", "edited"};
        EXPECT_EQ(numbers(), expected);
    }
}

// There are three damaged images: a wrong magic, a header counting three records where one is
// present, and a file cut to 300 bytes. Both the add and the edit must fail, and the file must
// stay byte for byte as it was.
TEST_F(TaskListFile, DamagedListsAreNeverRewritten) {
    std::string a = task("a", "13.12.2026", "09:00");
    for (const std::string& image : {"RCDX" + fileImage(1, {a}).substr(4), fileImage(3, {a}),
                                     fileImage(1, {a}).substr(0, 300)}) {
        pelmar::testing::writeFile(list(), image);
        EXPECT_FALSE(store.addRecords(kTasks, {task("b", "14.12.2026", "09:00")}).ok());
        EXPECT_FALSE(store.replaceRecord(kTasks, 0, a, task("b", "14.12.2026", "09:00")).ok());
        EXPECT_EQ(pelmar::testing::readFile(list()), image);
    }
}

// taskFromUtf8 converts the UTF-8 fields to Windows-1251 and checks each width. taskToUtf8 gives
// back exactly the record it started from.
TEST(TaskFields, RefusedRatherThanCut) {
    TaskRecord utf8{"Иванов", "",           "",      "+7 495 1234567",
                    "Auto",   "13.12.2026", "10:00", "/home/u/OutBox/письмо.pmx",
                    false};
    std::optional<TaskRecord> stored = taskFromUtf8(utf8);
    ASSERT_TRUE(stored);
    // The name is stored as Windows-1251 bytes.
    EXPECT_EQ(stored->name, *utf8ToCp1251("Иванов"));
    EXPECT_EQ(taskToUtf8(*stored), utf8);

    struct Case {
        const char* what;
        std::string TaskRecord::*member;
        std::string value;
        TaskField field;
        bool notCp1251;
    };
    // Each case breaks one field, by one byte too many or by a character Windows-1251 lacks. The
    // fault must name that field and say whether the encoding was the cause.
    for (const Case& c : {
             Case{"number of 31", &TaskRecord::number, std::string(31, '1'), TaskField::Number,
                  false},
             Case{"date of 21", &TaskRecord::date, "13.12.2026" + std::string(11, ' '),
                  TaskField::Date, false},
             Case{"path of 256", &TaskRecord::documentPath, "/" + std::string(255, 'a'),
                  TaskField::Document, false},
             Case{"a character 1251 lacks", &TaskRecord::name, "李", TaskField::Name, true},
         }) {
        // The copy differs from the valid record only in the member reached through the pointer to
        // member.
        TaskRecord t = utf8;
        t.*c.member = c.value;
        TaskFieldFault fault;
        EXPECT_FALSE(taskFromUtf8(t, &fault)) << c.what;
        EXPECT_EQ(fault.field, c.field) << c.what;
        EXPECT_EQ(fault.notCp1251, c.notCp1251) << c.what;
    }
    // Widths count stored bytes: 128 Cyrillic letters are 256 UTF-8 bytes and fit.
    TaskRecord cyrillic = utf8;
    cyrillic.documentPath = "/";
    // A slash and 127 Cyrillic letters become 128 stored bytes after conversion, so the path is
    // measured in stored bytes and is accepted.
    for (int i = 0; i < 127; ++i)
        cyrillic.documentPath += "ж";
    EXPECT_TRUE(taskFromUtf8(cyrillic));
}

// Real files are set up for the import: a document, two sound files, a text file and a name with a
// blank in it.
class TaskImportLines : public ::testing::Test {
  protected:
    void SetUp() override {
        pelmar::testing::writeFile(dir / "letter.pmx", "pmx");
        pelmar::testing::writeFile(dir / "good.wav", "RIFF");
        pelmar::testing::writeFile(dir / "bad.wav", "RIFF");
        pelmar::testing::writeFile(dir / "notes.txt", "text");
        pelmar::testing::writeFile(dir / "with blank.tif", "tif");
        // With the clock fixed, a line without a date and time gets 13.12.2026 14:29; the seconds
        // are dropped.
        rules.now = {2026, 12, 13, 14, 29, 59};
        // This replaces the real sound check. bad.wav has the same bytes as good.wav but is
        // refused, so the test can reach BadSound.
        rules.soundAccepted = [](const std::filesystem::path& p) {
            return p.filename() == "good.wav";
        };
    }
    std::string path(std::string_view name) const { return (dir / std::string(name)).string(); }

    pelmar::testing::TempFolder dir;
    TaskImportRules rules;
};

TEST_F(TaskImportLines, EachLineIsCheckedBeforeItCanRunUnattended) {
    std::string pmx = path("letter.pmx");
    struct Case {
        std::string line;
        std::optional<SkipReason> skipped;  // else taken
    };
    // The lines are in file order; each case either is taken or is skipped for the given reason.
    const Case cases[] = {
        {pmx, SkipReason::Unreadable},
        {pmx + " 123", std::nullopt},
        {"\"" + path("with blank.tif") + "\" \"8 800 555\" 14.12.2026 08:00 9600 0", std::nullopt},
        {path("good.wav") + " 123", std::nullopt},
        {path("bad.wav") + " 123", SkipReason::BadSound},
        {path("notes.txt") + " 123", SkipReason::BadDocument},
        {path("missing.pmx") + " 123", SkipReason::BadDocument},
        {dir.path().string() + " 123", SkipReason::BadDocument},
        {pmx + " 12;rm", SkipReason::BadNumber},
        {pmx + " 123 32.01.2026", SkipReason::BadDate},
        {pmx + " 123 14.12.2026 24:00", SkipReason::BadTime},
        {pmx + " 123 14.12.2026 08:00 9601", SkipReason::BadSpeed},
        {pmx + " 123 14.12.2026 08:00 Auto 2", SkipReason::BadVoiceFlag},
        {pmx + " " + std::string(31, '1'), SkipReason::TooLong},
        {"\"" + pmx + " 123", SkipReason::Unreadable},
    };
    std::string content;
    for (const Case& c : cases)
        content += c.line + "\r\n\r\n";
    TaskImport import = readTaskLines(content, rules);

    std::size_t taken = 0, skipped = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].skipped) {
            ASSERT_LT(skipped, import.skipped.size());
            EXPECT_EQ(import.skipped[skipped].line, 2 * i + 1) << cases[i].line;
            EXPECT_EQ(import.skipped[skipped++].reason, *cases[i].skipped) << cases[i].line;
        } else {
            ++taken;
        }
    }
    EXPECT_EQ(skipped, import.skipped.size());
    ASSERT_EQ(import.records.size(), taken);

    // A path and a number alone: now, "Auto", voice flag "1".
    TaskRecord now = *decodeTask(import.records[0]);
    EXPECT_EQ(now.date, "13.12.2026");
    EXPECT_EQ(now.time, "14:29");
    EXPECT_EQ(now.speed, "Auto");
    EXPECT_TRUE(now.voiceFirst);
    // The second taken line is case 2: a quoted path with a blank, a quoted number, speed 9600 and
    // voice flag 0.
    TaskRecord quoted = *decodeTask(import.records[1]);
    EXPECT_EQ(quoted.documentPath, path("with blank.tif"));
    EXPECT_EQ(quoted.number, "8 800 555");
    EXPECT_EQ(quoted.speed, "9600");
    EXPECT_FALSE(quoted.voiceFirst);

    // rfind with position 0 tests that the text starts with the counts: 3 taken and 12 skipped out
    // of the 15 lines.
    EXPECT_EQ(
        importPreviewText(import, true)
            .rfind("Tasks to add: 3. Lines skipped: 12.\nLine 1: no document and number\n", 0),
        0u);
    EXPECT_EQ(importPreviewText(import, false)
                  .rfind("Будет добавлено заданий: 3. Пропущено строк: 12.\nСтрока 1: ", 0),
              0u);
}

TEST_F(TaskImportLines, ExportReadsBackAsTheSameTasks) {
    // With month-first order, 03-04-2027 is read month first. The dotted 31.01.2027 is still
    // accepted and stored as 01-31-2027.
    rules.dateOrder = DateOrder::MonthFirst;
    std::string content = "\"" + path("with blank.tif") +
                          "\" \"8 800 555\" 03-04-2027 08:05 14400 0\n" + path("good.wav") +
                          " *70,123# 31.01.2027 23:59\n";
    TaskImport first = readTaskLines(content, rules);
    ASSERT_EQ(first.records.size(), 2u);
    EXPECT_EQ(decodeTask(first.records[1])->date, "01-31-2027");  // stored in the set form
    std::string all = first.records[0] + first.records[1];
    // taskLinesOf writes the records back as text lines. Reading them again must skip nothing and
    // give identical record bytes.
    TaskImport again = readTaskLines(taskLinesOf(all), rules);
    EXPECT_TRUE(again.skipped.empty());
    EXPECT_EQ(again.records, first.records);

    // An old file in Windows-1251 reads as before.
    pelmar::testing::writeFile(dir / "письмо.pmx", "pmx");
    // The line is converted to Windows-1251 bytes, as an older file would hold it. Its path must
    // convert back to the same UTF-8 name.
    std::string old = *utf8ToCp1251(path("письмо.pmx") + " 123\r\n");
    TaskImport legacy = readTaskLines(old, rules);
    ASSERT_EQ(legacy.records.size(), 1u);
    EXPECT_EQ(taskToUtf8(*decodeTask(legacy.records[0])).documentPath, path("письмо.pmx"));
}

}  // namespace
}  // namespace pelmar::records
