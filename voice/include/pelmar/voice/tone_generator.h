// Tone streams for the modem to play (the caller-number request's tones): a sine in whole
// degrees per sample, coded for a stream type with the gain and DLE-shielded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pelmar::voice {

enum ToneResult : int {
    kToneNotWritten = 0,
    kToneWritten = 1,
};

// The phase step per sample in whole degrees: 360 div (rate div frequency). Nothing for a
// frequency of 0 or above half the rate, or a rate that is not positive.
std::optional<int> tonePhaseStep(int frequency, int sampleRate);

// The 8-bit samples of the tone; nothing when tonePhaseStep() gives nothing.
std::optional<std::vector<uint8_t>> toneSamples(size_t count, int frequency, int sampleRate);

// Writes the tone as a DLE-shielded stream of type 1, 3, 6, 7, 8, 9 or 17 to `target` (created
// or replaced): kToneWritten, or kToneNotWritten with no file for a frequency the rate cannot
// carry, another stream type, too few samples for an IMA block, or a write failure.
int GenTone(const std::filesystem::path& target, int samples, int frequency, int sampleRate,
            int streamType, int gain);

}  // namespace pelmar::voice
