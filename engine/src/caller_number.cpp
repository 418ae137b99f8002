// The caller's number asked of the exchange, as lines in Russia give it: a 500 Hz request into
// the line, the exchange's two-of-six answer recorded and decoded. Every window is measured on
// the steady clock (a wall-clock minute count would wrap each hour).
#include <algorithm>

#include "pelmar/engine/voice_session.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/dle_codes.h"
#include "pelmar/voice/caller_number_decoder.h"
#include "pelmar/voice/line_monitor.h"
#include "pelmar/voice/tone_generator.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr int kRequestSamples = 1600;
constexpr int kRequestHz = 500;
constexpr milliseconds kLongestFirstWindow{1000};
// With a delay this long the engine listens during the first window: an exchange may answer
// without being asked.
constexpr int kListenFirstFromMs = 550;
constexpr milliseconds kAnswerWindowEnd{2200};
constexpr milliseconds kLongestAnswerWindow{2500};
// The exchange answers for about two seconds from the request: a slow modem that leaves less
// than this of the window still gets this long to hear it.
constexpr milliseconds kShortestAnswerWindow{1000};
// The console's key: a one-second 400 Hz signal every five seconds.
constexpr int kHoldHz = 400;
constexpr milliseconds kHoldPeriod{5000};

int levelOf(int setting, int otherwise, bool quietFamily) {
    if (setting >= 1 && setting <= 31)
        return setting;
    return quietFamily ? 6 : otherwise;
}

}  // namespace

bool VoiceSession::sendNumberRequest(const std::filesystem::path& signal) {
    command(hashSet() ? "AT#VTX" : "AT+VTX", 10000);
    if (engine_.lastResult() != ResultWord::connect && engine_.lastResult() != ResultWord::vcon)
        return false;
    engine_.line().commAction(line::kClearOutput);
    return sendVoiceFile(signal, false);
}

int VoiceSession::listenForNumber(steady_clock::time_point until, std::string& number) {
    number.clear();
    const auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now());
    if (left.count() <= 0 || engine_.state().cancel || !startVoiceReceive())
        return voice::kNoCallerNumber;
    record(left);
    const auto answer = settings_.dataFolder / names::kWorkFolder / "~cidrsp.wav";
    return voice::RetNum(answer, number, settings_.numDigits, voiceFamily(family_).sampleRate);
}

bool VoiceSession::requestCallerId(int mode) {
    if (engine_.settings().english)
        return false;  // there the modem's caller ID between the rings gives the number
    EngineState& state = engine_.state();
    const auto t0 = steady_clock::now();
    const int digits = std::clamp(settings_.numDigits, 1, 15);
    const bool quietFamily = family_ == 2 && state.profile.variant;
    if (mode == 5)
        numberRequest_ = true;
    int result = voice::kNoCallerNumber;
    std::string number;
    const auto signal = settings_.dataFolder / names::kWorkFolder / "~cidrq.bin";
    std::error_code ignored;
    std::filesystem::create_directories(signal.parent_path(), ignored);
    const int rate = voiceFamily(family_).sampleRate;
    if (chooseCompression() &&
        voice::GenTone(signal, kRequestSamples, kRequestHz, rate, chosen_->streamType,
                       levelOf(settings_.numberRequestLevel, 20, quietFamily)) ==
            voice::kToneWritten) {
        const int delay = std::max(0, settings_.numberRequestDelayMs);
        const auto firstEnd = t0 + std::min<milliseconds>(milliseconds(delay), kLongestFirstWindow);
        if (delay >= kListenFirstFromMs) {
            result = listenForNumber(firstEnd, number);
        } else {
            ReadDeadline deadline = firstEnd;
            engine_.readUntil(deadline, [](std::string_view) { return false; });
            setCompression();
        }
        if (result != voice::kCallerNumberDecoded && !state.cancel && sendNumberRequest(signal)) {
            const auto now = steady_clock::now();
            const auto until = std::clamp(t0 + kAnswerWindowEnd, now + kShortestAnswerWindow,
                                          now + kLongestAnswerWindow);
            result = listenForNumber(until, number);
        }
    }
    const bool decoded = result == voice::kCallerNumberDecoded;
    if (decoded) {
        state.numberField = number;
    } else {
        traceEvent(" ERROR: (#" + std::to_string(result) + ") " + number.substr(0, 10));
        state.numberField = std::string(static_cast<size_t>(digits), 'X');
    }
    host_.callerIdentified(state.numberField);
    if (mode == 5 && chosen_ &&
        voice::GenTone(signal, rate, kHoldHz, rate, chosen_->streamType,
                       levelOf(settings_.numberRequestLevel, 24, quietFamily)) ==
            voice::kToneWritten)
        repeatNumberRequest(signal);
    numberRequest_ = false;
    std::filesystem::remove(signal, ignored);
    return decoded;
}

void VoiceSession::repeatNumberRequest(const std::filesystem::path& signal) {
    EngineState& state = engine_.state();
    const int type = chosen_->streamType;
    const int rate = voiceFamily(family_).sampleRate;
    voice::LineMonitor monitor;
    bool lineGone = false;
    while (numberRequest_ && !state.cancel && !lineGone && startVoiceReceive()) {
        const auto nextSignal = steady_clock::now() + kHoldPeriod;
        DleReader splitter;
        bool ended = false;
        std::string after;
        auto feed = [&](std::string_view bytes) {
            size_t n = bytes.size();
            for (size_t i = 0; i < bytes.size() && !ended; ++i)
                if (splitter.step(static_cast<uint8_t>(bytes[i])).kind == DleReader::Kind::end) {
                    n = i + 1;
                    ended = true;
                    after.append(bytes.substr(n));
                }
            // Busy or dial tone, by the modem's event or in the samples: the caller has gone.
            int heard = monitor.feed(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), n),
                                     type, rate);
            if (heard == voice::kMonitorBusy || heard == voice::kMonitorDialTone || heard > 399)
                lineGone = true;
            return ended || lineGone;
        };
        if (!afterConnect_.empty())
            feed(std::exchange(afterConnect_, {}));
        bool portFailed = false;
        while (!lineGone && !ended && numberRequest_ && !state.cancel &&
               steady_clock::now() < nextSignal) {
            ReadDeadline deadline = std::min(nextSignal, steady_clock::now() + milliseconds(200));
            portFailed = engine_.readUntil(deadline, feed) == ReadEnd::portFailed;
            lineGone = lineGone || portFailed;
        }
        if (portFailed)
            break;
        const bool modemEnded = ended;  // the modem ended its data of its own: the call is gone
        finishVoiceData(ended, after, feed);
        if (lineGone || modemEnded || !numberRequest_ || state.cancel)
            break;
        traceEvent(" > the caller's number asked again");
        sendNumberRequest(signal);
    }
    engine_.endSession(kEndSilentInformation);
}

}  // namespace pelmar::engine
