// A line end on the virtual exchange: a software modem on a pty or a built-in fax machine.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vline {

// Audio runs at 8000 samples/s in blocks of 20 ms.
inline constexpr int kSampleRate = 8000;
inline constexpr int kBlockSamples = 160;

// What the exchange tells the called party about the caller.
struct CallerInfo {
    std::string number;  // empty when the caller has none
    std::string date;    // MMDD
    std::string time;    // HHMM
    std::string name;    // empty when none is sent
};

class Endpoint;

// What an endpoint may ask of the exchange. Requests take effect at the next block, never
// inside the caller's own stack, so endpoints need not be re-entrant.
class Switchboard {
  public:
    virtual ~Switchboard() = default;
    virtual void dial(Endpoint& from, const std::string& digits) = 0;
    virtual void answer(Endpoint& who) = 0;
    virtual void hangUp(Endpoint& who) = 0;
};

class Endpoint {
  public:
    virtual ~Endpoint() = default;

    virtual const std::string& number() const = 0;
    // Short name for the log and result lines.
    virtual std::string label() const = 0;

    // Called party: alerting. ring is 1 for the first ring of a call.
    virtual void ring(int ring) = 0;
    // Called party: the caller's identity, sent between the first and the second ring.
    virtual void callerId(const CallerInfo& info) = 0;
    // Called party: the caller gave up before anyone answered.
    virtual void ringingStopped() = 0;
    // Called party: the answer went through; audio flows from now on.
    virtual void answered() = 0;
    // Caller: outcomes of a dial.
    virtual void connected() = 0;
    virtual void busy() = 0;
    virtual void noAnswer() = 0;
    virtual void noDialTone() = 0;
    // Either party: the other side hung up.
    virtual void farEndHungUp() = 0;

    // One block of audio to the line and one from it (both kBlockSamples long).
    virtual void transmit(std::span<int16_t> out) = 0;
    virtual void receive(std::span<const int16_t> in) = 0;

    // Work between blocks (port input and output, end of a session).
    virtual void poll() {}
    // True when the endpoint has finished all it was asked to do (a calling machine after its
    // call); the line can end when every such endpoint is done.
    virtual bool finished() const { return false; }

    // True for a line end that listens to the exchange's call progress tones (dial tone when
    // off hook alone, ring-back while its call rings, the hang-up tone after the far end left).
    virtual bool hearsCallProgress() const { return false; }
    // What the exchange presents of this caller to the called party: by default its number.
    virtual CallerInfo presentedIdentity() const { return {number(), {}, {}, {}}; }
};

}  // namespace vline
