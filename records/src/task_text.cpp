/*
 * Writes and reads the one-line text form of a task: six fields separated by blanks, quoted when
 * needed, with doubled quotes inside quotes. taskTextLine and parseTaskTextLine undo each other
 * for the fields they share, and a parsed line takes missing trailing fields from given defaults.
 */
#include "pelmar/records/task_text.h"

#include <vector>

namespace pelmar::records {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void appendField(std::string& line, std::string_view field) {
    // Empty fields are quoted too, so '""' keeps later fields in place; 'say "hi"' is written as
    // '"say ""hi"""'.
    bool quoted = field.empty() || field.find_first_of(" \t\"") != std::string_view::npos;
    if (!quoted) {
        line += field;
        return;
    }
    line += '"';
    for (char c : field) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// The fields of a line; nothing when a quote is left open.
std::optional<std::vector<std::string>> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i >= line.size())
            return fields;
        std::string field;
        // An unquoted field runs to the next blank and keeps any quote inside it as a plain
        // character.
        if (line[i] != '"') {
            while (i < line.size() && !isBlank(line[i]))
                field += line[i++];
            fields.push_back(std::move(field));
            continue;
        }
        ++i;
        bool closed = false;
        while (i < line.size()) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                // A closing quote ends the field even when no blank follows, so '"a"b' splits into
                // 'a' and 'b'.
                ++i;
                closed = true;
                break;
            }
            field += line[i++];
        }
        if (!closed)
            return std::nullopt;
        fields.push_back(std::move(field));
    }
}

}  // namespace

std::string taskTextLine(const TaskText& task) {
    std::string line;
    const std::string_view fields[] = {task.document, task.number, task.date,
                                       task.time,     task.speed,  task.voiceFlag};
    for (std::string_view field : fields) {
        if (!line.empty())
            line += ' ';
        appendField(line, field);
    }
    return line + "\r\n";
}

std::optional<TaskText> parseTaskTextLine(std::string_view line, const TaskText& defaults) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::optional<std::vector<std::string>> fields = splitFields(line);
    // Document and number are required; a line with one field, or with an empty quoted first or
    // second field, is refused.
    if (!fields || fields->size() < 2 || (*fields)[0].empty() || (*fields)[1].empty())
        return std::nullopt;
    TaskText task = defaults;
    std::string* targets[] = {&task.document, &task.number, &task.date,
                              &task.time,     &task.speed,  &task.voiceFlag};
    // Fields past the sixth are ignored; absent ones keep the defaults.
    for (std::size_t i = 0; i < fields->size() && i < 6; ++i)
        *targets[i] = std::move((*fields)[i]);
    return task;
}

}  // namespace pelmar::records
