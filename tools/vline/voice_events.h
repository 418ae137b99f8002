// What a voice modem hears on the line and reports to its program as DLE events: DTMF keys,
// the fax calling tone, busy and dial tone, ring-back, and silence (after speech or from the
// start) that lasts the set interval.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "call_tones.h"

struct dtmf_rx_state_s;
struct modem_connect_tones_rx_state_s;
struct super_tone_rx_state_s;
struct super_tone_rx_descriptor_s;

namespace vline {

class VoiceEventDetector {
  public:
    explicit VoiceEventDetector(ToneCountry country);
    ~VoiceEventDetector();
    VoiceEventDetector(const VoiceEventDetector&) = delete;
    VoiceEventDetector& operator=(const VoiceEventDetector&) = delete;

    // Starts a fresh watch (at +VTX/+VRX): the silence clock starts again.
    void restart(int silenceIntervalMs, bool reportRingBack);
    // One block of line audio; the event characters found in it are appended to events.
    void hear(std::span<const int16_t> block, std::string& events);

    // SpanDSP callbacks.
    void onDigits(const char* digits, int len);
    void onFaxTone(int code);
    void onSuperTone(int code);

  private:
    dtmf_rx_state_s* dtmf_ = nullptr;
    modem_connect_tones_rx_state_s* cng_ = nullptr;
    super_tone_rx_descriptor_s* toneSet_ = nullptr;
    super_tone_rx_state_s* tones_ = nullptr;
    // SpanDSP's power meter, whose type is an unnamed struct: kept behind an opaque pointer.
    void* power_ = nullptr;
    int busyId_ = -1, dialId_ = -1, ringBackId_ = -1;
    bool reportRingBack_ = false;
    std::string* pending_ = nullptr;  // where callbacks append during hear()
    int silenceIntervalMs_ = 5000;
    int quietMs_ = 0;
    bool heardSpeech_ = false;
    bool silenceReported_ = false;
};

}  // namespace vline
