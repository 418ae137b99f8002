/*
 * Builds a line that starts with the word result, followed by space-separated key=value pairs;
 * every adder returns the line so calls can be chained.
 */
#include "result_line.h"

namespace vline {

ResultLine& ResultLine::add(std::string_view key, std::string_view word) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    // An empty value becomes "-", so every key keeps a word; an empty number gives machine=-.
    text_ += word.empty() ? std::string_view("-") : word;
    return *this;
}

ResultLine& ResultLine::add(std::string_view key, long value) {
    return add(key, std::to_string(value));
}

ResultLine& ResultLine::quoted(std::string_view key, std::string_view text, size_t maxLength) {
    text_ += ' ';
    text_ += key;
    text_ += "=\"";
    text_ += cleanRemoteText(text, maxLength);
    text_ += '"';
    return *this;
}

// The limit counts output characters. Each unwanted byte, every byte of a multi-byte character
// included, becomes one '?'.
std::string cleanRemoteText(std::string_view text, size_t maxLength) {
    std::string clean;
    for (char c : text) {
        if (clean.size() >= maxLength)
            break;
        unsigned char u = static_cast<unsigned char>(c);
        clean += (u < 0x20 || u > 0x7e || c == '"' || c == '\\') ? '?' : c;
    }
    return clean;
}

}  // namespace vline
