/*
 * Connects attached endpoints by number, each Call owned by calls_ holding only pointers to
 * endpoints the caller keeps alive. Endpoint requests (dial, answer, hangUp) are queued as events
 * and carried out at the start of the next runBlock. Each block then ends or advances failing and
 * ringing calls, carries audio for connected ones, and feeds call progress tones to listeners.
 * Removing a call from calls_ frees it and its line paths, so code that removes one copies what it
 * needs beforehand.
 */
#include "exchange.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "vline_log.h"

namespace vline {

// One call from dial to end; `state` decides which of the fields below are in use, and a failing
// call never has a callee.
struct Exchange::Call {
    enum class State { failing, ringing, connected };
    Endpoint* caller = nullptr;
    Endpoint* callee = nullptr;
    State state = State::ringing;
    // failing: what the caller hears at `due`
    std::function<void(Endpoint&)> outcome;
    Clock::time_point due;
    // ringing
    int rings = 0;
    Clock::time_point callerIdAt;
    bool callerIdSent = false;
    // connected: forward runs caller to callee, backward the other way
    std::unique_ptr<LinePath> forward, backward, callerEcho, calleeEcho;
    std::unique_ptr<CallerNumberResponder> numberResponder;  // with the exchange's answer on
};

namespace {

// Keeps 0-9, '*' and '#' up to the first ';', so "T555-12,3;4" gives "555123"; endpoint numbers go
// through it too, so "555-12" and "55512" match.
std::string dialledDigits(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '*' || c == '#')
            digits += c;
        // A ';' ends the number (dial and stay in command mode); modifiers (T, P, W, ',') are
        // skipped like a real modem's dialler does.
        if (c == ';')
            break;
    }
    return digits;
}

// Adds sample by sample with saturation, for example 30000 + 5000 gives 32767, over the shorter of
// the two spans.
void mixInto(std::span<int16_t> into, std::span<const int16_t> extra) {
    for (size_t i = 0; i < into.size() && i < extra.size(); ++i)
        into[i] = static_cast<int16_t>(std::clamp(into[i] + extra[i], -32768, 32767));
}

}  // namespace

Exchange::Exchange(ExchangeSettings settings) : settings_(std::move(settings)) {}
Exchange::~Exchange() = default;

// Numbers are compared as dialled digits; a number with no digits is always accepted but can never
// be dialled, since placeCall needs non-empty digits.
bool Exchange::attach(Endpoint& endpoint) {
    std::string number = dialledDigits(endpoint.number());
    if (!number.empty())
        for (Endpoint* other : endpoints_)
            if (dialledDigits(other->number()) == number)
                return false;
    endpoints_.push_back(&endpoint);
    return true;
}

// placeCall keeps each endpoint in at most one call, so the first match is its call.
Exchange::Call* Exchange::callOf(const Endpoint& who) {
    for (auto& call : calls_)
        if (call->caller == &who || call->callee == &who)
            return call.get();
    return nullptr;
}

// An endpoint in leftAlone_ does not count as engaged.
bool Exchange::engaged(const Endpoint& who) const {
    for (const auto& call : calls_)
        if (call->caller == &who || call->callee == &who)
            return true;
    return std::find(offHookAlone_.begin(), offHookAlone_.end(), &who) != offHookAlone_.end();
}

// Times are relative to the last runBlock's `now`; a zero delay runs in the next runBlock.
void Exchange::schedule(Clock::duration after, std::function<void()> action) {
    events_.push_back({now_ + after, std::move(action)});
}

// Only a presented number equal to the endpoint's own is reduced to dialled digits; a different
// presented number passes as given. At 14:05 on 3 March, date is "0303" and time "1405".
CallerInfo Exchange::callerInfoFor(const Endpoint& caller) {
    CallerInfo info = caller.presentedIdentity();
    if (info.number == caller.number())
        info.number = dialledDigits(caller.number());
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char date[8], time[8];
    std::strftime(date, sizeof date, "%m%d", &local);
    std::strftime(time, sizeof time, "%H%M", &local);
    info.date = date;
    info.time = time;
    return info;
}

// Requests from endpoints arrive from deep inside SpanDSP's callbacks; they are carried out at
// the start of the next block.
void Exchange::dial(Endpoint& from, const std::string& digits) {
    schedule({}, [this, &from, digits] { placeCall(from, digits); });
}

void Exchange::answer(Endpoint& who) {
    schedule({}, [this, &who] { takeCall(who); });
}

void Exchange::hangUp(Endpoint& who) {
    schedule({}, [this, &who] { putDown(who); });
}

void Exchange::placeCall(Endpoint& from, const std::string& text) {
    if (callOf(from))
        return;  // already in a call: a second dial means nothing
    // A dial takes the endpoint off its lone off-hook or left-alone state and silences its tone.
    std::erase(offHookAlone_, &from);
    std::erase(leftAlone_, &from);
    stopTone(from);
    std::string digits = dialledDigits(text);
    Endpoint* target = nullptr;
    // attach refuses duplicate non-empty numbers, so at most one endpoint matches.
    if (!digits.empty())
        for (Endpoint* e : endpoints_)
            if (dialledDigits(e->number()) == digits)
                target = e;
    logLine(from.label() + ": dials \"" + digits + "\"" + (target ? " -> " + target->label() : ""));

    auto call = std::make_unique<Call>();
    call->caller = &from;
    if (!target) {
        call->state = Call::State::failing;
        call->due = now_ + std::chrono::milliseconds(500);
        call->outcome = [](Endpoint& e) { e.noDialTone(); };
    } else if (target == &from || engaged(*target)) {
        // Calling one's own number, or a number in a call: the busy tone.
        call->state = Call::State::failing;
        call->due = now_ + std::chrono::milliseconds(settings_.busyDelayMs);
        call->outcome = [](Endpoint& e) { e.busy(); };
    } else {
        call->callee = target;
        call->due = now_ + std::chrono::milliseconds(settings_.firstRingMs);
    }
    calls_.push_back(std::move(call));
}

// Only the callee of a ringing call connects it; an endpoint in any other call is ignored; one in
// no call goes off hook alone.
void Exchange::takeCall(Endpoint& who) {
    Call* call = callOf(who);
    if (call && call->callee == &who && call->state == Call::State::ringing) {
        call->state = Call::State::connected;
        // Each connected call takes four seeds, the two directions using seed and seed + 1, so
        // directions and successive calls differ.
        int seed = nextSeed_;
        nextSeed_ += 4;
        call->forward = std::make_unique<LinePath>(settings_.line, seed);
        call->backward = std::make_unique<LinePath>(settings_.line, seed + 1);
        if (settings_.line.echoLossDb) {
            // Echo paths carry only the round-trip delay and the echo loss.
            LineSettings echo;
            echo.delayMs = 2 * settings_.line.delayMs;
            echo.lossDb = *settings_.line.echoLossDb;
            call->callerEcho = std::make_unique<LinePath>(echo);
            call->calleeEcho = std::make_unique<LinePath>(echo);
        }
        Endpoint* caller = call->caller;
        if (settings_.callerNumberAnswer)
            call->numberResponder = std::make_unique<CallerNumberResponder>(
                dialledDigits(caller->number()), *settings_.callerNumberAnswer);
        stopTone(*caller);
        logLine(who.label() + ": answers " + caller->label());
        who.answered();
        caller->connected();
        return;
    }
    if (call)
        return;
    // Off hook with nobody calling: the modem hears silence until it gives up.
    offHookAlone_.push_back(&who);
    who.answered();
}

// The callee putting down a ringing call leaves it ringing until the caller hangs up or ringLimit
// is reached.
void Exchange::putDown(Endpoint& who) {
    std::erase(offHookAlone_, &who);
    std::erase(leftAlone_, &who);
    stopTone(who);
    Call* call = callOf(who);
    if (!call)
        return;
    if (call->state == Call::State::ringing && call->callee == &who)
        return;  // rings on
    endCall(*call, &who);
}

// For a connected call, the other side is told and, if it listens to tones, hears hangUpTone from
// the next block. A ringing callee is told only if it has rung. A failing call's outcome is simply
// dropped. `call` is freed by the final erase.
void Exchange::endCall(Call& call, Endpoint* hungUpBy) {
    if (call.state == Call::State::connected) {
        ++completedCalls_;
        Endpoint* other = hungUpBy == call.caller ? call.callee : call.caller;
        logLine(hungUpBy->label() + ": hangs up");
        other->farEndHungUp();
        if (other->hearsCallProgress())
            leftAlone_.push_back(other);
    } else if (call.state == Call::State::ringing && call.rings > 0) {
        call.callee->ringingStopped();
    }
    std::erase_if(calls_, [&call](const auto& c) { return c.get() == &call; });
}

// calls_ is emptied before any endpoint is told. The caller hears the far end hang up in every
// state, even ringing or failing.
void Exchange::releaseAll() {
    std::vector<std::unique_ptr<Call>> calls = std::move(calls_);
    calls_.clear();
    events_.clear();
    for (auto& call : calls) {
        call->caller->farEndHungUp();
        if (call->state == Call::State::connected)
            call->callee->farEndHungUp();
        else if (call->callee && call->rings > 0)
            call->callee->ringingStopped();
    }
    std::vector<Endpoint*> alone = std::move(offHookAlone_);
    offHookAlone_.clear();
    leftAlone_.clear();
    tones_.clear();
    for (Endpoint* endpoint : alone)
        endpoint->farEndHungUp();
}

// With the defaults and a dial at 0 s, ring 1 comes at 1 s, caller ID at 1 + 2 + 4/3 ≈ 4.33 s,
// further rings every 6 s, and after ring 8 at 43 s the call ends with no answer at 49 s.
void Exchange::progressRinging(Call& call, Clock::time_point now) {
    // Checked before `due` so caller ID goes out in its own block even between rings.
    if (call.rings > 0 && !call.callerIdSent && now >= call.callerIdAt) {
        call.callerIdSent = true;
        call.callee->callerId(callerInfoFor(*call.caller));
    }
    if (now < call.due)
        return;
    if (call.rings >= settings_.ringLimit) {
        logLine(call.caller->label() + ": no answer");
        Endpoint* caller = call.caller;
        Endpoint* callee = call.callee;
        // The call is removed before the endpoints are told, so their reactions see no call.
        std::erase_if(calls_, [&call](const auto& c) { return c.get() == &call; });
        callee->ringingStopped();
        caller->noAnswer();
        return;
    }
    ++call.rings;
    if (call.rings == 1) {
        // Caller ID travels in the first pause between rings.
        int pause = settings_.ringPeriodMs - settings_.ringOnMs;
        call.callerIdAt = now + std::chrono::milliseconds(settings_.ringOnMs + pause / 3);
    }
    call.due += std::chrono::milliseconds(settings_.ringPeriodMs);
    call.callee->ring(call.rings);
}

// Both sides transmit before either receives; each direction passes through its own LinePath. With
// echo on, each side also hears its own signal back after the round trip. The number responder
// listens to what the callee sends before the line and adds its answer to what the callee
// receives.
void Exchange::carryAudio(Call& call) {
    std::array<int16_t, kBlockSamples> fromCaller{}, fromCallee{}, toCaller{}, toCallee{}, echo{};
    call.caller->transmit(fromCaller);
    call.callee->transmit(fromCallee);
    call.forward->carry(fromCaller, toCallee);
    call.backward->carry(fromCallee, toCaller);
    if (call.callerEcho) {
        call.callerEcho->carry(fromCaller, echo);
        mixInto(toCaller, echo);
        call.calleeEcho->carry(fromCallee, echo);
        mixInto(toCallee, echo);
    }
    if (call.numberResponder) {
        const int before = call.numberResponder->answers();
        call.numberResponder->heard(fromCallee);
        call.numberResponder->mixInto(toCallee);
        if (call.numberResponder->answers() != before)
            logLine(call.callee->label() + ": caller's number sent on request");
    }
    call.caller->receive(toCaller);
    call.callee->receive(toCallee);
}

// Due events are moved out before any runs, so requests they schedule wait for the next block.
void Exchange::runBlock(Clock::time_point now) {
    now_ = now;
    std::vector<Event> due;
    for (auto it = events_.begin(); it != events_.end();) {
        if (it->due <= now) {
            due.push_back(std::move(*it));
            it = events_.erase(it);
        } else {
            ++it;
        }
    }
    for (Event& event : due)
        event.action();

    // Work on a snapshot: outcomes may end calls while we walk them.
    std::vector<Call*> snapshot;
    for (auto& call : calls_)
        snapshot.push_back(call.get());
    auto alive = [this](const Call* call) {
        return std::any_of(calls_.begin(), calls_.end(),
                           [call](const auto& c) { return c.get() == call; });
    };
    for (Call* call : snapshot) {
        if (!alive(call))
            continue;  // ended meanwhile
        if (call->state == Call::State::failing && now >= call->due) {
            Endpoint* caller = call->caller;
            // The outcome is moved out because erasing the call destroys it.
            auto outcome = std::move(call->outcome);
            stopTone(*caller);
            std::erase_if(calls_, [call](const auto& c) { return c.get() == call; });
            outcome(*caller);
        } else if (call->state == Call::State::ringing) {
            progressRinging(*call, now);
        }
    }
    // Taken afresh so calls ended above are left out.
    snapshot.clear();
    for (auto& call : calls_)
        snapshot.push_back(call.get());
    for (Call* call : snapshot)
        if (alive(call) && call->state == Call::State::connected)
            carryAudio(*call);
    // A lone off-hook endpoint that ignores call progress hears silence and what it sends goes
    // nowhere.
    std::array<int16_t, kBlockSamples> scratch{}, silence{};
    for (Endpoint* alone : offHookAlone_) {
        if (alone->hearsCallProgress()) {
            hearTone(*alone, CallTone::dial);
            continue;
        }
        alone->transmit(scratch);
        alone->receive(silence);
    }
    // A ringing caller hears ring-back only once the first ring has gone out; before that,
    // CallTone::none.
    for (auto& call : calls_)
        if (call->state == Call::State::ringing && call->caller->hearsCallProgress())
            hearTone(*call->caller, call->rings > 0 ? CallTone::ringBack : CallTone::none);
    // Endpoints that stopped listening leave leftAlone_ for good.
    std::erase_if(leftAlone_, [](Endpoint* e) { return !e->hearsCallProgress(); });
    for (Endpoint* alone : leftAlone_)
        hearTone(*alone, settings_.hangUpTone);
}

// One tone source per endpoint: the same tone carries on across blocks, a different one replaces
// the source and starts from its beginning. What the endpoint sends is discarded.
void Exchange::hearTone(Endpoint& who, CallTone tone) {
    auto it = std::find_if(tones_.begin(), tones_.end(),
                           [&who](const auto& entry) { return entry.first == &who; });
    if (it == tones_.end() || it->second->tone() != tone) {
        if (it != tones_.end())
            tones_.erase(it);
        tones_.emplace_back(&who, std::make_unique<CallToneSource>(settings_.tones, tone));
        it = tones_.end() - 1;
    }
    std::array<int16_t, kBlockSamples> scratch{}, heard{};
    it->second->fill(heard);
    who.transmit(scratch);
    who.receive(heard);
}

// The next hearTone for this endpoint starts its tone afresh.
void Exchange::stopTone(const Endpoint& who) {
    std::erase_if(tones_, [&who](const auto& entry) { return entry.first == &who; });
}

}  // namespace vline
