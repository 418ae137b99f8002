// The tool's own words: every message in the installation's language, and text from files and
// remote stations made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace pelmar {
class Settings;
class Status;
struct FailureDetail;
}  // namespace pelmar

namespace pmfax {

// True when the tool speaks English: the "Language" setting when it is set, else the locale
// (LC_ALL, LC_MESSAGES, LANG: Russian for "ru...", English otherwise).
bool english();
// Decides the language from these settings instead of the current user's (tests, setup).
void useLanguageOf(const pelmar::Settings& settings);
// Whether "Language" is set in these settings (else the locale decides).
bool languageSetIn(const pelmar::Settings& settings);

// The text in the installation's language.
inline std::string say(std::string_view en, std::string_view ru) {
    return std::string(english() ? en : ru);
}

// The text with control characters, bytes that are not UTF-8 and the C1 controls shown as
// "\xNN", so a file or a remote station cannot send escape sequences to the terminal.
std::string printable(std::string_view text);

// "1 page", "2 pages" / "1 страница", "2 страницы", "5 страниц".
std::string pagesText(size_t count);

// The system's reason for an error number, in the installation's language.
std::string systemReason(int errorNumber);
// What a failed operation of the libraries says, in the installation's language.
std::string failureText(const pelmar::Status& status);
std::string failureText(const pelmar::FailureDetail& detail);
// Prints "pmfax: " + text to standard error.
void complain(const std::string& text);

}  // namespace pmfax
