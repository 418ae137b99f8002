// Whole-number command-line values, for the voice commands' options.
#pragma once

#include <charconv>
#include <optional>
#include <string>

namespace pmfax {

// The value as a whole number; nothing when it is not one (or has anything after it).
inline std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

}  // namespace pmfax
