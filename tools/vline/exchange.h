// The virtual exchange: numbers, call set-up with ringing and caller ID, busy, no answer and
// no dial tone, and the audio of each connected call carried through the simulated line.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "call_tones.h"
#include "caller_number_responder.h"
#include "endpoint.h"
#include "line_path.h"

namespace vline {

struct ExchangeSettings {
    LineSettings line;
    // A ring every ringPeriodMs (for example 2 s ringing and 4 s pause); the first ring
    // firstRingMs after the dial; caller ID halfway through the first pause.
    int firstRingMs = 1000;
    int ringOnMs = 2000;
    int ringPeriodMs = 6000;
    int ringLimit = 8;       // rings before the caller hears "no answer"
    int busyDelayMs = 1500;  // time to recognise a busy tone
    // The call progress tones heard by line ends that listen to them, and what is heard after
    // the far end hung up (busy, dial or silence).
    ToneCountry tones = ToneCountry::ru;
    CallTone hangUpTone = CallTone::busy;
    // Set: the exchange answers the called side's caller-number requests (500 Hz) with the
    // caller's number, as exchanges in Russia do.
    std::optional<CallerNumberAnswer> callerNumberAnswer;
};

class Exchange : public Switchboard {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Exchange(ExchangeSettings settings);
    ~Exchange() override;

    // The endpoint stays owned by the caller and must outlive the exchange's use of it.
    // False when the number is taken.
    bool attach(Endpoint& endpoint);

    void dial(Endpoint& from, const std::string& digits) override;
    void answer(Endpoint& who) override;
    void hangUp(Endpoint& who) override;

    // The line goes away: every call ends, and everyone on it hears the far end hang up.
    void releaseAll();

    // Runs one 20 ms block: call progress due at `now`, then audio of every connected call.
    void runBlock(Clock::time_point now);
    // Number of calls that were connected and have ended.
    int completedCalls() const { return completedCalls_; }

  private:
    struct Call;
    struct Event {
        Clock::time_point due;
        std::function<void()> action;
    };

    void placeCall(Endpoint& from, const std::string& digits);
    void takeCall(Endpoint& who);
    void putDown(Endpoint& who);
    Call* callOf(const Endpoint& who);
    bool engaged(const Endpoint& who) const;
    void schedule(Clock::duration after, std::function<void()> action);
    void progressRinging(Call& call, Clock::time_point now);
    void endCall(Call& call, Endpoint* hungUpBy);
    void carryAudio(Call& call);
    static CallerInfo callerInfoFor(const Endpoint& caller);
    // One block of a call progress tone to an endpoint that listens to them.
    void hearTone(Endpoint& who, CallTone tone);
    void stopTone(const Endpoint& who);

    ExchangeSettings settings_;
    std::vector<Endpoint*> endpoints_;
    std::vector<std::unique_ptr<Call>> calls_;
    std::vector<Endpoint*> offHookAlone_;  // answered with nobody calling
    std::vector<Endpoint*> leftAlone_;     // still off hook after the far end hung up
    std::vector<std::pair<const Endpoint*, std::unique_ptr<CallToneSource>>> tones_;
    std::vector<Event> events_;
    Clock::time_point now_ = Clock::now();
    int completedCalls_ = 0;
    int nextSeed_ = 0;
};

}  // namespace vline
