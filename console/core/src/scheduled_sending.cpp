/*
 * Runs the scheduled task list. While sending is on, each check reads the list's first task; when
 * that task falls due, it is removed from the list and started as a fax or voice call through the
 * host. A copy of the task is written to the running file before the removal and dropped when the
 * session ends. After a crash, start() therefore finds a task that was taken but not journalled
 * and records it as failed. The list file is read again only when its existence, write time or
 * size changes, and the first task is cached meanwhile.
 */
#include "pelmar/console/scheduled_sending.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "pelmar/console/automatic_texts.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/task_due.h"

namespace pelmar::console {

namespace fs = std::filesystem;
namespace journal = records::journal;
using records::FirstTask;

namespace {

constexpr int kTaskKind = static_cast<int>(records::RecordKind::Tasks);

std::optional<std::string> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Trims blanks at both ends, then requires only characters from kAllowed and at least one digit. "
// 8 (495) 123-45-67 " gives "8 (495) 123-45-67", while a blank number or "P,,#" gives nullopt.
std::optional<std::string> dialableNumber(std::string_view number) {
    constexpr std::string_view kAllowed = "0123456789 +-()*#,PTWABCDptwabcd";
    std::size_t first = number.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    number = number.substr(first, number.find_last_not_of(' ') - first + 1);
    if (number.find_first_not_of(kAllowed) != std::string_view::npos ||
        number.find_first_of("0123456789") == std::string_view::npos)
        return std::nullopt;
    return std::string(number);
}

// Checks only that the path is a regular file and its lowercase extension. The content is not
// read.
bool sendableDocument(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::string extension = path.extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return std::tolower(c); });
    return extension == ".pmx" || extension == ".tif" || extension == ".tiff" ||
           extension == ".bmp" || extension == ".wav";
}

ScheduledSending::ScheduledSending(const Settings& settings, records::RecordStore& store,
                                   AutomaticHost& host, const Clock& clock)
    : settings_(settings), store_(store), host_(host), clock_(clock) {}

fs::path ScheduledSending::listFile() const {
    return settings_.installFolder() / names::kTaskListFile;
}

fs::path ScheduledSending::runningFile() const {
    return settings_.installFolder() / kRunningTaskFile;
}

void ScheduledSending::start() {
    // A running copy present at start means the last session ended without dropping it.
    if (std::optional<std::string> copy = readBytes(runningFile())) {
        // The task was taken and its call never reached the journal. Unless the list still
        // holds it (the crash came before its removal), it is journalled as failed.
        bool stillListed = false;
        if (std::optional<records::RecordFile> file = store_.fileOf(kTaskKind)) {
            records::LoadedRecords loaded = file->load();
            // Compares the copy at every record boundary, and a match anywhere keeps stillListed
            // true. A failed load, or no task file at all, counts as not listed.
            for (std::size_t at = 0;
                 loaded.result.ok() && at + copy->size() <= loaded.records.size();
                 at += records::kTaskRecordSize)
                stillListed = stillListed || loaded.records.compare(at, copy->size(), *copy) == 0;
        }
        std::optional<records::TaskRecord> task = records::decodeTask(*copy);
        if (!stillListed && task)
            journalFailure(*task);
        // Dropped in every case, including a copy that does not decode.
        dropRunningCopy();
    }
    std::error_code error;
    // A task list file that exists turns sending on.
    if (fs::exists(listFile(), error))
        setOn(true);
}

// Clearing the signature makes the next readList read the file again, and clearing damageSaid_
// lets the damage message show once more.
void ScheduledSending::setOn(bool on) {
    on_ = on;
    damageSaid_ = false;
    seen_.reset();
    first_.reset();
    host_.setSendingLamp(on);
}

ScheduledSending::FileSignature ScheduledSending::signature() const {
    FileSignature s;
    std::error_code error;
    // Errors are ignored: an exists check that fails reads as a missing file.
    s.exists = fs::exists(listFile(), error);
    if (s.exists) {
        s.written = fs::last_write_time(listFile(), error);
        s.size = fs::file_size(listFile(), error);
    }
    return s;
}

void ScheduledSending::switchOff(bool deleteEmptyFile) {
    if (deleteEmptyFile) {
        std::error_code error;
        fs::remove(listFile(), error);
    }
    on_ = false;
    first_.reset();
    seen_.reset();
    // The lamp stays lit while answering is armed; an empty answeringArmed_ callback counts as not
    // armed.
    host_.setSendingLamp(answeringArmed_ && answeringArmed_());
}

void ScheduledSending::readList() {
    FileSignature now = signature();
    // An unchanged signature keeps the cached first task as it is.
    if (seen_ && *seen_ == now)
        return;
    seen_ = now;
    first_.reset();
    FirstTask first = records::readFirstTask(listFile());
    switch (first.state) {
        case FirstTask::State::Present:
            first_ = std::move(first.record);
            break;
        case FirstTask::State::Missing:
            switchOff(false);
            break;
        // Only an empty list file is deleted; a missing one just switches sending off.
        case FirstTask::State::Empty:
            switchOff(true);
            break;
        case FirstTask::State::Damaged:
        case FirstTask::State::Unreadable:
            // Never deleted: the user's tasks may still be read out of it.
            if (!damageSaid_)
                host_.showStatus(automaticText(AutomaticText::taskListDamaged, settings_.english()),
                                 true);
            damageSaid_ = true;
            switchOff(false);
            break;
    }
}

// True only when sending is on, no task is running, no dialog is open, and the first task's time
// has come. readList runs before the dialog test, so changes to the file still take effect while a
// dialog is open.
bool ScheduledSending::taskWaiting() {
    if (!on_ || running_)
        return false;
    readList();
    if (!first_ || dialogOpen_)
        return false;
    switch (records::taskTiming(*first_, clock_.localNow())) {
        case records::TaskTiming::NotYet:
            return false;
        case records::TaskTiming::Due:
            return true;
        case records::TaskTiming::Unreadable:
            break;
    }
    // A date that cannot be read never falls due: out of the list, so it blocks nothing.
    std::string bytes = *first_;
    if (std::optional<records::TaskRecord> task = records::decodeTask(bytes);
        task && removeFirst(bytes))
        journalFailure(*task);
    return false;
}

bool ScheduledSending::removeFirst(const std::string& bytes) {
    records::FileResult removed = store_.modRec(kTaskKind, records::kModeDelete, 0, bytes, bytes);
    seen_.reset();  // read again whatever happened
    first_.reset();
    return removed.ok();
}

// Writes to the running file's name plus ".new", then renames it over the running file. That file
// therefore holds either the previous copy or the whole new one, never a partial write.
bool ScheduledSending::keepRunningCopy(const std::string& bytes) {
    fs::path temporary = runningFile();
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(temporary, runningFile(), error);
    return !error;
}

void ScheduledSending::dropRunningCopy() {
    std::error_code error;
    fs::remove(runningFile(), error);
}

void ScheduledSending::journalFailure(const records::TaskRecord& task) {
    journal::JournalStyle style{
        settings_.english() ? journal::Language::English : journal::Language::Russian,
        settings_.dateOrder()};
    store_.createDB(static_cast<int>(records::RecordKind::Journal));
    // Journals the task with no pages, no resolution and no remote identity.
    journal::JournalEvent event =
        journal::faxSentEvent(task.documentPath, clock_.localNow(), 0, journal::Resolution::None,
                              journal::Outcome::Failed, "", task.number, task.name);
    // If the event is refused, it is appended once more with the document path cleared; the second
    // result is not checked.
    if (!journal::appendJournalEvent(store_, event, style)) {
        // A path the journal cannot hold must not cost the record itself.
        event.documentPath.clear();
        journal::appendJournalEvent(store_, event, style);
    }
}

// Journals the failure and drops the running copy before telling the user, so a crash after this
// point does not journal the task twice.
void ScheduledSending::fail(const records::TaskRecord& task, std::string_view status) {
    journalFailure(task);
    dropRunningCopy();
    running_.reset();
    host_.showStatus(status, true);
    host_.playSound("Error.wav");
}

// Steps run in this order: write the running copy, remove the task from the list, check the number
// and document, then start the call. A task with a bad number or document has already left the
// list and is journalled as failed, so it does not hold up the tasks behind it. It returns true
// only when the host started a session, which sessionEnded must later close.
bool ScheduledSending::runDueTask() {
    if (!taskWaiting())
        return false;
    std::string bytes = *first_;
    std::optional<records::TaskRecord> task = records::decodeTask(bytes);
    if (!task || !keepRunningCopy(bytes))
        return false;
    // If the removal fails, the task stays listed and its copy is dropped.
    if (!removeFirst(bytes)) {
        dropRunningCopy();  // the list was edited: look again next tick
        return false;
    }
    bool english = settings_.english();
    std::optional<std::string> number = dialableNumber(task->number);
    if (!number) {
        fail(*task, automaticText(AutomaticText::badNumber, english));
        return false;
    }
    if (!sendableDocument(task->documentPath)) {
        fail(*task, automaticText(AutomaticText::unknownFileFormat, english));
        return false;
    }
    host_.showWindow();
    host_.trayMessage(automaticText(AutomaticText::scheduledTaskDue, english));
    host_.playSound("Drumroll.wav");
    TaskCall call{*task, *number, records::taskSpeedLimit(task->speed)};
    // running_ is set before the start call, and fail() clears it again if the host refuses the
    // call.
    running_ = *task;
    bool started = records::taskKindOf(task->documentPath) == records::TaskKind::VoiceMessage
                       ? host_.startVoiceTask(call)
                       : host_.startFaxTask(call);
    if (!started) {
        fail(*task, automaticText(
                        records::taskKindOf(task->documentPath) == records::TaskKind::VoiceMessage
                            ? AutomaticText::modeNotSupported
                            : AutomaticText::initializationError,
                        english));
        return false;
    }
    return true;
}

// journalled true means the session wrote its own record, so only the copy is dropped. Nothing
// happens while no task is running.
void ScheduledSending::sessionEnded(bool journalled) {
    if (!running_)
        return;
    if (!journalled) {
        // Initialisation failed, or the session ended before it had a record to write.
        fail(*running_, automaticText(AutomaticText::initializationError, settings_.english()));
        return;
    }
    dropRunningCopy();
    running_.reset();
}

}  // namespace pelmar::console
