/*
 * Gives access to one process-wide RecordStore through free functions with integer results.
 * Success is 1 and failure 0, and counts are given as 0 on failure. Every call reaches the same
 * store, which is built on first use, so SetDataFolder affects all later calls.
 */
#include "pelmar/records/recola.h"

namespace pelmar::records {

RecordStore& processRecordStore() {
    // A function-local static is built on the first call, and the language makes that
    // initialization safe across threads.
    static RecordStore store;
    return store;
}

void SetDataFolder(const std::filesystem::path& folder) {
    processRecordStore().setDataFolder(folder);
}

std::uint32_t OpenDB(int kind, int key) {
    return processRecordStore().openDB(kind, key);
}

int RetRec(int kind, std::uint32_t row, std::span<std::byte> buffer) {
    // The store's bool result is given as 1 or 0.
    return processRecordStore().retRec(kind, row, buffer) ? 1 : 0;
}

std::uint32_t AddRec(int kind, std::string_view record) {
    FileResult result = processRecordStore().addRec(kind, record);
    if (!result.ok())
        return 0;
    // For the task file the result is the record count after the append, which is at least 1, so 0
    // still means failure. Every other kind gives 1.
    return recordKindOf(kind) == RecordKind::Tasks ? result.count : 1;
}

int ModRec(int kind, int mode, std::uint32_t number, std::string_view record) {
    return processRecordStore().modRec(kind, mode, number, record).ok() ? 1 : 0;
}

int CreateDB(int kind) {
    return processRecordStore().createDB(kind).ok() ? 1 : 0;
}

void CloseDB(int kind) {
    processRecordStore().closeDB(kind);
}

void GetSectionNum(int section) {
    processRecordStore().getSectionNum(section);
}

std::uint32_t GetGR(int kindByte) {
    // Only the low byte of the integer is passed on, as a char.
    return processRecordStore().getGR(static_cast<char>(kindByte & 0xFF));
}

std::uint32_t OpenLogNew() {
    return processRecordStore().openLogNew();
}

std::uint32_t BuildLogIndex(int group, int days, const std::filesystem::path& indexFile) {
    // The group is cut to its low byte in the same way.
    return processRecordStore().buildLogIndex(static_cast<char>(group & 0xFF), days, indexFile);
}

}  // namespace pelmar::records
