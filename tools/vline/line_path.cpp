/*
 * Simulates one direction of the line, one sample at a time. Each sample passes through a delay
 * ring buffer, a gain taken from the loss in dB, an optional G.711 encode and decode, and optional
 * SpanDSP white noise. applyLineModel fills settings from named presets, and LinePath reads the
 * settings once, in its constructor.
 */
#include "line_path.h"

#include <algorithm>
#include <cmath>

#include "spandsp_api.h"

namespace vline {

// An unknown name returns false and leaves settings untouched. The presets never change delay,
// echo or seed.
bool applyLineModel(const std::string& name, LineSettings& settings) {
    if (name == "clean") {
        settings.lossDb = 0;
        settings.noiseDbm0.reset();
        settings.codec = LineCodec::none;
    } else if (name == "typical") {
        settings.lossDb = 6;
        settings.noiseDbm0 = -65;
        settings.codec = LineCodec::alaw;
    } else if (name == "noisy") {
        settings.lossDb = 6;
        settings.noiseDbm0 = -55;
        settings.codec = LineCodec::alaw;
    } else if (name == "poor") {
        // Near the edge for SpanDSP's receivers: its V.17 short training fails once the
        // signal arrives below about -27 dBm0 (more than 12 dB of loss).
        settings.lossDb = 10;
        settings.noiseDbm0 = -52;
        settings.codec = LineCodec::alaw;
    } else {
        return false;
    }
    return true;
}

// Eight samples per millisecond, so the default 30 ms holds 240 samples, and a negative delay
// means none. A 6 dB loss gives a gain of about 0.501. seedOffset makes two paths that share a
// seed produce different noise.
LinePath::LinePath(const LineSettings& settings, int seedOffset)
    : delay_(static_cast<size_t>(std::max(0, settings.delayMs)) * 8, 0),
      gain_(static_cast<float>(std::pow(10.0, -settings.lossDb / 20.0))),
      codec_(settings.codec) {
    if (settings.noiseDbm0)
        noise_ = awgn_init_dbm0(nullptr, settings.seed + seedOffset,
                                static_cast<float>(*settings.noiseDbm0));
}

LinePath::~LinePath() {
    if (noise_)
        awgn_free(noise_);
}

void LinePath::carry(std::span<const int16_t> in, std::span<int16_t> out) {
    // Only as many samples as the shorter span holds are processed.
    for (size_t i = 0; i < in.size() && i < out.size(); ++i) {
        int16_t sample = in[i];
        if (!delay_.empty()) {
            // The swap stores the new sample and takes out the one stored delay_.size() samples
            // earlier; the buffer starts out as zeros.
            std::swap(sample, delay_[delayPos_]);
            delayPos_ = (delayPos_ + 1) % delay_.size();
        }
        float value = static_cast<float>(sample) * gain_;
        // Rounds, then clamps to the 16-bit range, so 40000.4 becomes 32767.
        auto clip = [](float v) {
            return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        };
        int16_t level = clip(value);
        // The codec round trip quantises after the loss and before the noise is added.
        if (codec_ == LineCodec::alaw)
            level = alaw_to_linear(linear_to_alaw(level));
        if (codec_ == LineCodec::ulaw)
            level = ulaw_to_linear(linear_to_ulaw(level));
        if (noise_)
            level = clip(static_cast<float>(level) + awgn(noise_));
        out[i] = level;
    }
}

}  // namespace vline
