// pmfax queue: the scheduled task list ("Tl.dat") from the command line. Tasks are checked as
// an imported line is (a readable document of a kind a task sends, a number that can be
// dialled, a real date and time, a listed speed), added in one rewrite, listed with who will
// send them, removed by the bytes that were listed, exported as task lines, and run through
// the console's own scheduled sending (the task stays listed until it is taken, a running copy
// until its journal record).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "fax_sending.h"
#include "messages.h"
#include "modem_port.h"
#include "pelmar/console/automatic_host.h"
#include "pelmar/console/scheduled_sending.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/settings_table.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_text_format.h"
#include "pelmar/voice/converters.h"
#include "voice_call.h"

namespace pmfax {
namespace {

namespace fs = std::filesystem;
namespace records = pelmar::records;
using records::SkipReason;
using records::TaskRecord;

// The task list's record kind, as the int that RecordStore calls take.
constexpr int kTasks = static_cast<int>(records::RecordKind::Tasks);
// Exit statuses: 0 done, 1 failed, 2 usage error, and kModemError when no modem port can be
// chosen.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kModemError = 7;

std::string usageText() {
    return say(
        "usage: pmfax queue add [--at \"DATE TIME\"|--in MINUTES] [--speed BPS] [--voice-first] "
        "NUMBER FILE\n"
        "       pmfax queue list | remove N... | import FILE | export FILE\n"
        "       pmfax queue run [--due] [--device PATH]\n"
        "  add: FILE (.pmx, .tif, .bmp or .wav) is sent to NUMBER at DATE TIME (\"dd.mm.yyyy "
        "hh:mm\"\n"
        "  or \"mm-dd-yyyy hh:mm\"), MINUTES from now, or now; the console or the scheduler sends "
        "it\n"
        "  import: lines \"FILE NUMBER [DATE [TIME [SPEED [0|1]]]]\", fields with blanks in "
        "double quotes\n"
        "  run: sends the tasks that are due; exit status as pmfax send's\n",
        "использование: pmfax queue add [--at \"ДАТА ВРЕМЯ\"|--in МИНУТЫ] [--speed БИТ/С] "
        "[--voice-first] НОМЕР ФАЙЛ\n"
        "       pmfax queue list | remove N... | import ФАЙЛ | export ФАЙЛ\n"
        "       pmfax queue run [--due] [--device ПУТЬ]\n"
        "  add: ФАЙЛ (.pmx, .tif, .bmp или .wav) отправляется на НОМЕР в ДАТА ВРЕМЯ, через "
        "МИНУТЫ или сейчас;\n"
        "  его отправит консоль или планировщик\n"
        "  import: строки \"ФАЙЛ НОМЕР [ДАТА [ВРЕМЯ [СКОРОСТЬ [0|1]]]]\", поля с пробелами в "
        "кавычках\n"
        "  run: отправляет задания, срок которых подошёл; код выхода как у pmfax send\n");
}

// Prints the reason, then the full usage text, both to standard error, and gives the usage exit
// status.
int usageError(const std::string& text) {
    complain(text);
    std::fprintf(stderr, "%s", usageText().c_str());
    return kUsage;
}

std::string reasonText(SkipReason reason) {
    return std::string(records::skipReasonText(reason, english()));
}

// Each call takes the clock's current local time, so one set of rules should serve a whole
// request. runAdd computes --in and checks the task against the same moment. A sound file is
// accepted when ChkFormat returns nonzero.
records::TaskImportRules rulesOf(const pelmar::Settings& settings) {
    records::TaskImportRules rules;
    rules.now = pelmar::processClock().localNow();
    rules.dateOrder = settings.dateOrder();
    rules.soundAccepted = [](const fs::path& file) { return pelmar::voice::ChkFormat(file) != 0; };
    return rules;
}

fs::path listFile(const pelmar::Settings& settings) {
    return settings.installFolder() / pelmar::names::kTaskListFile;
}

std::string damagedText() {
    return say("The task list Tl.dat is damaged and was left as it is.",
               "Список заданий Tl.dat повреждён и оставлен без изменений.");
}

// The list's records; nothing after saying why (a damaged list is never read past its damage).
std::optional<std::string> loadList(const pelmar::Settings& settings) {
    // A missing file is an empty list, not an error. A file that loads can still be refused when
    // its first task reads as damaged. Otherwise the result is the records back to back,
    // kTaskRecordSize bytes each.
    records::RecordFile file(listFile(settings), records::kTaskRecordSize);
    records::LoadedRecords loaded = file.load();
    if (loaded.result.outcome == records::FileOutcome::Missing)
        return std::string();
    records::FirstTask first = records::readFirstTask(listFile(settings));
    if (!loaded.result.ok() || first.state == records::FirstTask::State::Damaged) {
        complain(damagedText());
        return std::nullopt;
    }
    return loaded.records;
}

enum class Sender { Console, Scheduler, Nobody };

// The console is checked first, so when both it and the scheduler run, the console is reported.
Sender whoSends(const pelmar::Settings& settings) {
    if (pelmar::isComponentRunning(settings.installFolder(), pelmar::Component::Fax))
        return Sender::Console;
    if (pelmar::isComponentRunning(settings.installFolder(), pelmar::Component::Scheduler))
        return Sender::Scheduler;
    return Sender::Nobody;
}

std::string senderText(Sender sender) {
    switch (sender) {
        case Sender::Console:
            return say("the console sends the tasks", "задания отправляет консоль");
        case Sender::Scheduler:
            return say("the scheduler sends the tasks", "задания отправляет планировщик");
        case Sender::Nobody:
            break;
    }
    return say("nobody sends the tasks (start chronel or the console)",
               "задания никто не отправляет (запустите chronel или консоль)");
}

// Starts the scheduler beside this program, detached from this terminal and its pipes.
bool startScheduler() {
    std::error_code error;
    // chronel is looked for in the same folder as the running executable.
    fs::path chronel = fs::read_symlink("/proc/self/exe", error).parent_path() / "chronel";
    pid_t child = ::fork();
    if (child < 0)
        return false;
    // The first child starts a new session, then forks again and exits at once. The grandchild,
    // which is not a session leader, gets standard input, output and error from /dev/null and runs
    // chronel. It exits with 127 if execv returns.
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        char* argv[] = {const_cast<char*>(chronel.c_str()), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // Only the first child is waited for. So true means that child exited with 0 and the chronel
    // file exists. Whether execv succeeded in the grandchild is not seen here.
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(chronel, error);
}

// The scheduler is started only when nobody sends. If starting it fails, the "nobody sends" text
// is printed.
void sayWhoSends(const pelmar::Settings& settings) {
    Sender sender = whoSends(settings);
    if (sender == Sender::Nobody && startScheduler()) {
        std::printf("%s\n", say("the scheduler was started and sends the tasks",
                                "запущен планировщик, он отправит задания")
                                .c_str());
        return;
    }
    std::printf("%s\n", senderText(sender).c_str());
}

// createDB makes sure the list exists before the add. All tasks go into one addRecords call, so an
// import is written as a single change. A damaged list gets its own message, and other failures
// show the store's message.
int addTasks(const pelmar::Settings& settings, const std::vector<std::string>& tasks) {
    records::RecordStore store(settings.installFolder());
    store.createDB(kTasks);
    records::FileResult added = store.addRecords(kTasks, tasks);
    if (!added.ok()) {
        complain(added.outcome == records::FileOutcome::Damaged ? damagedText()
                                                                : printable(added.message));
        return kFailed;
    }
    return kDone;
}

int runAdd(const pelmar::Settings& settings, const std::vector<std::string>& args) {
    records::TaskImportRules rules = rulesOf(settings);
    // Fields not given on the command line keep taskTextDefaults' values. The reply flag starts as
    // "0" unless --voice-first sets it.
    records::TaskText text = records::taskTextDefaults(rules);
    text.voiceFlag = "0";
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Each of these options takes the next argument as its value. --at and --in both set the
        // date and time, so the later one given wins.
        if (arg == "--at" || arg == "--in" || arg == "--speed") {
            if (i + 1 >= args.size())
                return usageError(arg + say(" needs a value", " требует значения"));
            const std::string& value = args[++i];
            if (arg == "--speed") {
                text.speed = value;
            } else if (arg == "--at") {
                // The value splits at its first blank, and the time starts at the next non-blank.
                // So "A   B" gives date "A" and time "B".
                std::size_t blank = value.find(' ');
                if (blank == std::string::npos)
                    return usageError(
                        say("--at needs \"DATE TIME\"", "--at требует \"ДАТА ВРЕМЯ\""));
                text.date = value.substr(0, blank);
                text.time = value.substr(value.find_first_not_of(' ', blank));
            } else {
                char* end = nullptr;
                // The whole value must be decimal digits forming 0 to 527040 minutes (366 days).
                // For example, 90 places the task 5400 seconds after rules.now. The date is
                // written in the settings' date order, and the time is cut to "hh:mm".
                long minutes = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || minutes < 0 || minutes > 366L * 24 * 60)
                    return usageError(
                        say("--in needs a number of minutes", "--in требует число минут"));
                pelmar::LocalDateTime at = pelmar::dateTimeFromSeconds(
                    pelmar::secondsSinceEpoch(rules.now) + minutes * 60);
                text.date = pelmar::formatDate({at.year, at.month, at.day}, rules.dateOrder);
                text.time = pelmar::formatTime({at.hour, at.minute, 0}).substr(0, 5);
            }
        } else if (arg == "--voice-first") {
            text.voiceFlag = "1";
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError(say("queue: unknown option ", "queue: неизвестный параметр ") +
                              printable(arg));
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return usageError(
            say("queue add needs a NUMBER and a FILE", "queue add требует НОМЕР и ФАЙЛ"));
    // The first positional is the number, the second the file.
    text.number = positional[0];
    std::error_code error;
    // The file is stored as an absolute path, resolved against this command's working directory.
    text.document = fs::absolute(positional[1], error).string();
    // The task is checked as an imported line is. A refusal prints its reason and gives the usage
    // exit status, not the failure one.
    std::variant<TaskRecord, SkipReason> task = records::checkedTask(text, rules);
    if (const SkipReason* reason = std::get_if<SkipReason>(&task)) {
        complain(say("the task was not added: ", "задание не добавлено: ") + reasonText(*reason));
        return kUsage;
    }
    if (int added = addTasks(settings, {records::encodeTask(std::get<TaskRecord>(task))});
        added != kDone)
        return added;
    // The printed date and time come from the checked record, so they show the form in which the
    // task was stored.
    const TaskRecord& stored = std::get<TaskRecord>(task);
    std::printf("%s %s %s\n", say("queued for", "поставлено в очередь на").c_str(),
                stored.date.c_str(), stored.time.c_str());
    sayWhoSends(settings);
    return kDone;
}

int runList(const pelmar::Settings& settings) {
    std::optional<std::string> list = loadList(settings);
    if (!list)
        return kFailed;
    // Unlike add and import, listing only reports who sends and never starts the scheduler.
    std::printf("%s\n", senderText(whoSends(settings)).c_str());
    std::printf("%-4s %-10s %-5s %-6s %-5s %-20s %s\n", say("N", "N").c_str(),
                say("DATE", "ДАТА").c_str(), say("TIME", "ВРЕМЯ").c_str(),
                say("SPEED", "СКОР.").c_str(), say("VOICE", "РЕПЛ.").c_str(),
                say("NUMBER", "НОМЕР").c_str(), say("DOCUMENT", "ДОКУМЕНТ").c_str());
    // Rows are numbered from 1 in file order; these are the numbers that remove takes.
    std::size_t row = 0;
    for (std::size_t at = 0; at < list->size(); at += records::kTaskRecordSize) {
        TaskRecord task =
            records::taskToUtf8(*records::decodeTask(list->substr(at, records::kTaskRecordSize)));
        std::printf("%-4zu %-10s %-5s %-6s %-5s %-20s %s\n", ++row, printable(task.date).c_str(),
                    printable(task.time).c_str(), printable(task.speed).c_str(),
                    task.voiceFirst ? "1" : "0", printable(task.number).c_str(),
                    printable(task.documentPath).c_str());
    }
    return kDone;
}

int runRemove(const pelmar::Settings& settings, const std::vector<std::string>& numbers) {
    if (numbers.empty())
        return usageError(
            say("queue remove needs row numbers", "queue remove требует номера строк"));
    std::optional<std::string> list = loadList(settings);
    if (!list)
        return kFailed;
    // Any number that is not decimal or is outside 1 to rows stops the request before anything is
    // removed.
    std::size_t rows = list->size() / records::kTaskRecordSize;
    std::vector<records::RecordFile::RecordRef> refs;
    for (const std::string& text : numbers) {
        char* end = nullptr;
        unsigned long row = std::strtoul(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || row < 1 || row > rows)
            return usageError(say("no task numbered ", "нет задания с номером ") + printable(text));
        // Each reference carries the 0-based index and the exact bytes that were listed. For
        // example, with three rows, "2" gives index 1 and the bytes at offset kTaskRecordSize.
        // This lets removeRecords refuse when the list changed since it was read.
        std::uint32_t number = static_cast<std::uint32_t>(row - 1);
        refs.push_back(
            {number, list->substr(number * records::kTaskRecordSize, records::kTaskRecordSize)});
    }
    records::RecordStore store(settings.installFolder());
    records::FileResult removed = store.removeRecords(kTasks, refs);
    // Every failure from removeRecords is reported as a changed list.
    if (!removed.ok()) {
        complain(say("the list changed meanwhile; nothing was removed (list it again)",
                     "список изменился; ничего не удалено (покажите его снова)"));
        return kFailed;
    }
    return kDone;
}

int runImport(const pelmar::Settings& settings, const std::string& path) {
    std::string error;
    std::optional<std::string> content = pelmar::readWholeFile(path, &error);
    // The reason shown comes from errno, not from the error text that readWholeFile filled in.
    if (!content) {
        complain(printable(path) + ": " + systemReason(errno));
        return kFailed;
    }
    records::TaskImport import = records::readTaskLines(*content, rulesOf(settings));
    // The preview of accepted and skipped lines is printed before anything is added.
    std::printf("%s\n", records::importPreviewText(import, english()).c_str());
    if (!import.records.empty()) {
        if (int added = addTasks(settings, import.records); added != kDone)
            return added;
        sayWhoSends(settings);
    }
    // Any skipped line gives the failure status, even when the other lines were added.
    return import.skipped.empty() ? kDone : kFailed;
}

int runExport(const pelmar::Settings& settings, const std::string& path) {
    std::optional<std::string> list = loadList(settings);
    if (!list)
        return kFailed;
    // The list is rewritten as task lines and replaces the file's content with mode 0644. An empty
    // or missing list still writes the file.
    if (pelmar::Status written =
            pelmar::replaceFileContent(path, records::taskLinesOf(*list), 0644);
        !written) {
        complain(printable(failureText(written)));
        return kFailed;
    }
    return kDone;
}

// The console's scheduled sending over this program: sessions run to their end before the
// next task is looked at.
class QueueHost final : public pelmar::console::AutomaticHost {
  public:
    QueueHost(const pelmar::Settings& settings, fs::path device)
        : settings_(settings), device_(std::move(device)) {}

    // Fixed answers: the modem is never busy, opening the line always succeeds, and answering,
    // serial waits and delivery cycles are never started. Only fax and voice tasks are run.
    bool modemBusy() const override { return false; }
    bool idleSerialWait() const override { return false; }
    void endIdleWait() override {}
    bool openLine() override { return true; }
    void closeLine() override {}
    bool startAnswer() override { return false; }
    bool startSerialWait() override { return false; }
    bool startDeliveryCycle() override { return false; }

    // The transmission runs to its end inside this call. transmitJob sets the exit status and,
    // through the pointer, whether a journal record was written. The number is marked untrusted,
    // and a missing speed limit is passed as 0.
    bool startFaxTask(const pelmar::console::TaskCall& call) override {
        pelmar::engine::TransmitJob job;
        job.document = call.task.documentPath;
        job.number = call.number;
        job.numberSource = pelmar::engine::NumberSource::untrusted;
        job.recipientRateLimit = call.speedLimit.value_or(0);
        job.recipientName = call.task.name;
        announce(call);
        exit_ = transmitJob(settings_, device_, job, false, &journalled_);
        return true;
    }

    // The task's document is played once as a wave file on a voice call. Only a played file counts
    // as done, and only then is the task taken as journalled.
    bool startVoiceTask(const pelmar::console::TaskCall& call) override {
        VoiceCallOptions options;
        options.device = device_.string();
        options.dial = call.number;
        announce(call);
        fs::path file = call.task.documentPath;
        exit_ = runVoiceCall(
            options,
            [&](pelmar::engine::VoiceSession& voice, pelmar::engine::Engine&) {
                return voice.playWave(file, false, 0) == pelmar::engine::kPlayed ? kVoiceDone
                                                                                 : kVoiceNothing;
            },
            true);
        journalled_ = exit_ == kVoiceDone;
        return true;
    }

    // Red texts go to standard error, others to standard output.
    void showStatus(std::string_view text, bool red) override {
        std::fprintf(red ? stderr : stdout, "%s\n", printable(text).c_str());
    }
    void playSound(std::string_view) override {}
    void showWindow() override {}
    void trayMessage(std::string_view) override {}
    void setSendingLamp(bool) override {}
    void lampsOff() override {}
    void answeringEnded() override {}

    // Both are read by runDue after each task; they hold the values of the last session run.
    bool journalled() const { return journalled_; }
    int exitCode() const { return exit_; }

  private:
    void announce(const pelmar::console::TaskCall& call) {
        pelmar::records::TaskRecord task = records::taskToUtf8(call.task);
        std::printf("%s %s %s -> %s\n", task.date.c_str(), task.time.c_str(),
                    printable(task.documentPath).c_str(), printable(call.number).c_str());
        std::fflush(stdout);
    }

    // A reference: the settings must outlive the host, as they do in runDue.
    const pelmar::Settings& settings_;
    fs::path device_;
    bool journalled_ = false;
    int exit_ = kDone;
};

// --due is accepted and changes nothing; the tasks that are due are run either way. --device
// without a value falls through to the unknown-option error.
int runDue(const pelmar::Settings& settings, const std::vector<std::string>& args) {
    std::string device;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--due")
            continue;
        if (args[i] == "--device" && i + 1 < args.size()) {
            device = args[++i];
            continue;
        }
        return usageError(say("queue run: unknown option ", "queue run: неизвестный параметр ") +
                          printable(args[i]));
    }
    // With no list file there is nothing to send, and the modem is not touched.
    if (!fs::exists(listFile(settings)))
        return kDone;
    // No port, no taking: the tasks stay listed until the modem can be used.
    std::optional<fs::path> port = modemDevice(settings, device);
    if (!port)
        return kModemError;
    records::RecordStore store(settings.installFolder());
    QueueHost host(settings, *port);
    // start must come before taskWaiting and runDueTask are used.
    pelmar::console::ScheduledSending sending(settings, store, host, pelmar::processClock());
    sending.start();
    int result = kDone;
    std::optional<std::string> refused;  // the first task when it could not be taken
    // The first task is read before each attempt. When runDueTask refuses, that record is
    // remembered, and if the next pass sees the same first task, the loop stops instead of
    // spinning on it. The first non-success outcome sticks: a refusal gives kFailed, otherwise the
    // first session's nonzero exit code. Later successes never clear it.
    while (sending.taskWaiting()) {
        records::FirstTask first = records::readFirstTask(listFile(settings));
        if (refused && first.record == *refused)
            break;  // the same task again: the list cannot be changed now
        refused.reset();
        if (!sending.runDueTask()) {
            refused = first.record;
            result = result == kDone ? kFailed : result;
            continue;
        }
        // Tells the scheduled sending whether the session's journal record exists, which it uses
        // to settle the running copy.
        sending.sessionEnded(host.journalled());
        if (result == kDone)
            result = host.exitCode();
    }
    return result;
}

}  // namespace

int runQueue(const std::vector<std::string>& args) {
    // This message is printed before the user's language setting is applied.
    if (args.empty())
        return usageError(say("queue needs add, list, remove, import, export or run",
                              "queue требует add, list, remove, import, export или run"));
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    useLanguageOf(settings);
    const std::string& what = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (what == "--help" || what == "-h") {
        std::printf("%s", usageText().c_str());
        return kDone;
    }
    if (what == "add")
        return runAdd(settings, rest);
    // list takes no further arguments, and import and export exactly one. Other shapes end in the
    // unknown-request error.
    if (what == "list" && rest.empty())
        return runList(settings);
    if (what == "remove")
        return runRemove(settings, rest);
    if ((what == "import" || what == "export") && rest.size() == 1)
        return what == "import" ? runImport(settings, rest[0]) : runExport(settings, rest[0]);
    if (what == "run")
        return runDue(settings, rest);
    return usageError(say("queue: unknown request ", "queue: неизвестный запрос ") +
                      printable(what));
}

}  // namespace pmfax
