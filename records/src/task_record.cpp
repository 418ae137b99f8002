/*
 * Converts task records between a fixed-width byte layout and TaskRecord, with text fields end to
 * end and a voice flag byte after them. A table of member pointers drives both the length checks
 * and the conversion between UTF-8 and Windows-1251, so every text field is treated alike. It also
 * classifies a task by its document's extension, maps speed text to a modulation code, and reads
 * only the first record of a task list file.
 */
#include "pelmar/records/task_record.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::records {

namespace {

struct Field {
    std::size_t offset;
    std::size_t width;
};

// Each offset is the previous offset plus its width, so the name fills bytes 0 to 79 and the
// document ends at byte 571, just before the voice flag.
constexpr Field kName{0, 80};
constexpr Field kPosition{80, 80};
constexpr Field kOrganisation{160, 80};
constexpr Field kNumber{240, 30};
constexpr Field kSpeed{270, 7};
constexpr Field kDate{277, 20};
constexpr Field kTime{297, 20};
constexpr Field kDocument{317, 255};
constexpr std::size_t kVoiceFlagOffset = 572;

// The only speeds a task may name; any other text leaves the speed to the session.
constexpr std::array<int, 6> kListedSpeeds{14400, 12000, 9600, 7200, 4800, 2400};

std::string text(std::string_view record, Field field) {
    return std::string(fieldText(record, field.offset, field.width));
}

void put(std::string& record, Field field, std::string_view value) {
    setField(record, field.offset, field.width, value);
}

}  // namespace

std::string encodeTask(const TaskRecord& task) {
    // Starts all zero, so bytes that no field covers stay zero in the output.
    std::string record(kTaskRecordSize, '\0');
    put(record, kName, task.name);
    put(record, kPosition, task.position);
    put(record, kOrganisation, task.organisation);
    put(record, kNumber, task.number);
    put(record, kSpeed, task.speed);
    put(record, kDate, task.date);
    put(record, kTime, task.time);
    put(record, kDocument, task.documentPath);
    record[kVoiceFlagOffset] = task.voiceFirst ? '1' : '0';
    return record;
}

std::optional<TaskRecord> decodeTask(std::string_view record) {
    // Shorter input is refused before any field is read; extra bytes past the record size are
    // ignored.
    if (record.size() < kTaskRecordSize)
        return std::nullopt;
    TaskRecord task;
    task.name = text(record, kName);
    task.position = text(record, kPosition);
    task.organisation = text(record, kOrganisation);
    task.number = text(record, kNumber);
    task.speed = text(record, kSpeed);
    task.date = text(record, kDate);
    task.time = text(record, kTime);
    task.documentPath = text(record, kDocument);
    // Any byte other than '1', zero included, reads as false.
    task.voiceFirst = record[kVoiceFlagOffset] == '1';
    return task;
}

namespace {

struct TextField {
    TaskField field;
    std::string TaskRecord::*member;
    std::size_t width;
};

// Lists every text field with its member and width, so length checks and conversion cover the same
// fields in one order; a field added to the layout needs an entry here too.
constexpr TextField kTextFields[] = {
    {TaskField::Name, &TaskRecord::name, kName.width},
    {TaskField::Position, &TaskRecord::position, kPosition.width},
    {TaskField::Organisation, &TaskRecord::organisation, kOrganisation.width},
    {TaskField::Number, &TaskRecord::number, kNumber.width},
    {TaskField::Speed, &TaskRecord::speed, kSpeed.width},
    {TaskField::Date, &TaskRecord::date, kDate.width},
    {TaskField::Time, &TaskRecord::time, kTime.width},
    {TaskField::Document, &TaskRecord::documentPath, kDocument.width},
};

}  // namespace

std::optional<TaskFieldFault> taskFieldFault(const TaskRecord& task) {
    for (const TextField& f : kTextFields)
        if ((task.*f.member).size() > f.width)
            return TaskFieldFault{f.field, false};
    return std::nullopt;
}

std::optional<TaskRecord> taskFromUtf8(const TaskRecord& utf8, TaskFieldFault* fault) {
    TaskRecord converted = utf8;
    for (const TextField& f : kTextFields) {
        std::optional<std::string> bytes = utf8ToCp1251(utf8.*f.member);
        if (!bytes) {
            // Conversion stops at the first field holding a character that Windows-1251 lacks;
            // fault is filled only when a pointer is given.
            if (fault)
                *fault = TaskFieldFault{f.field, true};
            return std::nullopt;
        }
        converted.*f.member = std::move(*bytes);
    }
    // Lengths are checked after conversion because widths count Windows-1251 bytes: 80 Cyrillic
    // letters take 160 bytes in UTF-8 but 80 after conversion, so they fit the name.
    if (std::optional<TaskFieldFault> tooLong = taskFieldFault(converted)) {
        if (fault)
            *fault = *tooLong;
        return std::nullopt;
    }
    return converted;
}

TaskRecord taskToUtf8(const TaskRecord& task) {
    TaskRecord converted = task;
    for (const TextField& f : kTextFields)
        converted.*f.member = cp1251ToUtf8(task.*f.member);
    return converted;
}

TaskKind taskKindOf(std::string_view documentPath) {
    std::size_t dot = documentPath.rfind('.');
    std::size_t slash = documentPath.find_last_of("/\\");
    // The dot must come after the last slash or backslash, so '/in.box/page' has no extension and
    // is a fax.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return TaskKind::Fax;
    std::string extension(documentPath.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return std::tolower(c); });
    // Case does not matter, so 'a.WAV' is a voice message; every other extension means a fax.
    return extension == "wav" ? TaskKind::VoiceMessage : TaskKind::Fax;
}

std::optional<int> taskSpeedLimit(std::string_view speed) {
    for (int listed : kListedSpeeds)
        if (speed == std::to_string(listed))
            return modulationCodeOf(listed);
    return std::nullopt;
}

FirstTask readFirstTask(const std::filesystem::path& listFile) {
    FirstTask first;
    std::error_code error;
    if (!std::filesystem::exists(listFile, error)) {
        // An existence check that itself fails is Unreadable; a plain absence is Missing.
        first.state = error ? FirstTask::State::Unreadable : FirstTask::State::Missing;
        return first;
    }
    std::uint64_t size = std::filesystem::file_size(listFile, error);
    std::ifstream in(listFile, std::ios::binary);
    char header[kHeaderSize];
    if (error || !in) {
        first.state = FirstTask::State::Unreadable;
        return first;
    }
    if (!in.read(header, kHeaderSize) || std::string_view(header, 4) != kMagic) {
        first.state = FirstTask::State::Damaged;
        return first;
    }
    first.count = readLittleEndian32(header + 4);
    // A stored count that disagrees with what the file size allows marks the file Damaged.
    if (first.count != effectiveCount(first.count, size, kTaskRecordSize)) {
        first.state = FirstTask::State::Damaged;  // cut records
        return first;
    }
    if (first.count == 0) {
        first.state = FirstTask::State::Empty;
        return first;
    }
    first.record.resize(kTaskRecordSize);
    if (!in.read(first.record.data(), kTaskRecordSize)) {
        first.state = FirstTask::State::Unreadable;
        first.record.clear();
        return first;
    }
    first.state = FirstTask::State::Present;
    return first;
}

}  // namespace pelmar::records
