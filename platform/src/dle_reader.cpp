/*
 * Sorts incoming bytes, one at a time through step, into data and event bytes until an end mark,
 * and escapes outgoing data by doubling each DLE byte.
 */
#include "pelmar/platform/dle_reader.h"

namespace pelmar {

// Returns how many bytes were consumed; on an end item it stops right there, so the bytes after it
// are left for the caller to feed again.
DleReader::Result DleReader::feed(std::string_view bytes, std::string& data, std::string& events) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        Item item = step(static_cast<uint8_t>(bytes[i]));
        switch (item.kind) {
            case Kind::pending:
                break;
            case Kind::data:
                data += static_cast<char>(item.byte);
                break;
            case Kind::event:
                events += static_cast<char>(item.byte);
                break;
            case Kind::end:
                return {i + 1, true};
        }
    }
    return {bytes.size(), false};
}

std::string shieldDle(std::string_view data, bool closeWithEtx) {
    std::string out;
    // Worst case: every byte doubled.
    out.reserve(data.size() * 2 + 2);
    for (char c : data) {
        out += c;
        if (static_cast<uint8_t>(c) == kDleByte)
            out += c;
    }
    if (closeWithEtx) {
        out += static_cast<char>(kDleByte);
        out += static_cast<char>(kEtxByte);
    }
    return out;
}

}  // namespace pelmar
