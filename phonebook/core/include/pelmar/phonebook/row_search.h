// Finding a row of a sorted list as the user types: the incremental search and the letter
// bar. Both compare Windows-1251 bytes folded as the sort folds them, so the row found is
// the one the sorted order puts there, and both are binary searches over the sorted rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::phonebook {

// The Windows-1251 text of the sort column on a row.
using RowText = std::function<std::string_view(std::uint32_t row)>;

// The first row whose text, cut to the search text's length and folded, is not less than
// the folded search text; the last row when none is. Nothing for an empty list.
std::optional<std::uint32_t> searchRow(std::uint32_t rows, const RowText& textOf,
                                       std::string_view search1251);

// The first row with a non-empty text whose first byte, folded, is not less than the folded
// letter; the last row when none is. Nothing for an empty list.
std::optional<std::uint32_t> letterRow(std::uint32_t rows, const RowText& textOf,
                                       unsigned char letter1251);

// Folds Windows-1251 bytes as the sort does.
std::string foldedBytes(std::string_view bytes);

}  // namespace pelmar::phonebook
