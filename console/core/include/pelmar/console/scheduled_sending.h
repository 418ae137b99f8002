// Scheduled sending: once a tick the first task of "Tl.dat" is looked at (its header and
// record 0, read again only when the file has changed); a due task is taken only when the
// modem is free, removed from the list by the bytes that were read, and kept as a running copy
// beside the list until its journal record is written, so no task is lost without a trace,
// not even by a crash.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pelmar/console/automatic_host.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_store.h"
#include "pelmar/records/task_record.h"

namespace pelmar::console {

// The running copy of the task being performed, beside the list.
inline constexpr std::string_view kRunningTaskFile = "Tl.running";

class ScheduledSending {
  public:
    ScheduledSending(const Settings& settings, records::RecordStore& store, AutomaticHost& host,
                     const Clock& clock);

    // At program start: a running copy left behind (a crash during its call) is journalled
    // "Error"; sending is switched on when the list file exists.
    void start();
    void setOn(bool on);
    bool on() const { return on_; }
    // Reads the first task again on the next tick, changed or not.
    void reloadFirstTask() { seen_.reset(); }
    // While the list's dialogs are open no task is removed (their rows are file rows).
    void setListDialogOpen(bool open) { dialogOpen_ = open; }
    // The lamp of automatic sending stays lit while answering is armed.
    void setAnsweringArmed(std::function<bool()> armed) { answeringArmed_ = std::move(armed); }

    // Looks at the list (when it has changed); true when a task is due and waits for the
    // modem. Tasks that can never run (unreadable date) are journalled and removed here.
    bool taskWaiting();
    // Takes the due task and starts its session; the modem must be free. True when a session
    // was started (the caller then waits for sessionEnded()).
    bool runDueTask();
    bool taskRunning() const { return running_.has_value(); }
    // The task's session has ended; `journalled` tells whether the session wrote its record.
    void sessionEnded(bool journalled);

  private:
    struct FileSignature {
        bool exists = false;
        std::filesystem::file_time_type written{};
        std::uintmax_t size = 0;
        friend bool operator==(const FileSignature&, const FileSignature&) = default;
    };

    std::filesystem::path listFile() const;
    std::filesystem::path runningFile() const;
    FileSignature signature() const;
    void readList();
    void switchOff(bool deleteEmptyFile);
    // Removes record 0 if it still holds `bytes`; false when the list changed meanwhile.
    bool removeFirst(const std::string& bytes);
    bool keepRunningCopy(const std::string& bytes);
    void dropRunningCopy();
    void journalFailure(const records::TaskRecord& task);
    void fail(const records::TaskRecord& task, std::string_view status);

    const Settings& settings_;
    records::RecordStore& store_;
    AutomaticHost& host_;
    const Clock& clock_;
    bool on_ = false;
    bool dialogOpen_ = false;
    bool damageSaid_ = false;
    std::optional<FileSignature> seen_;
    std::optional<std::string> first_;  // record 0 as last read
    std::optional<records::TaskRecord> running_;
    std::function<bool()> answeringArmed_;
};

// A task's number as it may be dialled: digits, blanks and the dial modifiers only; nothing
// when it holds anything else or is empty.
std::optional<std::string> dialableNumber(std::string_view number);

// True for a regular file of a kind a task may send: ".pmx", ".tif", ".tiff", ".bmp" or ".wav".
bool sendableDocument(const std::filesystem::path& path);

}  // namespace pelmar::console
