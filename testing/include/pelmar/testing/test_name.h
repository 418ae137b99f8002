// Readable names for the cases of parameterised tests: gtest accepts only letters, digits and
// "_", and names a case without a name generator by its bytes ("24-byte object <...>").
#pragma once

#include <string>
#include <string_view>

namespace pelmar::testing {

// The text with every character that is not a letter or digit turned into "_".
inline std::string testName(std::string_view text) {
    std::string name;
    for (char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name.empty() ? "_" : name;
}

}  // namespace pelmar::testing
