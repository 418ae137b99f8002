// The Class 1 commands that switch the modem between HDLC signalling and page data, and the
// sending and reading of single frames over an engine's open port.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/engine/engine.h"
#include "pelmar/engine/frame_reader.h"

namespace pelmar::engine {

enum class Direction { transmit, receive };

// The waits of this layer; tests shorten them.
struct HdlcTimings {
    std::chrono::milliseconds connectWait{10000};  // CONNECT to +FTH/+FRH/+FTM/+FRM
    std::chrono::milliseconds framePause{200};     // before a frame is written
    std::chrono::milliseconds frameResultWait{15000};
    std::chrono::milliseconds frameReadWait{10000};
};

// A frame read back: address, control, FCF, FIF, two checksum octets, DLE ETX.
struct ReceivedFrame {
    std::string bytes;
    std::optional<ResultWord> result;  // the modem's verdict, for the caller's reply line
    uint8_t control() const { return bytes.size() > 1 ? static_cast<uint8_t>(bytes[1]) : 0; }
    uint8_t fcf() const { return bytes.size() > 2 ? static_cast<uint8_t>(bytes[2]) : 0; }
    bool final() const { return control() == 0x13; }
};

class HdlcLink {
  public:
    HdlcLink(Engine& engine, EngineHost& host, Engine::TraceClock traceClock = traceTimeNow,
             HdlcTimings timings = {});

    // AT+FTH=3 or AT+FRH=3, repeated up to extraAttempts more times on a result other than
    // CONNECT. A time-out or Stop gives up at once.
    bool openHdlc(int extraAttempts, Direction direction);
    // AT+FTM=<rate> or AT+FRM=<rate>, up to 4 attempts.
    bool openPageData(Direction direction, int rateCode);
    // Writes one frame after the pause, traces it and waits for CONNECT (more frames follow)
    // or OK (final frame).
    bool sendFrame(std::string_view frame, std::string_view identityText);
    // Reads one frame after CONNECT to AT+FRH=3; true when the modem confirmed it with OK.
    bool readFrame(ReceivedFrame& frame);
    // The trace line of a received frame, for frame kinds that have a name.
    void traceFrame(uint8_t fcf, std::string_view text);

  private:
    bool openWith(const std::string& command, int attempts);
    bool traceOn() const { return engine_.settings().showTrace; }

    Engine& engine_;
    EngineHost& host_;
    Engine::TraceClock traceClock_;
    HdlcTimings timings_;
};

// The flat forms over a link.
inline bool OpenHdlc(HdlcLink& link, int extraAttempts, Direction direction) {
    return link.openHdlc(extraAttempts, direction);
}
inline bool OpenPageData(HdlcLink& link, Direction direction, int rateCode) {
    return link.openPageData(direction, rateCode);
}
inline bool ReadFrame(HdlcLink& link, ReceivedFrame& frame) {
    return link.readFrame(frame);
}
inline void TraceFrame(HdlcLink& link, uint8_t fcf, std::string_view text) {
    link.traceFrame(fcf, text);
}

}  // namespace pelmar::engine
