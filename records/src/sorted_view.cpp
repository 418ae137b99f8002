/*
 * Orders fixed-length records by a key that starts at a byte offset and ends at the first byte
 * folding to NUL or at the record's end, comparing keys byte by byte after folding each byte
 * through the cp1251 fold table. keyRanks folds every key once and turns it into a dense integer
 * rank. sortedOrder then runs a selection sort with swaps over those ranks, using SelectionTree to
 * find each minimum, so the result matches a plain selection sort, including where equal keys end
 * up. compareFromKey compares two records under the same folding.
 */
#include "pelmar/records/sorted_view.h"

#include <algorithm>
#include <array>
#include <utility>

#include "pelmar/platform/codepage.h"

namespace pelmar::records {

namespace {

// Built once on first use, mapping every byte value to foldCp1251's result.
const std::array<unsigned char, 256>& foldTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = foldCp1251(static_cast<unsigned char>(b));
        return t;
    }();
    return table;
}

// The rank of every record's key: equal keys share a rank, and ranks order as the keys compare.
// Each key is folded once, so the selection below compares integers instead of records.
std::vector<std::uint32_t> keyRanks(std::string_view records, std::size_t recordSize,
                                    std::size_t keyOffset, std::size_t count) {
    const auto& fold = foldTable();
    std::vector<std::uint32_t> keyStart(count + 1, 0);
    std::string folded;
    // Reserves 16 bytes per key only as a size hint; longer keys still fit.
    folded.reserve(count * 16);
    for (std::size_t n = 0; n < count; ++n) {
        keyStart[n] = static_cast<std::uint32_t>(folded.size());
        std::string_view record = records.substr(n * recordSize, recordSize);
        // An offset at or past the record's end gives an empty key.
        for (std::size_t i = keyOffset; i < record.size(); ++i) {
            unsigned char b = fold[static_cast<unsigned char>(record[i])];
            if (b == 0)
                break;
            folded.push_back(static_cast<char>(b));
        }
    }
    keyStart[count] = static_cast<std::uint32_t>(folded.size());
    auto key = [&](std::uint32_t n) {
        return std::string_view(folded).substr(keyStart[n], keyStart[n + 1] - keyStart[n]);
    };
    // A key that ends (NUL or record end) before another is smaller: the NUL byte is below
    // every folded byte, exactly as the byte-wise comparison finds.
    std::vector<std::uint32_t> byKey(count);
    for (std::size_t n = 0; n < count; ++n)
        byKey[n] = static_cast<std::uint32_t>(n);
    std::sort(byKey.begin(), byKey.end(),
              [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    // Keys "b", "a", "b" get ranks 1, 0, 1.
    std::vector<std::uint32_t> rank(count, 0);
    std::uint32_t current = 0;
    // The loop starts at 1 because the first key in sorted order keeps rank 0 from the
    // initialisation.
    for (std::size_t k = 1; k < count; ++k) {
        if (key(byKey[k - 1]) != key(byKey[k]))
            ++current;
        rank[byKey[k]] = current;
    }
    return rank;
}

// Finds, at every step, the first smallest remaining position with a tournament tree over
// positions; the swap then changes two leaves. Ties go to the lower position, the left child.
class SelectionTree {
  public:
    explicit SelectionTree(const std::vector<std::uint32_t>& rankAtPosition)
        : rankAtPosition_(rankAtPosition) {
        std::size_t n = rankAtPosition.size();
        // Rounds up to a power of two, so 5 positions get 8 leaves and the three extra leaves stay
        // empty.
        while (leaves_ < n)
            leaves_ *= 2;
        nodes_.assign(2 * leaves_, kNone);
        for (std::size_t p = 0; p < n; ++p)
            nodes_[leaves_ + p] = static_cast<std::int64_t>(p);
        // Each inner node holds the winning position of its subtree, and node 1 is the root.
        for (std::size_t k = leaves_ - 1; k >= 1; --k)
            nodes_[k] = better(nodes_[2 * k], nodes_[2 * k + 1]);
    }

    // Valid only while at least one position remains in the tree.
    std::size_t smallest() const { return static_cast<std::size_t>(nodes_[1]); }

    void remove(std::size_t position) { set(position, kNone); }
    void refresh(std::size_t position) { set(position, static_cast<std::int64_t>(position)); }

  private:
    static constexpr std::int64_t kNone = -1;

    std::int64_t better(std::int64_t left, std::int64_t right) const {
        if (left == kNone)
            return right;
        if (right == kNone)
            return left;
        // Strict less-than keeps the left child on equal ranks, so the lower position wins.
        return rankAtPosition_[static_cast<std::size_t>(right)] <
                       rankAtPosition_[static_cast<std::size_t>(left)]
                   ? right
                   : left;
    }

    void set(std::size_t position, std::int64_t value) {
        std::size_t k = leaves_ + position;
        nodes_[k] = value;
        // Updates only the path from that leaf up to the root, one node per level.
        for (k /= 2; k >= 1; k /= 2)
            nodes_[k] = better(nodes_[2 * k], nodes_[2 * k + 1]);
    }

    // Holds a reference to the caller's vector, which sortedOrder swaps in place, so refresh must
    // come after each swap and the vector must outlive the tree.
    const std::vector<std::uint32_t>& rankAtPosition_;
    std::size_t leaves_ = 1;
    std::vector<std::int64_t> nodes_;
};

}  // namespace

// Returns -1, 0 or 1. The comparison stops at the shorter record's end and at a byte both records
// fold to 0, so records that agree up to either point compare equal.
int compareFromKey(std::string_view a, std::string_view b, std::size_t keyOffset) {
    const auto& fold = foldTable();
    std::size_t end = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = keyOffset; i < end; ++i) {
        unsigned char x = fold[static_cast<unsigned char>(a[i])];
        unsigned char y = fold[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
    return 0;
}

std::vector<std::uint32_t> sortedOrder(std::string_view records, std::size_t recordSize,
                                       std::size_t keyOffset) {
    // A record length of 0 means no records, and a trailing partial record is ignored.
    std::size_t count = recordSize == 0 ? 0 : records.size() / recordSize;
    std::vector<std::uint32_t> atPosition(count);
    for (std::size_t p = 0; p < count; ++p)
        atPosition[p] = static_cast<std::uint32_t>(p);
    if (count < 2)
        return atPosition;
    std::vector<std::uint32_t> rankAtPosition = keyRanks(records, recordSize, keyOffset, count);
    SelectionTree tree(rankAtPosition);
    // Step i moves the smallest remaining rank into position i and retires that position; the
    // record it displaced now sits at m, so m's leaf is refreshed. Ranks {1, 0, 1} pick m = 1
    // first, giving order {1, 0, 2}. The last position needs no step.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t m = tree.smallest();
        std::swap(atPosition[i], atPosition[m]);
        std::swap(rankAtPosition[i], rankAtPosition[m]);
        tree.remove(i);
        if (m != i)
            tree.refresh(m);
    }
    return atPosition;
}

}  // namespace pelmar::records
