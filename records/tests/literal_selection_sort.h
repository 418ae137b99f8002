// The sorted view's order computed the slow, literal way: a selection sort with swaps over the
// whole records. The reference that the fast order is checked against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelmar/records/sorted_view.h"

namespace pelmar::records::reference {

inline std::vector<std::uint32_t> literalSelectionSort(std::string_view fileRecords,
                                                       std::size_t recordSize,
                                                       std::size_t keyOffset) {
    std::size_t count = fileRecords.size() / recordSize;
    std::string records(fileRecords);
    std::vector<std::uint32_t> permutation(count);
    for (std::size_t i = 0; i < count; ++i)
        permutation[i] = static_cast<std::uint32_t>(i);
    if (count < 2)
        return permutation;
    std::string spare(recordSize, '\0');
    auto at = [&](std::size_t i) {
        return std::string_view(records).substr(i * recordSize, recordSize);
    };
    for (std::size_t i = 0; i + 1 < count; ++i) {
        std::size_t m = i;
        for (std::size_t j = i + 1; j < count; ++j)
            if (compareFromKey(at(j), at(m), keyOffset) < 0)
                m = j;
        spare.assign(at(i));
        records.replace(i * recordSize, recordSize, at(m));
        records.replace(m * recordSize, recordSize, spare);
        std::swap(permutation[i], permutation[m]);
    }
    return permutation;
}

}  // namespace pelmar::records::reference
