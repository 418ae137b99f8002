// Receiving voice: the receive command, recording the caller until a stop reason, ending the
// voice data, and storing the message in "InBox" in the chosen format.
#include <algorithm>

#include "pelmar/engine/receive_rules.h"
#include "pelmar/engine/voice_session.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/dated_file_name.h"
#include "pelmar/platform/dle_codes.h"
#include "pelmar/voice/period_bands.h"
#include "pelmar/voice/voice_recorder.h"
#include "pelmar/voice/wave_convert.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

namespace {

// A modem that sends nothing at all for this long while recording has lost the call.
constexpr seconds kSilentModemLimit{10};

VoiceStop stopOf(int result) {
    switch (result) {
        case voice::kRecordEnd:
            return VoiceStop::endOfData;
        case voice::kRecordFaxTone:
            return VoiceStop::faxTone;
        case voice::kRecordBusy:
        case voice::kTone450:
            return VoiceStop::busy;
        case voice::kRecordQuiet:
            return VoiceStop::quiet;
        case voice::kRecordDialTone:
        case voice::kTone425:
            return VoiceStop::dialTone;
        default:
            return VoiceStop::none;
    }
}

// A free name "InBox/<date>_<hhmmss>.wav" (a second message in the same second gets "-2"...).
std::filesystem::path messagePath(const std::filesystem::path& inBox, const std::string& stem) {
    std::error_code ignored;
    for (int n = 1; n < 100; ++n) {
        auto path = inBox / (n == 1 ? stem + ".wav" : stem + "-" + std::to_string(n) + ".wav");
        if (!std::filesystem::exists(path, ignored))
            return path;
    }
    return inBox / (stem + ".wav");
}

}  // namespace

bool VoiceSession::startVoiceReceive(bool setOnly) {
    afterConnect_.clear();
    if (!setCompression())
        return false;
    if (setOnly)
        return true;
    command(hashSet() ? "AT#VRX" : "AT+VRX", 7000);
    bool connected =
        engine_.lastResult() == ResultWord::connect || engine_.lastResult() == ResultWord::vcon;
    if (connected) {
        // The first sound may have come with the CONNECT; the line end after the word is
        // not sound (two bytes too many would shift every IMA ADPCM block).
        std::string_view rest = engine_.state().leftover;
        if (rest.starts_with('\r'))
            rest.remove_prefix(1);
        if (rest.starts_with('\n'))
            rest.remove_prefix(1);
        afterConnect_ = rest;
    }
    return connected;
}

void VoiceSession::stopVoice() {
    // "#": one DLE ends the data; "+V": DLE "!", with a "!" on each side so that a lone DLE
    // left in the modem's parser pairs with the first one harmlessly.
    engine_.line().writeComm(hashSet() ? std::string(1, kDleByte) : std::string("!\x10!"));
    traceEvent(" > 10");
}

bool VoiceSession::awaitResult(std::string leftover, int milliseconds) {
    if (std::optional<ResultMatch> match = findResultWord(leftover))
        return true;
    return engine_.waitModemReply(wait(milliseconds));
}

void VoiceSession::finishVoiceData(bool& ended, std::string& after,
                                   const std::function<bool(std::string_view)>& feed) {
    EngineState& state = engine_.state();
    const bool wasCancelled = state.cancel;
    state.cancel = false;  // the data is ended properly also after the Stop
    if (!ended) {
        stopVoice();
        ReadDeadline deadline =
            steady_clock::now() +
            milliseconds(static_cast<int>(10000 * engine_.settings().fixedWaitScale));
        engine_.readUntil(deadline, [&](std::string_view bytes) {
            feed(bytes);
            return ended;
        });
    }
    if (ended)
        awaitResult(after, 10000);
    state.cancel = wasCancelled || state.cancel;
}

int VoiceSession::recordMessage(int limitSeconds) {
    return record(milliseconds(std::max(0, limitSeconds) * 1000));
}

int VoiceSession::record(milliseconds limit) {
    EngineState& state = engine_.state();
    voice::VoiceRecorder recorder(settings_.dataFolder);
    bool began = recorder.begin([this, &state](char key) {
        keys_ += key;
        host_.keyPressed(key);
        if (state.dtmfCollection)
            state.dtmfDigits += key;
    });
    if (!began) {
        engine_.endSession(kEndFailure);
        return kRecordFailed;
    }
    recording_ = true;
    lastStop_ = VoiceStop::none;
    const bool shown = limit.count() == 0;
    if (shown) {
        host_.recordIndicator(true);
        showStatus(StatusText::recordSeconds, StatusColour::normal, "0");
    }
    // "VRecTime" 0 means no limit of its own, but a recording is never endless.
    const milliseconds cap =
        limit.count() > 0 ? limit
        : settings_.recordLimitSeconds > 0
            ? seconds(std::min(settings_.recordLimitSeconds, kLongestRecordingSeconds))
            : seconds(kLongestRecordingSeconds);
    const int type = chosen_ ? chosen_->streamType : 17;
    const int rate = voiceFamily(family_).sampleRate;
    const bool reasonsCount = limit.count() == 0 && !byHand_;

    DleReader splitter;  // finds DLE ETX, so that the result after it is not lost
    bool ended = false;
    std::string after;
    auto lastData = steady_clock::now();
    auto feed = [&](std::string_view bytes) {
        lastData = steady_clock::now();
        size_t n = bytes.size();
        for (size_t i = 0; i < bytes.size() && !ended; ++i)
            if (splitter.step(static_cast<uint8_t>(bytes[i])).kind == DleReader::Kind::end) {
                n = i + 1;
                ended = true;
            }
        if (ended)
            after.append(bytes.substr(n));
        auto note = [&](std::string_view piece) {
            int result = recorder.feed(
                std::span(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()), type,
                rate);
            VoiceStop stop = stopOf(result);
            if (lastStop_ == VoiceStop::none &&
                (stop == VoiceStop::endOfData || (stop != VoiceStop::none && reasonsCount)))
                lastStop_ = stop;
        };
        // What came before the end first: a fax tone reported just before the modem ended its
        // data in the same read is still the reason.
        const size_t beforeEnd = ended && n >= 2 ? n - 2 : 0;
        if (beforeEnd > 0)
            note(bytes.substr(0, beforeEnd));
        note(bytes.substr(beforeEnd, n - beforeEnd));
        return ended || lastStop_ != VoiceStop::none;
    };
    auto pinEntered = [&] { return false; };  // remote control belongs to the call flows

    const auto start = steady_clock::now();
    int shownSeconds = 0;
    if (!afterConnect_.empty())
        feed(std::exchange(afterConnect_, {}));
    while (lastStop_ == VoiceStop::none) {
        if (state.cancel || !recording_) {
            lastStop_ = VoiceStop::stopped;
            break;
        }
        const milliseconds sinceStart =
            std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
        int elapsed = static_cast<int>(sinceStart.count() / 1000);
        if (elapsed != shownSeconds) {
            shownSeconds = elapsed;
            host_.recordingSeconds(elapsed);
            if (shown)
                showStatus(StatusText::recordSeconds, StatusColour::normal,
                           std::to_string(elapsed));
        }
        if (sinceStart >= cap && !byHand_) {
            lastStop_ = VoiceStop::timeLimit;
            break;
        }
        if (steady_clock::now() - lastData > kSilentModemLimit) {
            lastStop_ = VoiceStop::noData;
            break;
        }
        if (pinEntered())
            break;
        ReadDeadline deadline = start + std::min<milliseconds>(seconds(elapsed + 1), cap);
        ReadEnd end = engine_.readUntil(deadline, feed);
        if (end == ReadEnd::portFailed)
            lastStop_ = VoiceStop::portFailed;
    }

    // End the voice data: what the modem still sends up to its DLE ETX is kept.
    if (lastStop_ != VoiceStop::portFailed)
        finishVoiceData(ended, after, feed);
    recording_ = false;
    if (shown)
        host_.recordIndicator(false);

    // Store the message.
    lastRecording_.clear();
    std::error_code ignored;
    if (limit.count() > 0) {
        // The answer to a number request, as linear PCM for its decoder.
        auto folder = settings_.dataFolder / names::kWorkFolder;
        auto coded = folder / "~cidrsp.ima", answer = folder / "~cidrsp.wav";
        std::filesystem::remove(coded, ignored);
        std::filesystem::remove(answer, ignored);
        if (recorder.save(coded, type) == voice::kRecordingSaved)
            voice::convertWaveFile(coded, answer, 1);
        std::filesystem::remove(coded, ignored);
        return kRecordDone;
    }
    auto inBox = settings_.dataFolder / names::kInBox;
    std::filesystem::create_directories(inBox, ignored);
    auto target = messagePath(inBox, datedFileStem(processClock().localNow(), settings_.dateOrder));
    int saved = recorder.save(target, type);
    if (saved == voice::kRecordingSaved) {
        if (settings_.outWaveFormat != 17) {
            // Converted beside it and renamed over it; on failure the IMA ADPCM file stays.
            auto converted = target;
            converted += ".part";
            if (voice::convertWaveFile(target, converted, settings_.outWaveFormat).ok())
                std::filesystem::rename(converted, target, ignored);
            else
                std::filesystem::remove(converted, ignored);
        }
        lastRecording_ = target;
        SessionReport report;
        report.kind = SessionKind::voiceRecorded;
        report.outcome = SessionOutcome::completed;
        report.moment = processClock().localNow();
        report.documentPath = target.string();
        host_.appendJournal(report);
    } else if (!recorder.keptRecording().empty()) {
        engine_.showEngineError(engine_.settings().english
                                    ? "the message could not be stored in InBox; it is kept as " +
                                          recorder.keptRecording().string()
                                    : "сообщение не записано в InBox; оно сохранено как " +
                                          recorder.keptRecording().string());
    }

    if (lastStop_ == VoiceStop::faxTone) {
        traceEvent("99");
        state.faxToneSeen = true;
        if (switchToFaxAnswer())
            return kRecordGoesToFax;
        engine_.endSession(kEndFailure);
        return kRecordFailed;
    }
    return kRecordDone;
}

}  // namespace pelmar::engine
