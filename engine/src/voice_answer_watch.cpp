// Telling a voice from quiet and ring-back, 50 ms at a time.
#include "pelmar/engine/voice_answer_watch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelmar::engine {
namespace {

constexpr size_t kFrame = 400;  // 50 ms at 8000 Hz
constexpr double kRate = 8000;
// Mean square below this is quiet: about -45 dBFS, above a line's hiss, below any voice.
constexpr double kQuietPower = 183.0 * 183.0;
// A frame is a ring-back when one cadence's frequencies hold this share of its power.
constexpr double kToneShare = 0.6;
// A voice: this many sound frames within the last second, the last ring-back frame at least
// 200 ms ago.
constexpr size_t kWindowFrames = 20;
constexpr int kSoundFrames = 8;
constexpr int kAfterToneFrames = 4;

// The share of the frame's power at one frequency (1 for a pure tone there).
double shareAt(std::span<const int16_t> frame, double frequency, double power) {
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / kRate);
    double s1 = 0, s2 = 0;
    for (int16_t x : frame) {
        const double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double magnitude = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double n = static_cast<double>(frame.size());
    return 2 * magnitude / (n * n * power);
}

}  // namespace

VoiceAnswerWatch::Frame VoiceAnswerWatch::classify(std::span<const int16_t> frame) const {
    double sum = 0;
    for (int16_t x : frame) sum += static_cast<double>(x) * x;
    const double power = sum / static_cast<double>(frame.size());
    if (power < kQuietPower) return Frame::quiet;
    const std::array<std::array<double, 2>, 3> cadences{{{425, 0}, {440, 480}, {400, 450}}};
    for (const auto& cadence : cadences) {
        double share = 0;
        for (double f : cadence)
            if (f > 0) share += shareAt(frame, f, power);
        if (share >= kToneShare) return Frame::tone;
    }
    return Frame::sound;
}

void VoiceAnswerWatch::note(Frame frame) {
    recent_.push_back(frame);
    if (recent_.size() > kWindowFrames) recent_.pop_front();
    if (frame == Frame::tone) {
        ringBackHeard_ = true;
        framesSinceTone_ = 0;
        return;
    }
    ++framesSinceTone_;
    const auto sounds = std::count(recent_.begin(), recent_.end(), Frame::sound);
    if (sounds >= kSoundFrames && framesSinceTone_ >= kAfterToneFrames) answered_ = true;
}

bool VoiceAnswerWatch::feed(std::span<const int16_t> samples) {
    for (int16_t sample : samples) {
        if (answered_) break;
        ++fed_;
        pending_.push_back(sample);
        if (pending_.size() == kFrame) {
            note(classify(pending_));
            pending_.clear();
        }
    }
    return answered_;
}

}  // namespace pelmar::engine
