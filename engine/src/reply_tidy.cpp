/*
 * Turns a raw modem reply into trace text. One leading and one trailing CRLF are stripped, and a
 * reply of 3 bytes or fewer is kept as it is. Each inner line break becomes CRLF plus a "< " mark,
 * and everything from a 0xFF byte that follows a line break is split off into frame. traceSafeText
 * masks control bytes and converts CP1251 to UTF-8.
 */
#include "pelmar/engine/reply_tidy.h"

#include "pelmar/platform/codepage.h"

namespace pelmar::engine {

TidiedReply tidyReply(std::string_view reply) {
    TidiedReply tidied;
    if (reply.starts_with("\r\n"))
        reply.remove_prefix(2);
    if (reply.ends_with("\r\n"))
        reply.remove_suffix(2);
    if (reply.size() <= 3) {
        tidied.text = reply;
        return tidied;
    }
    std::string& text = tidied.text;
    text.reserve(reply.size() + reply.size() / 8);
    for (size_t i = 0; i < reply.size(); ++i) {
        bool lineEnd = reply[i] == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n';
        if (!lineEnd) {
            text += reply[i];
            continue;
        }
        size_t next = i + 2;
        if (next < reply.size() && static_cast<unsigned char>(reply[next]) == 0xFF) {
            tidied.frame = std::string(reply.substr(next));
            return tidied;
        }
        text += "\r\n< ";
        // An empty line gives no second mark.
        if (reply.substr(next, 2) == "\r\n")
            next += 2;
        // The loop's ++i lands on next, so "A\r\n\r\nB" becomes "A\r\n< B" with one mark.
        i = next - 1;
    }
    return tidied;
}

std::string traceSafeText(std::string_view bytes) {
    std::string cleaned(bytes);
    for (char& c : cleaned) {
        auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F)
            c = '.';
    }
    return cp1251ToUtf8(cleaned);
}

}  // namespace pelmar::engine
