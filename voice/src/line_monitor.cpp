/*
 * Watches incoming modem voice data for call-progress signals. LineMonitor splits the bytes with a
 * DLE reader into audio and escaped events. Audio goes through a StreamDecoder into analysis
 * windows that are checked for 425 and 450 Hz tones, while fax, busy and dial-tone events map
 * straight to results. WFM keeps one monitor per process: it creates the monitor on the first call
 * and discards it after any final result. FreeTBuffer discards it on demand.
 */
#include "pelmar/voice/line_monitor.h"

#include <new>

#include "sample_windows.h"
#include "stream_decoder.h"
#include "voice_events.h"

namespace pelmar::voice {

LineMonitor::LineMonitor()
    : decoder_(std::make_unique<detail::StreamDecoder>(false)),
      windows_(std::make_unique<detail::SampleWindows>()) {}

LineMonitor::~LineMonitor() = default;

uint64_t LineMonitor::decodedSamples() const {
    return windows_->samples();
}

void LineMonitor::reset() {
    reader_.reset();
    decoderStarted_ = false;
    windows_->reset();
}

int LineMonitor::feed(std::span<const uint8_t> bytes, int streamType, int sampleRate) {
    // The decoder restarts on the first feed after a reset and whenever the stream type changes.
    // The sample rate can change from call to call without a restart.
    if (!decoderStarted_ || decoder_->streamType() != streamType) {
        decoder_->start(streamType);
        decoderStarted_ = true;
    }
    int result = kMonitorGoOn;
    reader_.scan(
        bytes,
        [&](std::span<const uint8_t> data) {
            windows_->feed(*decoder_, data, [&](detail::SampleWindows::Window window) {
                // Later tones and events overwrite earlier ones, so the last detection in a chunk
                // wins.
                if (int tone = analyseToneWindow(window, sampleRate); tone != 0)
                    result = tone;
            });
        },
        [&](DleReader::Item item) {
            if (item.kind != DleReader::Kind::event)
                return;
            switch (detail::classifyVoiceEvent(item.byte)) {
                case detail::VoiceEvent::faxTone:
                    result = kMonitorFaxTone;
                    break;
                case detail::VoiceEvent::busy:
                    result = kMonitorBusy;
                    break;
                case detail::VoiceEvent::dialTone:
                    result = kMonitorDialTone;
                    break;
                default:
                    break;  // keys, quiet and the rest mean nothing here
            }
        });
    if (result != kMonitorGoOn) {
        // Resetting before returning makes the next feed start with a fresh decoder and sample
        // count.
        reset();
        return result;
    }
    // The sample count builds up across feeds until a reset.
    if (windows_->samples() >= kMonitorEnoughSamples) {
        reset();
        return kMonitorEnough;
    }
    return kMonitorGoOn;
}

namespace {

std::unique_ptr<LineMonitor>& processMonitor() {
    static std::unique_ptr<LineMonitor> monitor;
    return monitor;
}

}  // namespace

int WFM(std::span<const uint8_t> bytes, int streamType, int sampleRate) {
    auto& monitor = processMonitor();
    if (!monitor) {
        try {
            monitor = std::make_unique<LineMonitor>();
        } catch (const std::bad_alloc&) {
            return kMonitorNoMemory;
        }
    }
    int result = monitor->feed(bytes, streamType, sampleRate);
    if (result != kMonitorGoOn)
        monitor.reset();  // the buffers go with a final result
    return result;
}

void FreeTBuffer() {
    processMonitor().reset();
}

}  // namespace pelmar::voice
