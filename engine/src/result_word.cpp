/*
 * Recognises modem result words in a reply. One table pairs each ResultWord with its text.
 * findResultWord tries every entry at the start of each line that follows a CRLF, and takes the
 * first one ended by CR (CONNECT may also be ended by a space or '/'). findInfoReplyEnd only looks
 * for a line starting with OK or ERROR.
 */
#include "pelmar/engine/result_word.h"

#include <array>

namespace pelmar::engine {
namespace {

constexpr std::array<std::pair<ResultWord, std::string_view>, 10> kWords = {{
    {ResultWord::ok, "OK"},
    {ResultWord::fcError, "+FCERROR"},
    {ResultWord::error, "ERROR"},
    {ResultWord::noAnswer, "NO ANSWER"},
    {ResultWord::noCarrier, "NO CARRIER"},
    {ResultWord::connect, "CONNECT"},
    {ResultWord::noDialtone, "NO DIALTONE"},
    {ResultWord::noDialTone, "NO DIAL TONE"},
    {ResultWord::busy, "BUSY"},
    {ResultWord::vcon, "VCON"},
}};

bool endsLine(std::string_view reply, size_t end, ResultWord word) {
    if (end >= reply.size())
        return false;
    char next = reply[end];
    if (next == '\r')
        return true;
    // This lets "CONNECT 14400" or "CONNECT/ARQ" count; other words need the CR, so "OKAY" is not
    // taken as OK.
    return word == ResultWord::connect && (next == ' ' || next == '/');
}

}  // namespace

std::string_view resultWordText(ResultWord word) {
    // Indexes kWords by the enum value, so kWords must keep ResultWord's order.
    return kWords[static_cast<size_t>(word)].second;
}

std::optional<ResultMatch> findResultWord(std::string_view reply) {
    // Text before the first CRLF is never tested, since each candidate starts two bytes after a
    // found CRLF.
    for (size_t lf = reply.find("\r\n"); lf != std::string_view::npos;
         lf = reply.find("\r\n", lf + 1)) {
        size_t start = lf + 2;
        for (const auto& [word, text] : kWords) {
            if (reply.substr(start, text.size()) != text)
                continue;
            size_t end = start + text.size();
            if (endsLine(reply, end, word))
                return ResultMatch{word, start, end};
        }
    }
    return std::nullopt;
}

InfoEnd findInfoReplyEnd(std::string_view reply) {
    for (size_t lf = reply.find("\r\n"); lf != std::string_view::npos;
         lf = reply.find("\r\n", lf + 1)) {
        std::string_view rest = reply.substr(lf + 2);
        if (rest.starts_with("OK\r"))
            return InfoEnd::ok;
        if (rest.starts_with("ERROR\r"))
            return InfoEnd::error;
    }
    return InfoEnd::none;
}

}  // namespace pelmar::engine
