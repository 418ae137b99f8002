/*
 * Turns 20 ms blocks of line audio into one-character events: DTMF digits as given, 'c' for the
 * fax calling tone, 'b' busy, 'd' dial tone, 'r' ring-back, and 'q' or 's' for silence after or
 * without sound. The constructor builds SpanDSP's DTMF, fax-tone and supervisory-tone receivers
 * with static callbacks that pass each find back to the detector. hear() points pending_ at the
 * caller's string only while those receivers run, so the callbacks append there, and then measures
 * the block's level to run the silence clock. restart() sets the interval and whether ring-back
 * counts, and starts the clock again.
 */
#include "voice_events.h"

#include "spandsp_api.h"

namespace vline {

namespace {

// Below this the line counts as silent; speech and tones are well above it, line noise of
// the noisy models below.
constexpr float kSilenceDbm0 = -45.0f;
// hear() adds this for each call, so it counts each block as 20 ms of audio (160 samples at 8000
// samples/s).
constexpr int kBlockMs = 20;

// user is the detector, registered as this by the constructor.
void digitsCallback(void* user, const char* digits, int len) {
    static_cast<VoiceEventDetector*>(user)->onDigits(digits, len);
}
void faxToneCallback(void* user, int code, int, int) {
    static_cast<VoiceEventDetector*>(user)->onFaxTone(code);
}
void superToneCallback(void* user, int code, int, int) {
    static_cast<VoiceEventDetector*>(user)->onSuperTone(code);
}

// A tone's cadence as the detector's elements: two on-off periods, so one stray burst of
// speech at the right pitch is not taken for a busy line.
int addCadence(super_tone_rx_descriptor_t* set, const ToneShape& shape) {
    int id = super_tone_rx_add_tone(set);
    // A steady tone with no off period is a single element that must last at least its on time.
    if (shape.offMs == 0) {
        super_tone_rx_add_element(set, id, shape.f1, shape.f2, shape.onMs, 0);
        return id;
    }
    for (int i = 0; i < 2; ++i) {
        // Each period is accepted within ±25%: a 500 ms burst passes from 375 to 625 ms, and
        // likewise its pause.
        super_tone_rx_add_element(set, id, shape.f1, shape.f2, shape.onMs * 3 / 4,
                                  shape.onMs * 5 / 4);
        super_tone_rx_add_element(set, id, 0, 0, shape.offMs * 3 / 4, shape.offMs * 5 / 4);
    }
    return id;
}

}  // namespace

VoiceEventDetector::VoiceEventDetector(ToneCountry country) {
    dtmf_ = dtmf_rx_init(nullptr, digitsCallback, this);
    cng_ = modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG, faxToneCallback, this);
    toneSet_ = super_tone_rx_make_descriptor(nullptr);
    busyId_ = addCadence(toneSet_, toneShape(country, CallTone::busy));
    dialId_ = addCadence(toneSet_, toneShape(country, CallTone::dial));
    ToneShape ringBack = toneShape(country, CallTone::ringBack);
    ringBackId_ = super_tone_rx_add_tone(toneSet_);
    // Ring-back is one burst followed by at least a second of quiet, so it is matched before a
    // second burst arrives.
    super_tone_rx_add_element(toneSet_, ringBackId_, ringBack.f1, ringBack.f2,
                              ringBack.onMs * 3 / 4, ringBack.onMs * 5 / 4);
    super_tone_rx_add_element(toneSet_, ringBackId_, 0, 0, 1000, 0);
    tones_ = super_tone_rx_init(nullptr, toneSet_, superToneCallback, this);
    power_ = power_meter_init(nullptr, 6);
}

VoiceEventDetector::~VoiceEventDetector() {
    dtmf_rx_free(dtmf_);
    modem_connect_tones_rx_free(cng_);
    super_tone_rx_free(tones_);
    super_tone_rx_free_descriptor(toneSet_);
    power_meter_free(static_cast<power_meter_t*>(power_));
}

void VoiceEventDetector::restart(int silenceIntervalMs, bool reportRingBack) {
    silenceIntervalMs_ = silenceIntervalMs;
    reportRingBack_ = reportRingBack;
    quietMs_ = 0;
    heardSpeech_ = false;
    silenceReported_ = false;
}

void VoiceEventDetector::onDigits(const char* digits, int len) {
    // The receivers call back only from hear(); with pending_ null a digit is dropped.
    if (pending_)
        pending_->append(digits, static_cast<size_t>(len));
}

void VoiceEventDetector::onFaxTone(int code) {
    if (pending_ && code == MODEM_CONNECT_TONES_FAX_CNG)
        *pending_ += 'c';
}

void VoiceEventDetector::onSuperTone(int code) {
    // A negative code names no tone, so it adds nothing.
    if (!pending_ || code < 0)
        return;
    if (code == busyId_)
        *pending_ += 'b';
    else if (code == dialId_)
        *pending_ += 'd';
    else if (code == ringBackId_ && reportRingBack_)
        *pending_ += 'r';
}

void VoiceEventDetector::hear(std::span<const int16_t> block, std::string& events) {
    // Set before the receivers run so their callbacks land in events, and cleared after so none
    // lands in a string no longer in use.
    pending_ = &events;
    int16_t* samples = const_cast<int16_t*>(block.data());  // SpanDSP does not write them
    int n = static_cast<int>(block.size());
    dtmf_rx(dtmf_, samples, n);
    modem_connect_tones_rx(cng_, samples, n);
    super_tone_rx(tones_, samples, n);
    for (int16_t s : block)
        power_meter_update(static_cast<power_meter_t*>(power_), s);
    pending_ = nullptr;

    // A block above -45 dBm0 counts as sound: the clock restarts and a later silence may be
    // reported again.
    if (power_meter_current_dbm0(static_cast<power_meter_t*>(power_)) > kSilenceDbm0) {
        heardSpeech_ = true;
        quietMs_ = 0;
        silenceReported_ = false;
        return;
    }
    quietMs_ += kBlockMs;
    // With a 5000 ms interval, 250 quiet blocks produce one 's' or 'q', and no more until sound
    // returns; an interval of 0 reports none.
    if (!silenceReported_ && silenceIntervalMs_ > 0 && quietMs_ >= silenceIntervalMs_) {
        silenceReported_ = true;
        events += heardSpeech_ ? 'q' : 's';
    }
}

}  // namespace vline
