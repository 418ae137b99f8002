/*
 * Splits a modem byte stream into data and DLE-shielded event codes. A doubled DLE yields one
 * literal DLE, DLE ETX ends the stream, and DLE before any other byte records that byte as an
 * event. The pending-DLE flag carries over between calls, so a pair split across two reads still
 * decodes.
 */
#include "pelmar/engine/dle_unshield.h"

namespace pelmar::engine {

DleUnshielder::Result DleUnshielder::feed(std::string_view bytes, std::string& data,
                                          std::string& events) {
    Result result;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (!pendingDle_) {
            if (c == kDle) pendingDle_ = true;
            else data += c;
            continue;
        }
        pendingDle_ = false;
        if (c == kDle) {
            data += kDle;
        } else if (c == kEtx) {
            result.consumed = i + 1;
            result.ended = true;
            return result;
        } else {
            events += c;
        }
    }
    result.consumed = bytes.size();
    return result;
}

}  // namespace pelmar::engine
