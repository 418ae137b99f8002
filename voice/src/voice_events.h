// The in-band codes a voice modem sends after DLE while it records or listens.
#pragma once

#include <cstdint>

#include "pelmar/platform/dle_codes.h"

namespace pelmar::voice::detail {

enum class VoiceEvent { none, faxTone, busy, quiet, dialTone, key };

inline VoiceEvent classifyVoiceEvent(uint8_t byte) {
    namespace ev = pelmar::dle_event;
    char code = static_cast<char>(byte);
    switch (code) {
        case ev::kFaxCallingTone:
        case ev::kFaxCallingToneAlt:
            return VoiceEvent::faxTone;
        case ev::kBusyTone:
            return VoiceEvent::busy;
        case ev::kQuiet:
        case ev::kSilence:  // a presumed hang-up: ends a message like quiet
            return VoiceEvent::quiet;
        case ev::kDialTone:
            return VoiceEvent::dialTone;
        default:
            break;
    }
    if (ev::isKey(code))
        return VoiceEvent::key;
    // Any other code is a modem's report we do not act on: dropped, never a sample.
    return VoiceEvent::none;
}

}  // namespace pelmar::voice::detail
