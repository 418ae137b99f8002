/*
 * Imports tasks from text lines and exports stored task records back to lines. readTaskLines
 * decodes the text, parses each line with parseTaskTextLine, validates it in checkedTask and
 * either encodes a task record or notes the line number and reason; importPreviewText and
 * skipReasonText report the result in English or Russian. taskLinesOf goes the other way, decoding
 * each fixed-size record to UTF-8 and writing it with taskTextLine.
 */
#include "pelmar/records/task_text_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <variant>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/task_record.h"
#include "pelmar/records/task_text.h"

namespace pelmar::records {

namespace fs = std::filesystem;

namespace {

// 'Auto' plus the speeds a task may name; exported empty speeds become 'Auto' so they pass this
// list when read back.
constexpr std::array<std::string_view, 7> kSpeeds{"Auto", "14400", "12000", "9600",
                                                  "7200", "4800",  "2400"};

// The extension keeps its dot, e.g. 'Scan.TIF' gives '.tif'.
std::string lowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return std::tolower(c); });
    return extension;
}

// True only for a regular file that can also be opened; folders and missing paths fail.
bool readableRegularFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

// Needs at least one digit, so '+7 495 123' passes while ', ,' and an empty number do not.
bool dialable(std::string_view number) {
    return number.find_first_not_of("0123456789+*#, ") == std::string_view::npos &&
           number.find_first_of("0123456789") != std::string_view::npos;
}

}  // namespace

TaskText taskTextDefaults(const TaskImportRules& rules) {
    TaskText defaults;
    defaults.date = formatDate({rules.now.year, rules.now.month, rules.now.day}, rules.dateOrder);
    // Keeps the first five characters of formatTime's text, the same cut used for stored times
    // below.
    defaults.time = formatTime({rules.now.hour, rules.now.minute, 0}).substr(0, 5);
    return defaults;
}

std::variant<TaskRecord, SkipReason> checkedTask(const TaskText& line,
                                                 const TaskImportRules& rules) {
    const TaskText* text = &line;
    // Checks run in a fixed order and the first failure names the reason, so a line with both a
    // bad number and a bad date reports BadNumber.
    if (text->document.empty() || text->number.empty())
        return SkipReason::Unreadable;

    fs::path document(text->document);
    std::string extension = lowerExtension(document);
    if (!readableRegularFile(document) ||
        (extension != ".pmx" && extension != ".tif" && extension != ".tiff" &&
         extension != ".bmp" && extension != ".wav"))
        return SkipReason::BadDocument;
    // A .wav needs a soundAccepted callback that accepts the file; with no callback every sound is
    // refused.
    if (extension == ".wav" && !(rules.soundAccepted && rules.soundAccepted(document)))
        return SkipReason::BadSound;
    if (!dialable(text->number))
        return SkipReason::BadNumber;
    std::optional<CalendarDate> date = parseStoredDate(text->date);
    if (!date)
        return SkipReason::BadDate;
    std::optional<TimeOfDay> time = parseStoredTime(text->time);
    if (!time)
        return SkipReason::BadTime;
    if (std::ranges::find(kSpeeds, text->speed) == kSpeeds.end())
        return SkipReason::BadSpeed;
    if (text->voiceFlag != "0" && text->voiceFlag != "1")
        return SkipReason::BadVoiceFlag;

    // Date and time are rewritten in the rules' date order and the five-character time form, so
    // stored tasks share one format whatever the line used; name, position and organisation stay
    // empty.
    TaskRecord task;
    task.number = text->number;
    task.speed = text->speed;
    task.date = formatDate(*date, rules.dateOrder);
    task.time = formatTime(*time).substr(0, 5);
    task.documentPath = text->document;
    task.voiceFirst = text->voiceFlag == "1";
    TaskFieldFault fault;
    std::optional<TaskRecord> stored = taskFromUtf8(task, &fault);
    // fault is read only on failure, and taskFromUtf8 fills it on every failure when given a
    // pointer.
    if (!stored)
        return fault.notCp1251 ? SkipReason::NotCp1251 : SkipReason::TooLong;
    return *stored;
}

TaskImport readTaskLines(std::string_view content, const TaskImportRules& rules) {
    // Text that is not valid UTF-8 is taken as Windows-1251 and converted, so files in either
    // encoding are read.
    std::string text = isValidUtf8(content) ? std::string(content) : cp1251ToUtf8(content);
    TaskImport import;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos)
            continue;
        // Defaults are rebuilt for each line from rules.now.
        std::optional<TaskText> text = parseTaskTextLine(line, taskTextDefaults(rules));
        std::variant<TaskRecord, SkipReason> task =
            text ? checkedTask(*text, rules)
                 : std::variant<TaskRecord, SkipReason>(SkipReason::Unreadable);
        if (const SkipReason* reason = std::get_if<SkipReason>(&task))
            import.skipped.push_back({number, *reason});
        else
            import.records.push_back(encodeTask(std::get<TaskRecord>(task)));
    }
    return import;
}

std::string_view skipReasonText(SkipReason reason, bool english) {
    switch (reason) {
        case SkipReason::Unreadable:
            return english ? "no document and number" : "нет документа и номера";
        case SkipReason::BadDocument:
            return english ? "the document is not a readable .pmx, .tif, .bmp or .wav file"
                           : "документ не является доступным файлом .pmx, .tif, .bmp или .wav";
        case SkipReason::BadSound:
            return english ? "the sound file's format cannot be played"
                           : "формат звукового файла не поддерживается";
        case SkipReason::BadNumber:
            return english ? "the number may hold only digits, +, *, #, commas and blanks"
                           : "номер может содержать только цифры, +, *, #, запятые и пробелы";
        case SkipReason::BadDate:
            return english ? "no such date" : "неверная дата";
        case SkipReason::BadTime:
            return english ? "no such time" : "неверное время";
        case SkipReason::BadSpeed:
            return english ? "unknown speed" : "неизвестная скорость";
        case SkipReason::BadVoiceFlag:
            return english ? "the voice flag must be 0 or 1"
                           : "признак реплики должен быть 0 или 1";
        case SkipReason::TooLong:
            return english ? "a field is too long" : "слишком длинное поле";
        case SkipReason::NotCp1251:
            return english ? "a character that cannot be stored"
                           : "символ, который нельзя сохранить";
    }
    // Reached only for a value outside the listed reasons.
    return {};
}

std::string importPreviewText(const TaskImport& import, bool english) {
    std::string text =
        english ? "Tasks to add: " + std::to_string(import.records.size()) +
                      ". Lines skipped: " + std::to_string(import.skipped.size()) + "."
                : "Будет добавлено заданий: " + std::to_string(import.records.size()) +
                      ". Пропущено строк: " + std::to_string(import.skipped.size()) + ".";
    // Each skipped line adds a newline and its reason; the text has no trailing newline.
    for (const SkippedLine& skipped : import.skipped) {
        text += english ? "\nLine " : "\nСтрока ";
        text += std::to_string(skipped.line) + ": ";
        text += skipReasonText(skipped.reason, english);
    }
    return text;
}

std::string taskLinesOf(std::string_view records) {
    std::string lines;
    // Only whole records are read; a trailing piece shorter than a record is ignored, which also
    // keeps decodeTask from failing.
    for (std::size_t at = 0; at + kTaskRecordSize <= records.size(); at += kTaskRecordSize) {
        std::optional<TaskRecord> task = decodeTask(records.substr(at, kTaskRecordSize));
        TaskRecord utf8 = taskToUtf8(*task);
        // Name, position and organisation have no place in the line and are dropped.
        TaskText text{utf8.documentPath,
                      utf8.number,
                      utf8.date,
                      utf8.time,
                      utf8.speed.empty() ? "Auto" : utf8.speed,
                      utf8.voiceFirst ? "1" : "0"};
        lines += taskTextLine(text);
    }
    return lines;
}

}  // namespace pelmar::records
