/*
 * Adds one journal row's document to the scheduled task list as a new send task. Checks run in a
 * fixed order (document, number, moment, stored path), and the first one that fails becomes the
 * refusal. Only after all of them pass is a task encoded and appended to the store.
 */
#include "pelmar/journal/task_forward.h"

#include "pelmar/journal/record_files.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/task_record.h"

namespace pelmar::journal {
namespace {

// The widest dial number the task record holds, counted after separators are stripped.
constexpr std::size_t kNumberField = 30;
// The widest document path the task record holds, in CP1251 bytes.
constexpr std::size_t kPathField = 255;

ForwardOutcome refused(ForwardRefusal why, std::string detail = {}) {
    return ForwardOutcome{why, std::move(detail)};
}

}  // namespace

ForwardOutcome forwardAsTask(records::RecordStore& store, const JournalRows& rows,
                             std::uint32_t row, const std::string& number,
                             const ExportMoment& moment) {
    if (row >= rows.count())
        return refused(ForwardRefusal::NoDocument);
    const std::string path = rows.path(row);
    if (path.empty() || !isOpenableFile(path))
        return refused(ForwardRefusal::NoDocument);
    const std::optional<std::string> dial = dialNumberOf(number);
    if (!dial || dial->size() > kNumberField)
        return refused(ForwardRefusal::BadNumber);
    // The time is stored as "hh:mm": seconds are not part of a task's moment.
    if (!parseStoredDate(moment.date) || moment.time.size() != 5 ||
        !parseStoredTime(moment.time))
        return refused(ForwardRefusal::BadMoment);
    // The limit is counted in CP1251 bytes, and a path holding characters CP1251 cannot encode is
    // refused the same way.
    const std::optional<std::string> stored = utf8ToCp1251(path);
    if (!stored || stored->size() > kPathField)
        return refused(ForwardRefusal::PathTooLong);

    records::TaskRecord task;
    task.number = *dial;
    task.speed = "Auto";
    task.date = moment.date;
    task.time = moment.time;
    task.documentPath = *stored;
    const int kind = static_cast<int>(records::RecordKind::Tasks);
    records::FileResult added = store.addRec(kind, records::encodeTask(task));
    // Only Missing leads to creating the list, and a failed createDB is refused with its own
    // message.
    if (added.outcome == records::FileOutcome::Missing) {
        // The first task of an installation: the list is made, empty, then added to.
        if (records::FileResult made = store.createDB(kind); !made.ok())
            return refused(ForwardRefusal::NotStored, made.message);
        added = store.addRec(kind, records::encodeTask(task));
    }
    // When the add was retried, a failure reports the retry's message.
    if (added.outcome != records::FileOutcome::Done)
        return refused(ForwardRefusal::NotStored, added.message);
    return {};
}

}  // namespace pelmar::journal
