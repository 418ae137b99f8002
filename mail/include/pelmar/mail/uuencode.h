// The classic uuencode text form of one file ("begin 664 name", lines of up to 45 bytes led by
// their length character, "`" for the value 0, a short last group filled with blanks, a "`"
// line and "end"), and its decoding, which takes LF or CR LF line ends, a blank or "`" for 0,
// and never reads past a line.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The same in pieces, for a file read a chunk at a time: the "begin" line, the lines of one
// chunk (whole lines of 45 bytes except at the end of the file), and the lines that close a
// file of `size` bytes.
std::string uuencodeBegin(std::string_view path);
void appendUuLines(std::string& text, std::string_view bytes, const Progress& progress = {});
std::string uuencodeEnd(std::uint64_t size);

struct UuBlock {
    std::string name;   // as written after the mode, not yet made safe
    std::string bytes;  // decoded
};

enum class UuDecodeError { None, NoBegin, Truncated, BadLine };

// Decodes the block whose "begin" line starts at or after `from`; on success `end` is where
// its "end" line finishes.
std::optional<UuBlock> uudecode(std::string_view text, UuDecodeError* error = nullptr,
                                std::size_t* end = nullptr, const Progress& progress = {});

// Where a block is: its name, where its lines start and where its "end" line finishes. The
// block is checked whole on the way (nothing decoded is kept).
struct UuBlockSpan {
    std::string name;
    std::size_t bodyStart = 0;
    std::size_t end = 0;
};
std::optional<UuBlockSpan> findUuBlock(std::string_view text, UuDecodeError* error = nullptr);

// Decodes the lines that follow a "begin" line, up to and including "end", handing the bytes
// to `sink` in pieces; false when the lines are damaged or the sink returned false.
using UuSink = std::function<bool(std::string_view bytes)>;
bool uudecodeLines(std::string_view lines, const UuSink& sink, UuDecodeError* error = nullptr,
                   std::size_t* end = nullptr, const Progress& progress = {});

// Decodes the lines that follow a "begin" line, up to and including "end".
std::optional<std::string> uudecodeBody(std::string_view lines, UuDecodeError* error = nullptr,
                                        std::size_t* end = nullptr, const Progress& progress = {});

}  // namespace pelmar::mail
