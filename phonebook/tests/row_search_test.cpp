// The incremental search and the letter bar against a linear reference over folded bytes, on
// real sorted loads of every key.
#include "pelmar/phonebook/row_search.h"

#include <gtest/gtest.h>

#include <random>

#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/records/record_store.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::phonebook {
namespace {

using testing::TempFolder;

// Texts mixing scripts, case, ё/Ё and empty cells (Windows-1251 bytes).
const std::vector<std::string> kWords = {
    "",      "",       "Петров", "петров",  "Пётр",    "ПЁТР",   "Ёлкин",    "ёж",      "Ежов",
    "Жуков", "Иванов", "ivanov", "Ivanov",  "Яковлев", "Smith",  "smith jr", "O'Brien", "123",
    "+7",    "Zebra",  "zz",     "«Quote»", "№5",      "Эдуард", "я",        "Я",
};

// The test words are UTF-8 in the source. The conversion is dereferenced unchecked, so every word
// must exist in Windows-1251.
std::string bytesOf(const std::string& utf8) {
    return *utf8ToCp1251(utf8);
}

// The first row that the definition names, found by walking every row.
std::uint32_t linearSearch(const RowText& textOf, std::uint32_t rows, std::string_view search) {
    // This is the reference rule: the first row whose text, cut to the search's length and folded,
    // is not below the folded search in unsigned byte order. Cutting the text makes a row that
    // starts with the search compare equal.
    std::string folded = foldedBytes(search);
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::string text = foldedBytes(textOf(row).substr(0, folded.size()));
        // Unsigned comparison keeps Windows-1251 letters, which are bytes 0xC0 and above, after
        // ASCII.
        if (std::lexicographical_compare(folded.begin(), folded.end(), text.begin(), text.end(),
                                         [](char a, char b) {
                                             return static_cast<unsigned char>(a) <
                                                    static_cast<unsigned char>(b);
                                         }) ||
            text == folded)
            return row;
    }
    // When no row reaches the search, the result is the last row.
    return rows - 1;
}

// Reference for the letter bar: the first non-empty row whose folded first byte is at or above the
// folded letter. Empty cells are passed over, and the last row is the fallback.
std::uint32_t linearLetter(const RowText& textOf, std::uint32_t rows, unsigned char letter) {
    for (std::uint32_t row = 0; row < rows; ++row) {
        std::string_view text = textOf(row);
        if (!text.empty() && foldCp1251(static_cast<unsigned char>(text[0])) >= foldCp1251(letter))
            return row;
    }
    return rows - 1;
}

TEST(RowSearch, SameRowAsALinearWalkForEveryKey) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "TFD");
    // A fixed seed produces the same 400 rows on every run.
    std::mt19937 random(2201);
    auto pick = [&] { return bytesOf(kWords[random() % kWords.size()]); };
    std::string image = records::headerBytes(400);
    for (int i = 0; i < 400; ++i) {
        std::string record(kEntrySize, '\0');
        // Fields Name through Number are filled. Code fields (CountryCode onward) get a number
        // below 50 followed by up to four bytes of a word. The others get one word, or two joined
        // words one time in three.
        for (int f = Name; f <= Number; ++f)
            records::setField(record, kEntryFields[f].offset, kEntryFields[f].width,
                              f >= CountryCode ? std::to_string(random() % 50) + pick().substr(0, 4)
                                               : pick() + (random() % 3 ? "" : pick()));
        image += record;
    }
    testing::writeFile(folder / "Phref.dat", image);
    records::RecordStore store(folder.path());
    std::vector<std::string> searches;
    // Every prefix of every word is searched, so searches land before, on and between rows. ё/Ё
    // alone, a search past every row and a lone digit are added after.
    for (const std::string& w : kWords) {
        std::string b = bytesOf(w);
        for (std::size_t n = 1; n <= b.size(); ++n)
            searches.push_back(b.substr(0, n));
    }
    searches.push_back(bytesOf("ё"));
    searches.push_back(bytesOf("Ё"));
    searches.push_back(bytesOf("\xd1\x8f\xd1\x8f\xd1\x8f"));  // beyond every row
    searches.push_back("4");
    // Each key from 1 to 6 reopens the store sorted by that key, and the text compared is field
    // key-1.
    for (int key = 1; key <= 6; ++key) {
        std::uint32_t rows = store.openDB(kPhoneBookKind, key);
        ASSERT_EQ(rows, 400u);
        std::vector<std::string> loaded;
        for (std::uint32_t row = 0; row < rows; ++row)
            loaded.push_back(*store.record(kPhoneBookKind, row));
        FieldSpan span = kEntryFields[key - 1];
        RowText textOf = [&](std::uint32_t row) {
            return records::fieldText(loaded[row], span.offset, span.width);
        };
        for (const std::string& s : searches)
            EXPECT_EQ(*searchRow(rows, textOf, s), linearSearch(textOf, rows, s))
                << "key " << key << " search " << cp1251ToUtf8(s);
        // Two literals joined: Cyrillic letters, including Ё, then Latin ones.
        for (unsigned char letter : bytesOf("АБВЕЖЁЯ"
                                            "AIOSZ"))
            EXPECT_EQ(*letterRow(rows, textOf, letter), linearLetter(textOf, rows, letter))
                << "key " << key << " letter " << int(letter);
    }
    // With no rows, both functions return nothing.
    EXPECT_FALSE(searchRow(
        0, [](std::uint32_t) { return std::string_view(); }, "a"));
    EXPECT_FALSE(letterRow(
        0, [](std::uint32_t) { return std::string_view(); }, 'A'));
}

TEST(RowSearch, TypedPrefixFindsTheFirstEntryInEitherCase) {
    std::vector<std::string> rows = {bytesOf(""), bytesOf("Иванов"), bytesOf("Петров"),
                                     bytesOf("петров"), bytesOf("Сидоров")};
    RowText textOf = [&](std::uint32_t row) { return std::string_view(rows[row]); };
    // Both cases land on row 2, Петров, the first of the two that fold alike.
    EXPECT_EQ(*searchRow(5, textOf, bytesOf("пет")), 2u);
    EXPECT_EQ(*searchRow(5, textOf, bytesOf("ПЕТ")), 2u);
    EXPECT_EQ(*searchRow(5, textOf, bytesOf("я")), 4u);     // none reaches it: the last row
    EXPECT_EQ(*letterRow(5, textOf, bytesOf("А")[0]), 1u);  // the empty cell is passed over
}

}  // namespace
}  // namespace pelmar::phonebook
