// Listening to a line without recording: fax calling, busy and dial tones reported by the modem,
// busy and dial tones found in the samples, or enough sound with neither.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "pelmar/platform/dle_reader.h"
#include "pelmar/voice/period_bands.h"

namespace pelmar::voice {

namespace detail {
class StreamDecoder;
class SampleWindows;
}

// Results of `WFM`; kTone450 and kTone425 (period_bands.h) are results too.
enum MonitorResult : int {
    kMonitorGoOn = 0,
    kMonitorFaxTone = 1,   // DLE "c" or "e"
    kMonitorBusy = 2,      // DLE "b"
    kMonitorDialTone = 3,  // DLE "d"
    kMonitorEnough = 10,   // enough sound heard without an event
    kMonitorNoMemory = -1,
};

// Sound enough to give up listening: just over 4.6 s at 8000 samples per second. Only decoded
// samples count, not the bytes that carried events.
inline constexpr uint64_t kMonitorEnoughSamples = 36865;

class LineMonitor {
  public:
    LineMonitor();
    ~LineMonitor();
    LineMonitor(const LineMonitor&) = delete;
    LineMonitor& operator=(const LineMonitor&) = delete;

    // One read from the modem. Anything but kMonitorGoOn is final, and the monitor starts
    // afresh on the next read. Events and tones in one read: the later replaces the earlier.
    int feed(std::span<const uint8_t> bytes, int streamType, int sampleRate);
    // Abandons the monitoring: the next read starts afresh.
    void reset();

    uint64_t decodedSamples() const;

  private:
    DleReader reader_;
    std::unique_ptr<detail::StreamDecoder> decoder_;
    bool decoderStarted_ = false;
    std::unique_ptr<detail::SampleWindows> windows_;
};

// The process-wide monitor: its buffers exist from the first `WFM` until a final result or
// `FreeTBuffer`.
int WFM(std::span<const uint8_t> bytes, int streamType, int sampleRate);
void FreeTBuffer();

}  // namespace pelmar::voice
