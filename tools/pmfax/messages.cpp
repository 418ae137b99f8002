/*
 * Decides once per process whether the tool speaks English or Russian, and supplies the wording
 * helpers that depend on that choice. The choice lives in one lazily set flag. english() fills it
 * from the current user's settings on first use unless useLanguageOf has already set it, and
 * useLanguageOf overwrites it on every call. Text bound for the terminal goes through printable,
 * which keeps printable ASCII and well-formed UTF-8 and escapes everything else byte by byte.
 */
#include "messages.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/locale_language.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/status.h"

namespace pmfax {
namespace {

// Empty until a language is decided; as a function-local static, it is constructed on the first
// call.
std::optional<bool>& chosenEnglish() {
    static std::optional<bool> chosen;
    return chosen;
}

}  // namespace

bool languageSetIn(const pelmar::Settings& settings) {
    return settings.config()
        .registry()
        .value(pelmar::setting::Language.section, pelmar::setting::Language.key)
        .has_value();
}

namespace {

// The length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one.
size_t utf8Length(std::string_view text, size_t i) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // Lead bytes C2..DF give 2, E0..EF give 3 and F0..F4 give 4, so C3 A9 gives 2. Bytes 80..C1
    // give 0, and F5..FF first give 3 but are rejected on the next line.
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    return pelmar::isValidUtf8(text.substr(i, length)) ? length : 0;  // no overlong forms
}

}  // namespace

void useLanguageOf(const pelmar::Settings& settings) {
    // A set Language key wins even when the locale says otherwise; only its absence lets the
    // locale decide.
    chosenEnglish() = languageSetIn(settings) ? settings.english() : pelmar::localePrefersEnglish();
}

bool english() {
    if (!chosenEnglish())
        useLanguageOf(pelmar::Settings::forCurrentUser());
    return *chosenEnglish();
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&](unsigned char byte) {
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", byte);
        out += code;
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        // ASCII controls 00..1F and DEL become \x escapes, so a tab prints as \x09.
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F)
                escape(byte);
            else
                out += static_cast<char>(byte);
            ++i;
            continue;
        }
        size_t length = utf8Length(text, i);
        // U+0080..U+009F (C2 80..C2 9F) are the C1 controls, CSI among them.
        bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        // Only the offending byte is escaped, and the scan restarts at the next one. So C2 9B
        // becomes \xC2 and then \x9B, because the lone continuation byte also fails utf8Length.
        if (length == 0 || c1) {
            escape(byte);
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string pagesText(size_t count) {
    if (english())
        return std::to_string(count) + (count == 1 ? " page" : " pages");
    // The Russian word form follows the last two digits: 21 gives страница and 23 gives страницы,
    // while 12 and 112 give страниц because their last two digits fall in 11..14.
    size_t lastTwo = count % 100, last = count % 10;
    const char* word = "страниц";
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1)
            word = "страница";
        else if (last >= 2 && last <= 4)
            word = "страницы";
    }
    return std::to_string(count) + " " + word;
}

void complain(const std::string& text) {
    std::fprintf(stderr, "pmfax: %s\n", text.c_str());
}

std::string systemReason(int errorNumber) {
    return pelmar::systemReason(errorNumber, english());
}

std::string failureText(const pelmar::Status& status) {
    return pelmar::describe(status, english());
}

std::string failureText(const pelmar::FailureDetail& detail) {
    return pelmar::describe(detail, english());
}

}  // namespace pmfax
