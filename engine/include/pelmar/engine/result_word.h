// The modem's verbose result codes ("OK", "CONNECT", ...) and how a reply is searched for them.
#pragma once

#include <optional>
#include <string_view>

namespace pelmar::engine {

enum class ResultWord {
    ok,
    fcError,
    error,
    noAnswer,
    noCarrier,
    connect,
    noDialtone,
    noDialTone,
    busy,
    vcon,
};

std::string_view resultWordText(ResultWord word);

struct ResultMatch {
    ResultWord word;
    size_t position;  // of the word's first character
    size_t end;       // one past its last character: the leftover text starts here
};

// The earliest complete result line in the reply: CR LF, the word, then CR (or, after
// "CONNECT", a blank or "/" that starts the rate text). Words are tried in the modem's table
// order only to break a tie at one position. A word at the very end of the reply is not taken
// until its line end arrives, so "OK" is never mistaken for the start of a longer line.
std::optional<ResultMatch> findResultWord(std::string_view reply);

// Whether the reply holds a complete CR LF "OK" or CR LF "ERROR" line (information replies).
enum class InfoEnd { none, ok, error };
InfoEnd findInfoReplyEnd(std::string_view reply);

}  // namespace pelmar::engine
