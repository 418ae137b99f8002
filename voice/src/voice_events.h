// The in-band codes a voice modem sends after DLE while it records or listens.
#pragma once

#include <cstdint>

namespace pelmar::voice::detail {

enum class VoiceEvent { none, faxTone, busy, quiet, dialTone, key };

inline VoiceEvent classifyVoiceEvent(uint8_t code) {
    switch (code) {
        case 'c':  // fax calling tone
        case 'e':  // the same, as some modems report it
            return VoiceEvent::faxTone;
        case 'b':
            return VoiceEvent::busy;
        case 'q':  // quiet after sound
        case 's':  // silence from the start: a presumed hang-up, ends a message like quiet
            return VoiceEvent::quiet;
        case 'd':
            return VoiceEvent::dialTone;
        default:
            break;
    }
    if ((code >= '0' && code <= '9') || code == '*' || code == '#' || (code >= 'A' && code <= 'D'))
        return VoiceEvent::key;
    // Any other code is a modem's report we do not act on: dropped, never a sample.
    return VoiceEvent::none;
}

}  // namespace pelmar::voice::detail
