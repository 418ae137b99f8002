// The one machine-readable line a fax machine writes at the end of a call:
//   result machine=200 role=receive status=ok pages=2 rate=9600 ... t30_text="OK"
// Values are plain words or double-quoted texts cleaned of control characters and quotes.
#pragma once

#include <string>
#include <string_view>

namespace vline {

class ResultLine {
  public:
    ResultLine() : text_("result") {}
    ResultLine& add(std::string_view key, std::string_view word);
    ResultLine& add(std::string_view key, long value);
    ResultLine& quoted(std::string_view key, std::string_view text, size_t maxLength = 80);
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// A text from the far end made safe for a log line: printable ASCII only, no quotes or
// backslashes, at most maxLength characters.
std::string cleanRemoteText(std::string_view text, size_t maxLength = 40);

}  // namespace vline
