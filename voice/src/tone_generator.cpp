#include "pelmar/voice/tone_generator.h"

#include <cmath>
#include <numbers>
#include <string>

#include "pelmar/voice/stream_encoders.h"
#include "pelmar/voice/voice_file.h"

namespace pelmar::voice {
namespace {

constexpr double kPeak = 32000.0;
// A tone longer than this is no request signal (an hour at 9600 samples per second).
constexpr int kMaxToneSamples = 9600 * 3600;

}  // namespace

std::optional<int> tonePhaseStep(int frequency, int sampleRate) {
    if (frequency <= 0 || sampleRate <= 0 || frequency > sampleRate / 2)
        return std::nullopt;
    // Integer divisions: at 8000 samples per second 500 Hz gives 22 degrees (about 489 Hz).
    return 360 / (sampleRate / frequency);
}

std::optional<std::vector<uint8_t>> toneSamples(size_t count, int frequency, int sampleRate) {
    auto step = tonePhaseStep(frequency, sampleRate);
    if (!step)
        return std::nullopt;
    std::vector<uint8_t> samples(count);
    for (size_t k = 0; k < count; ++k) {
        int degrees = static_cast<int>((static_cast<uint64_t>(k) * *step) % 360);
        auto value =
            static_cast<int>(std::trunc(std::sin(degrees * std::numbers::pi / 180.0) * kPeak));
        // floor(v / 256) + 128, modulo 256: the arithmetic shift floors.
        samples[k] = static_cast<uint8_t>(((value >> 8) + 128) & 0xFF);
    }
    return samples;
}

int GenTone(const std::filesystem::path& target, int samples, int frequency, int sampleRate,
            int streamType, int gain) {
    if (samples < 0 || samples > kMaxToneSamples)
        return kToneNotWritten;
    auto pcm = toneSamples(static_cast<size_t>(samples), frequency, sampleRate);
    if (!pcm)
        return kToneNotWritten;
    auto stream = encodePcm8Stream(*pcm, streamType, gain);
    if (!stream)
        return kToneNotWritten;
    return writeShieldedStream(target, *stream) ? kToneWritten : kToneNotWritten;
}

}  // namespace pelmar::voice
