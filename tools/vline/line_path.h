// One direction of the simulated phone line: latency, loss, a G.711 round trip and noise.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct awgn_state_s;

namespace vline {

enum class LineCodec { none, alaw, ulaw };

struct LineSettings {
    // Real lines have latency; with none, Class 1 programs race their own silence waits.
    int delayMs = 30;
    double lossDb = 0.0;
    std::optional<double> noiseDbm0;  // white noise added after the loss
    LineCodec codec = LineCodec::none;
    std::optional<double> echoLossDb;  // each side hears itself back this much quieter
    int seed = 1;
};

// Applies a named line model (clean, typical, noisy, poor) to settings; false when the name
// is unknown.
bool applyLineModel(const std::string& name, LineSettings& settings);

class LinePath {
  public:
    explicit LinePath(const LineSettings& settings, int seedOffset = 0);
    ~LinePath();
    LinePath(const LinePath&) = delete;
    LinePath& operator=(const LinePath&) = delete;

    // Passes one block through the line; in and out have the same length.
    void carry(std::span<const int16_t> in, std::span<int16_t> out);

  private:
    std::vector<int16_t> delay_;  // ring buffer holding the samples still on the way
    size_t delayPos_ = 0;
    float gain_ = 1.0f;
    LineCodec codec_;
    awgn_state_s* noise_ = nullptr;
};

}  // namespace vline
