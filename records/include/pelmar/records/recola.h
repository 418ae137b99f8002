// The record store's operations as flat functions over the one store of this process, with
// their long-standing names and results (counts, 1 for success and 0 for failure). A program
// names its data folder with SetDataFolder when it starts; until then every operation refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "pelmar/records/record_store.h"

namespace pelmar::records {

RecordStore& processRecordStore();

void SetDataFolder(const std::filesystem::path& folder);

std::uint32_t OpenDB(int kind, int key);
// 1 when the record of that row was copied, 0 for a row beyond the loaded set or a short
// buffer.
int RetRec(int kind, std::uint32_t row, std::span<std::byte> buffer);
// For tasks the new count; otherwise 1 when written, 0 when not.
std::uint32_t AddRec(int kind, std::string_view record);
int ModRec(int kind, int mode, std::uint32_t number, std::string_view record);
int CreateDB(int kind);
void CloseDB(int kind);
void GetSectionNum(int section);
std::uint32_t GetGR(int kindByte);
std::uint32_t OpenLogNew();
std::uint32_t BuildLogIndex(int group, int days, const std::filesystem::path& indexFile);

}  // namespace pelmar::records
