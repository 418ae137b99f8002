/*
 * Drives the modem's Class 1 HDLC and page-data carriers. Commands that open a carrier are retried
 * until the modem answers CONNECT. Each frame written is confirmed by the modem's result. Frames
 * read are put together by a FrameReader from the bytes left by the previous reply, then from
 * fresh bytes. state.leftover carries bytes from one reply into the next read, and hdlcCarrierOn
 * records whether a transmit carrier is still open.
 */
#include "pelmar/engine/hdlc_link.h"

#include <thread>

#include "pelmar/engine/frame_trace.h"
#include "pelmar/engine/t30_frames.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

HdlcLink::HdlcLink(Engine& engine, EngineHost& host, Engine::TraceClock traceClock,
                   HdlcTimings timings)
    : engine_(engine), host_(host), traceClock_(std::move(traceClock)), timings_(timings) {}

bool HdlcLink::openWith(const std::string& command, int attempts) {
    // Each attempt sends the command again, and a result other than CONNECT leads to another try.
    // A Stop, or no reply in time, ends the loop at once with false.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (engine_.state().cancel)
            return false;
        engine_.sendModemCommand(command);
        if (!engine_.waitModemReply(ReplyLimit::after(timings_.connectWait)))
            return false;
        if (engine_.lastResult() == ResultWord::connect)
            return true;
    }
    return false;
}

bool HdlcLink::openHdlc(int extraAttempts, Direction direction) {
    bool transmit = direction == Direction::transmit;
    // A negative extraAttempts is clamped, so there is always at least one try. Code 3 is V.21 at
    // 300 bit/s in the modulation table.
    bool open = openWith(transmit ? "AT+FTH=3" : "AT+FRH=3", std::max(0, extraAttempts) + 1);
    // An interrupted session must still close the frame with DLE ETX.
    if (open && transmit)
        engine_.state().hdlcCarrierOn = true;
    return open;
}

bool HdlcLink::openPageData(Direction direction, int rateCode) {
    std::string command = direction == Direction::transmit ? "AT+FTM=" : "AT+FRM=";
    return openWith(command + std::to_string(rateCode), 4);
}

bool HdlcLink::sendFrame(std::string_view frame, std::string_view identityText) {
    if (frame.size() < 5 || engine_.state().cancel)
        return false;
    std::this_thread::sleep_for(timings_.framePause);
    if (engine_.line().writeComm(frame) != frame.size())
        return false;
    if (traceOn())
        host_.trace(eventLine(traceClock_(), sentFrameText(frame, identityText)));
    // frame[1] exists because frames shorter than 5 bytes were refused. A final frame is confirmed
    // by OK and clears hdlcCarrierOn. Any other frame is confirmed by CONNECT, with the carrier
    // staying up for the next frame.
    bool final = static_cast<uint8_t>(frame[1]) == kControlFinal;
    if (!engine_.waitModemReply(ReplyLimit::after(timings_.frameResultWait)))
        return false;
    ResultWord expected = final ? ResultWord::ok : ResultWord::connect;
    if (engine_.lastResult() != expected)
        return false;
    if (final)
        engine_.state().hdlcCarrierOn = false;
    return true;
}

bool HdlcLink::readFrame(ReceivedFrame& frame) {
    FrameReader reader;
    EngineState& state = engine_.state();
    // The leftover bytes are fed first, so a frame already received in full is returned without
    // waiting on the port. The bytes after its result are stored back for the next read.
    reader.feed(state.leftover);
    state.leftover.clear();
    if (reader.state() == FrameReadState::incomplete) {
        ReadDeadline deadline = steady_clock::now() + timings_.frameReadWait;
        auto take = [&](std::string_view fresh) {
            reader.feed(fresh);
            return reader.state() != FrameReadState::incomplete;
        };
        if (engine_.readUntil(deadline, take, [&] { return state.cancel.load(); }) != ReadEnd::done)
            return false;
    }
    state.leftover = reader.leftover();
    frame.result = reader.result();
    frame.bytes = reader.frame();
    return reader.state() == FrameReadState::frame;
}

void HdlcLink::traceFrame(uint8_t fcf, std::string_view text) {
    if (!traceOn())
        return;
    std::string line = receivedFrameLine(traceClock_(), fcf, text);
    if (!line.empty())
        host_.trace(line);
}

}  // namespace pelmar::engine
