/*
 * Finds rows in a list sorted by folded Windows-1251 text. searchRow finds the first row whose
 * text starts at or after a typed prefix, and letterRow finds the first row whose first letter is
 * at or after a given letter. Both fold the bytes with foldCp1251 and binary-search the row
 * numbers with firstHolding, asking the caller's RowText for each probed row. When no row
 * qualifies they fall back to the last row; they return nothing only for an empty list.
 */
#include "pelmar/phonebook/row_search.h"

#include "pelmar/platform/codepage.h"

namespace pelmar::phonebook {

namespace {

// Whether the folded prefix of `text` compares not less than the folded search text.
bool reaches(std::string_view text, std::string_view foldedSearch) {
    std::size_t n = foldedSearch.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Past the end of the text a zero byte stands in, so a text shorter than the search sorts
        // before it whenever the search continues with a nonzero folded byte.
        unsigned char a = i < text.size() ? foldCp1251(static_cast<unsigned char>(text[i])) : 0;
        unsigned char b = static_cast<unsigned char>(foldedSearch[i]);
        if (a != b)
            return a > b;
        if (a == 0)
            return true;
    }
    return true;
}

// The first row the predicate holds for, the sorted order making it false then true.
std::uint32_t firstHolding(std::uint32_t rows, const std::function<bool(std::uint32_t)>& holds) {
    std::uint32_t low = 0, high = rows;
    while (low < high) {
        std::uint32_t mid = low + (high - low) / 2;
        if (holds(mid))
            high = mid;
        else
            low = mid + 1;
    }
    // When no row holds, this returns the last row instead of rows. Callers rule out rows == 0,
    // where rows - 1 would wrap. Example: with rows 5 and holds true from row 3 on, the search
    // probes 2, 4 and 3 and returns 3.
    return low < rows ? low : rows - 1;
}

}  // namespace

std::string foldedBytes(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        c = static_cast<char>(foldCp1251(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::uint32_t> searchRow(std::uint32_t rows, const RowText& textOf,
                                       std::string_view search1251) {
    if (rows == 0)
        return std::nullopt;
    std::string folded = foldedBytes(search1251);
    // An empty search reaches every row, so it lands on row 0.
    return firstHolding(rows, [&](std::uint32_t row) { return reaches(textOf(row), folded); });
}

std::optional<std::uint32_t> letterRow(std::uint32_t rows, const RowText& textOf,
                                       unsigned char letter1251) {
    if (rows == 0)
        return std::nullopt;
    unsigned char letter = foldCp1251(letter1251);
    return firstHolding(rows, [&](std::uint32_t row) {
        std::string_view text = textOf(row);
        // An empty text never holds, so empty rows count as coming before every letter.
        return !text.empty() && foldCp1251(static_cast<unsigned char>(text[0])) >= letter;
    });
}

}  // namespace pelmar::phonebook
