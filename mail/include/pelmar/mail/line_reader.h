// Frames a byte stream into lines ended by LF (a CR before it is dropped), however the bytes
// were cut into segments. A line longer than the limit is an error, never a buffer that grows
// without end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::mail {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

class LineReader {
  public:
    explicit LineReader(std::size_t maxLine = kMaxLineBytes) : maxLine_(maxLine) {}

    void append(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole line without its line end; nothing when no whole line is buffered.
    std::optional<std::string> takeLine();
    // True when the buffered part of a line is already longer than the limit.
    bool overflowed() const;
    // Bytes received but not yet taken as lines (for raw reads after line reads).
    std::string takeRest();
    bool empty() const { return start_ >= buffer_.size(); }

  private:
    std::size_t maxLine_;
    std::string buffer_;
    std::size_t start_ = 0;
};

}  // namespace pelmar::mail
