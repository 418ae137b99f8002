// The scheduled task record of "Tl.dat" (574 bytes of NUL-padded Windows-1251 text fields),
// and the first record of that list read on its own, as the once-a-second check needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::records {

inline constexpr std::size_t kTaskRecordSize = 574;

// The fields of one task, as text of the file's code page.
struct TaskRecord {
    std::string name;  // recipient's name, position and organisation (phone book)
    std::string position;
    std::string organisation;
    std::string number;        // number to dial, 30 bytes
    std::string speed;         // "Auto", "14400", ... "2400"
    std::string date;          // in the date form of its writer
    std::string time;          // "hh:mm"
    std::string documentPath;  // 255 bytes
    bool voiceFirst = false;   // "1": the voice greeting before the fax

    friend bool operator==(const TaskRecord&, const TaskRecord&) = default;
};

// The 574 bytes of a task; text longer than its field is cut.
std::string encodeTask(const TaskRecord& task);
// The fields of a record; nothing when it is not a whole record.
std::optional<TaskRecord> decodeTask(std::string_view record);

// Why a task's fields cannot be stored: which field, and whether it is too long for its place
// in the record or holds a character Windows-1251 cannot write.
enum class TaskField { Name, Position, Organisation, Number, Speed, Date, Time, Document };
struct TaskFieldFault {
    TaskField field = TaskField::Name;
    bool notCp1251 = false;  // else too long
};

// The first field of a task (text of the file's code page) that is longer than its place.
std::optional<TaskFieldFault> taskFieldFault(const TaskRecord& task);
// The task whose fields are UTF-8 text, converted to the file's code page; nothing (and the
// fault, when asked for) when a field cannot be written whole.
std::optional<TaskRecord> taskFromUtf8(const TaskRecord& utf8, TaskFieldFault* fault = nullptr);
// The task with its fields as UTF-8 text, for windows and text files.
TaskRecord taskToUtf8(const TaskRecord& task);

enum class TaskKind { Fax, VoiceMessage };
// By the document's extension in lower case: "wav" is a voice message, anything else a fax.
TaskKind taskKindOf(std::string_view documentPath);

// The Class 1 modulation code that limits a task's speed: only the listed speeds limit it
// ("14400" 145, "12000" 121, "9600" 96, "7200" 72, "4800" 48, "2400" 24); anything else
// ("Auto", empty, "300", text) leaves the speed free.
std::optional<int> taskSpeedLimit(std::string_view speed);

// The state of a task list as its first record shows it.
struct FirstTask {
    enum class State { Missing, Empty, Present, Damaged, Unreadable };
    State state = State::Missing;
    std::uint32_t count = 0;  // records the header names
    std::string record;       // record 0 when Present
};

// Reads only the header and record 0. A header that names more records than the file holds
// whole, or a missing "RCDB", is Damaged: such a file is reported, never taken as empty.
FirstTask readFirstTask(const std::filesystem::path& listFile);

}  // namespace pelmar::records
