// The order of a sorted load: a selection sort with swaps over the records, whose order of
// equal keys the index files and the rows the programs show depend on, computed in
// O(n log n) comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelmar::records {

// Compares two records byte by byte from the key offset, with the store's case fold
// (A-Z and the Windows-1251 capitals), until both bytes are NUL or the record ends.
// Negative, zero or positive.
int compareFromKey(std::string_view a, std::string_view b, std::size_t keyOffset);

// The sorted view of `count` records of `recordSize` bytes: entry k is the file record number
// shown on row k. Equal the order of this selection sort, step for step:
//   for i in 0..count-2: m = the first position >= i holding a smallest record;
//                        swap positions i and m (also when m == i).
std::vector<std::uint32_t> sortedOrder(std::string_view records, std::size_t recordSize,
                                       std::size_t keyOffset);

}  // namespace pelmar::records
