// Cuts the samples of a modem's data bytes into windows of 505 (one IMA block, one tone
// analysis), whatever the bytes' split into reads: each full window goes to the caller at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "pelmar/voice/period_bands.h"
#include "stream_decoder.h"

namespace pelmar::voice::detail {

class SampleWindows {
  public:
    using Window = std::span<const int16_t, kAnalysisWindow>;

    void reset() {
        fill_ = 0;
        samples_ = 0;
    }
    // Samples decoded since reset().
    uint64_t samples() const { return samples_; }

    // Decodes data bytes (already unshielded) and calls onWindow(Window) for every window they
    // complete.
    template <class OnWindow>
    void feed(StreamDecoder& decoder, std::span<const uint8_t> data, OnWindow&& onWindow) {
        // One sample a byte: decoded straight into the window.
        while (!data.empty()) {
            size_t n = std::min(data.size(), kAnalysisWindow - fill_);
            if (!decoder.decodeEachByte(data.first(n), window_.data() + fill_))
                break;
            data = data.subspan(n);
            fill_ += n;
            samples_ += n;
            if (fill_ == kAnalysisWindow) {
                fill_ = 0;
                onWindow(Window(window_));
            }
        }
        while (!data.empty())
            take(decoder.decodeSome(data), onWindow);
    }

  private:
    template <class OnWindow>
    void take(std::span<const int16_t> samples, OnWindow& onWindow) {
        while (!samples.empty()) {
            size_t n = std::min(samples.size(), kAnalysisWindow - fill_);
            std::copy_n(samples.begin(), n, window_.begin() + static_cast<std::ptrdiff_t>(fill_));
            samples = samples.subspan(n);
            fill_ += n;
            samples_ += n;
            if (fill_ == kAnalysisWindow) {
                fill_ = 0;
                onWindow(Window(window_));
            }
        }
    }

    std::array<int16_t, kAnalysisWindow> window_{};
    size_t fill_ = 0;
    uint64_t samples_ = 0;
};

}  // namespace pelmar::voice::detail
