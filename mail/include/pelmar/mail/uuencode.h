// The classic uuencode text form of one file ("begin 664 name", lines of up to 45 bytes led by
// their length character, "`" for the value 0, a short last group filled with blanks, a "`"
// line and "end"), and its decoding, which takes LF or CR LF line ends, a blank or "`" for 0,
// and never reads past a line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::mail {

inline constexpr std::size_t kUuBytesPerLine = 45;

// Told the share done so far, 0..1, now and then.
using Progress = std::function<void(double done)>;

// The name is cut to the part after the last "/" or "\"; lines end with LF.
std::string uuencode(std::string_view bytes, std::string_view path, const Progress& progress = {});

struct UuBlock {
    std::string name;   // as written after the mode, not yet made safe
    std::string bytes;  // decoded
};

enum class UuDecodeError { None, NoBegin, Truncated, BadLine };

// Decodes the block whose "begin" line starts at or after `from`; on success `end` is where
// its "end" line finishes.
std::optional<UuBlock> uudecode(std::string_view text, UuDecodeError* error = nullptr,
                                std::size_t* end = nullptr, const Progress& progress = {});

// Decodes the lines that follow a "begin" line, up to and including "end".
std::optional<std::string> uudecodeBody(std::string_view lines, UuDecodeError* error = nullptr,
                                        std::size_t* end = nullptr, const Progress& progress = {});

}  // namespace pelmar::mail
