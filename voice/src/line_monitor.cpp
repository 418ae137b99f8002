#include "pelmar/voice/line_monitor.h"

#include <new>

#include "stream_decoder.h"
#include "voice_events.h"

namespace pelmar::voice {

LineMonitor::LineMonitor() : decoder_(std::make_unique<detail::StreamDecoder>(false)) {}

LineMonitor::~LineMonitor() = default;

void LineMonitor::reset() {
    reader_.reset();
    decoderStarted_ = false;
    windowFill_ = 0;
    decodedSamples_ = 0;
}

int LineMonitor::feed(std::span<const uint8_t> bytes, int streamType, int sampleRate) {
    if (!decoderStarted_ || decoder_->streamType() != streamType) {
        decoder_->start(streamType);
        decoderStarted_ = true;
    }
    int result = kMonitorGoOn;
    for (uint8_t byte : bytes) {
        DleReader::Item item = reader_.step(byte);
        if (item.kind == DleReader::Kind::event) {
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
            continue;
        }
        if (item.kind != DleReader::Kind::data)
            continue;
        for (int16_t sample : decoder_->decode(item.byte)) {
            ++decodedSamples_;
            window_[windowFill_] = sample;
            if (++windowFill_ < kAnalysisWindow)
                continue;
            windowFill_ = 0;
            if (int tone = analyseToneWindow(window_, sampleRate); tone != 0)
                result = tone;
        }
    }
    if (result != kMonitorGoOn) {
        reset();
        return result;
    }
    if (decodedSamples_ >= kMonitorEnoughSamples) {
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
