/*
 * Installs and reads the two dialling-code lists, one for Russia and one international.
 * parseCodesTable turns a shipped tab-separated table into CodeEntry rows, keeping only rows that
 * fit a code record. installShippedCodes writes those rows as a record file: a header with the
 * count, then one encoded record per row. installedCodes reads both installed lists back into one
 * vector.
 */
#include "pelmar/phonebook/shipped_codes.h"

#include "pelmar/phonebook/entry_text.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_file.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::phonebook {

namespace fs = std::filesystem;

std::vector<CodeEntry> parseCodesTable(std::string_view text) {
    std::vector<CodeEntry> rows;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        std::size_t tab1 = line.find('\t');
        // A line needs at least two tabs: "city<TAB>country code<TAB>city code". Lines with fewer
        // tabs are skipped.
        std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            continue;
        // The third column is the city code and the second is the country code, in CodeEntry's
        // order. Example: "Oslo\t47\t" gives city "Oslo", country code "47" and an empty city
        // code.
        CodeEntry entry{std::string(line.substr(0, tab1)), std::string(line.substr(tab2 + 1)),
                        std::string(line.substr(tab1 + 1, tab2 - tab1 - 1))};
        // Rows are skipped without a city, with both codes empty, with codes that are not digits
        // only, or with fields too wide for the record. Any text after a third tab stays part of
        // the city code, so the digits check rejects such a line.
        if (entry.city.empty() || (entry.cityCode.empty() && entry.countryCode.empty()) ||
            !isDigitsOnly(entry.cityCode) || !isDigitsOnly(entry.countryCode) ||
            !encodeCodeEntry(entry))
            continue;
        rows.push_back(std::move(entry));
    }
    return rows;
}

Status installShippedCodes(const fs::path& installFolder, const fs::path& shippedFolder, int kind,
                           bool replace) {
    std::optional<records::RecordKind> known = records::recordKindOf(kind);
    // Only the two code-list kinds are accepted here, so *known below is used only for them.
    if (kind != kCodesRussiaKind && kind != kCodesInternationalKind)
        return Status::failure("no codes list " + std::to_string(kind));
    fs::path list = records::dataFilePath(installFolder, *known, 0);
    std::error_code error;
    // Without replace, an existing list is left untouched. If fs::exists itself fails, it reports
    // false and the list is written.
    if (!replace && fs::exists(list, error))
        return Status::success();
    std::string message;
    bool missing = false;
    std::optional<std::string> table = readWholeFile(
        shippedFolder / (kind == kCodesRussiaKind ? kRussiaCodesTable : kInternationalCodesTable),
        &message, &missing);
    // A missing shipped table is not an error; nothing is written.
    if (!table)
        return missing ? Status::success() : Status::failure(message);
    std::vector<CodeEntry> rows = parseCodesTable(*table);
    std::string content = records::headerBytes(static_cast<std::uint32_t>(rows.size()));
    for (const CodeEntry& row : rows)
        content += *encodeCodeEntry(row);
    return replaceFileContent(list, content, 0600);
}

std::vector<CodeEntry> installedCodes(const fs::path& installFolder) {
    std::vector<CodeEntry> codes;
    for (int kind : {kCodesInternationalKind, kCodesRussiaKind}) {
        records::RecordKind known = *records::recordKindOf(kind);
        records::RecordFile file(records::dataFilePath(installFolder, known, 0), kCodeEntrySize);
        records::LoadedRecords loaded = file.load();
        // A list that fails to load adds no codes, and the other list is still read.
        for (std::uint32_t i = 0; loaded.result.ok() && i < loaded.result.count; ++i) {
            CodeEntry code = decodeCodeEntry(
                std::string_view(loaded.records).substr(i * kCodeEntrySize, kCodeEntrySize));
            // Russian entries stored without a country code are given 7.
            if (kind == kCodesRussiaKind && code.countryCode.empty())
                code.countryCode = "7";
            codes.push_back(std::move(code));
        }
    }
    return codes;
}

}  // namespace pelmar::phonebook
