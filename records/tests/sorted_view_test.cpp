#include "pelmar/records/sorted_view.h"

#include <gtest/gtest.h>

#include <random>

#include "literal_selection_sort.h"
#include "record_fixtures.h"

namespace pelmar::records {
namespace {

using fixtures::recordWith;

std::string joined(const std::vector<std::string>& records) {
    std::string all;
    for (const auto& r : records)
        all += r;
    return all;
}

TEST(SortedView, KeepsTheFirstOfEqualKeysFoundThenSwaps) {
    std::string all = joined(
        {recordWith(301, {{0, "B"}}), recordWith(301, {{0, "a"}}), recordWith(301, {{0, "A"}})});
    EXPECT_EQ(sortedOrder(all, 301, 0), (std::vector<std::uint32_t>{1, 2, 0}));
}

TEST(SortedView, FoldsLatinAndCyrillicCapitalsOnly) {
    struct Case {
        std::string_view a, b;
        int sign;
    };
    const Case cases[] = {
        {"\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0", 1},  // ёлка vs ЁЛКА: Ё is not folded
        {"\xA8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0", 0},  // Ёлка vs ЁЛКА
        {"Smith", "SMITH", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},  // a shorter text is smaller
        {"\xFF", "a", 1},   // unsigned bytes
    };
    for (const Case& c : cases) {
        int got = compareFromKey(recordWith(104, {{0, c.a}}), recordWith(104, {{0, c.b}}), 0);
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(SortedView, ComparisonOfFullLastFieldsStopsAtTheRecordEnd) {
    // Codes key 3 runs from offset 92 to the record end; the records are full to the end.
    std::string full(12, 'Z');
    std::string a = recordWith(104, {{92, full}});
    std::string b = recordWith(104, {{92, full}});
    std::string all = a + b;  // two records back to back in one buffer
    EXPECT_EQ(compareFromKey(std::string_view(all).substr(0, 104),
                             std::string_view(all).substr(104, 104), 92),
              0);
    std::string only = a;  // exactly one record in a buffer of its own size
    EXPECT_EQ(compareFromKey(only, b, 92), 0);
}

TEST(SortedView, FullWidthFieldsRunOnIntoTheNextField) {
    std::string name(80, 'x');
    std::string a = recordWith(301, {{0, name}, {80, "b"}});
    std::string b = recordWith(301, {{0, name}, {80, "a"}});
    EXPECT_GT(compareFromKey(a, b, 0), 0);
}

// Records drawn from few distinct keys, with case variants and full-width fields, so that
// equal keys are everywhere and the order of equals is what is being checked.
std::string randomRecords(std::mt19937& random, std::size_t count, std::size_t size) {
    const std::string keys[] = {"a",
                                "A",
                                "b",
                                "B",
                                "ab",
                                "AB",
                                "\xC0",
                                "\xE0",
                                "\xA8",
                                "\xB8",
                                std::string(size, 'k'),
                                std::string(size, 'K'),
                                std::string(size - 1, 'k'),
                                ""};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(keys) - 1);
    std::uniform_int_distribution<int> tag(0, 255);
    std::string all;
    for (std::size_t i = 0; i < count; ++i) {
        std::string record(size, '\0');
        const std::string& key = keys[pick(random)];
        record.replace(0, key.size(), key);
        // A tag behind a NUL never counts, but tells records apart in the result.
        if (key.size() + 2 <= size)
            record[key.size() + 1] = static_cast<char>(tag(random));
        all += record;
    }
    return all;
}

TEST(SortedView, FastOrderEqualsTheLiteralSelectionSortEveryTime) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> sizes(0, 300);
    for (int round = 0; round < 300; ++round) {
        std::size_t recordSize = round % 2 ? 104 : 12;
        std::size_t count = sizes(random);
        std::string all = randomRecords(random, count, recordSize);
        for (std::size_t key : {std::size_t{0}, std::size_t{1}, recordSize - 1}) {
            ASSERT_EQ(sortedOrder(all, recordSize, key),
                      reference::literalSelectionSort(all, recordSize, key))
                << "round " << round << ", " << count << " records, key " << key;
        }
    }
}

TEST(SortedView, NoSortForNoneOrOneRecord) {
    EXPECT_TRUE(sortedOrder("", 301, 0).empty());
    EXPECT_EQ(sortedOrder(recordWith(301, {{0, "x"}}), 301, 0), std::vector<std::uint32_t>{0});
}

}  // namespace
}  // namespace pelmar::records
