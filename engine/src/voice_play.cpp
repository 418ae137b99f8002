// Playing a sound file into the line: converted for the modem into "~wav.bin", then streamed
// at the line's pace while everything the modem reports is read.
#include <algorithm>
#include <thread>

#include "pelmar/engine/voice_session.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/dle_codes.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/work_files.h"

namespace pelmar::engine {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

constexpr uint8_t kXon = 0x11, kXoff = 0x13;
// How far the stream runs ahead of the line: enough to ride out a busy machine, little
// enough that a fax tone or key stops the play within a second.
constexpr milliseconds kLead{500};
constexpr size_t kLargestWrite = 1024;
// A modem that holds XOFF this long has lost its XON.
constexpr milliseconds kXoffLimit{3000};
// A modem that takes nothing for this long is given up.
constexpr milliseconds kStallLimit{5000};

std::filesystem::path workFile(const std::filesystem::path& dataFolder, const char* name) {
    return dataFolder / names::kWorkFolder / name;
}

}  // namespace

bool VoiceSession::convertForModem(const std::filesystem::path& file, int volume) {
    namespace v = pelmar::voice;
    bool english = engine_.settings().english;
    std::error_code ignored;
    std::filesystem::create_directories(settings_.dataFolder / names::kWorkFolder, ignored);
    const std::filesystem::path target = v::playFilePath(settings_.dataFolder);
    const std::filesystem::path tmp = workFile(settings_.dataFolder, "~tmp.tmp");
    auto wrong = [&](StatusText text) {
        engine_.showEngineError(statusText(text, english));
        std::filesystem::remove(tmp, ignored);
        return false;
    };
    int tag = v::ChkFormat(file);
    if (tag == 0)
        return wrong(StatusText::wrongWavFormat);
    int gain = volume > 0 ? volume : settings_.soundVolume;
    if (family_ == 2 && engine_.state().profile.variant)
        gain /= 3;
    const int type = chosen_->streamType;
    // An 8-bit (or, for IMA ADPCM output, any non-GSM) wave file the output step reads.
    auto eightBit = [&](int wanted) -> std::optional<std::filesystem::path> {
        if (tag == wanted)
            return file;
        int done = tag == 49   ? v::W49ToAny(file, tmp, wanted)
                   : tag == 17 ? v::DVIToAULaw(file, tmp, wanted)
                               : v::AULawToAULaw(file, tmp, wanted);
        if (done < v::kDone)
            return std::nullopt;
        return tmp;
    };
    int result = v::kFailed;
    StatusText failure = StatusText::wrongWavFormat;
    if (type == 17) {
        std::optional<std::filesystem::path> source = file;
        if (tag == 49) {
            source = eightBit(1);
            failure = StatusText::unknownError;
        }
        if (source)
            result = v::DOutput(*source, target, 0, gain);
    } else if (type == 1 || type == 6 || type == 7) {
        if (auto source = eightBit(type))
            result = v::POutput(*source, target, gain);
    } else if (type == 8 || type == 9) {
        auto source = (tag == 1 || tag == 6 || tag == 7) ? std::optional(file) : eightBit(1);
        if (source)
            result = v::AULawToG721(*source, target, type == 9 ? 1 : 0, gain);
    } else if (type == 3 || type == 2) {
        if (auto source = eightBit(1))
            result = v::PCMToZ(*source, target, type, gain);
    }
    std::filesystem::remove(tmp, ignored);
    if (result < v::kDone)
        return wrong(failure);
    return true;
}

int VoiceSession::playWave(const std::filesystem::path& file, bool setOnly, int volume) {
    lastStop_ = VoiceStop::none;
    if (!chooseCompression()) {
        engine_.showEngineError(
            statusText(StatusText::unacceptableFormat, engine_.settings().english));
        return kPlayFailed;
    }
    if (!convertForModem(file, volume))
        return kPlayFailed;
    if (setOnly)
        return kPlayed;
    if (!setCompression())
        return kPlayFailed;
    command(hashSet() ? "AT#VTX" : "AT+VTX", 10000);
    if (engine_.state().cancel)
        return kPlayCancelled;
    if (engine_.lastResult() != ResultWord::connect && engine_.lastResult() != ResultWord::vcon)
        return kPlayFailed;
    engine_.line().commAction(line::kClearOutput);
    sendVoiceFile(voice::playFilePath(settings_.dataFolder), true);
    std::error_code ignored;
    std::filesystem::remove(voice::playFilePath(settings_.dataFolder), ignored);
    return engine_.state().cancel ? kPlayCancelled : kPlayed;
}

void VoiceSession::noteEvent(char event, bool& endPlay) {
    EngineState& state = engine_.state();
    switch (event) {
        case dle_event::kFaxCallingTone:
        case dle_event::kFaxCallingToneAlt:
            // The caller is a fax machine: it gives up after T1, so the play ends at once.
            state.faxToneSeen = true;
            traceEvent("99");
            lastStop_ = VoiceStop::faxTone;
            endPlay = true;
            return;
        case dle_event::kBusyTone:
            state.busyToneSeen = true;
            traceEvent("98");
            lastStop_ = VoiceStop::busy;
            endPlay = true;
            return;
        case dle_event::kDialTone:
            lastStop_ = VoiceStop::dialTone;
            endPlay = true;
            return;
        case 'u':
            ++underruns_;
            traceEvent(" < 10 75 (the modem ran out of sound)");
            return;
        default:
            break;
    }
    if (dle_event::isKey(event)) {
        keys_ += event;
        host_.keyPressed(event);
        if (state.dtmfCollection) {
            state.dtmfDigits += event;
            lastStop_ = VoiceStop::key;
            endPlay = true;
        }
    }
}

bool VoiceSession::sendVoiceFile(const std::filesystem::path& file, bool indicator) {
    std::optional<std::vector<uint8_t>> stream = voice::readVoiceFile(file);
    if (!stream)
        return false;
    line::LineAccess& line = engine_.line();
    playing_ = true;
    if (indicator)
        host_.playIndicator(true);
    // The pace is the line's, in bytes as written: doubled DLE bytes make the file longer
    // than the sound it holds.
    const size_t doubled =
        static_cast<size_t>(std::count(stream->begin(), stream->end(), 0x10)) / 2;
    const int bytesPerSecond =
        static_cast<int>(static_cast<double>(streamBytesPerSecond(
                             chosen_->streamType, voiceFamily(family_).sampleRate)) *
                         static_cast<double>(stream->size()) /
                         static_cast<double>(std::max<size_t>(1, stream->size() - doubled)));
    const size_t lead = static_cast<size_t>(bytesPerSecond * kLead.count() / 1000);
    const auto start = steady_clock::now();
    DleReader reader;
    bool xoff = false, endPlay = false;
    auto xoffSince = start, progressAt = start;
    size_t sent = 0;
    // What the modem says meanwhile: flow control, and its events in DLE pairs.
    auto take = [&](std::string_view fresh) {
        for (char c : fresh) {
            DleReader::Item item = reader.step(static_cast<uint8_t>(c));
            if (item.kind == DleReader::Kind::data && item.byte == kXoff) {
                xoff = true;
                xoffSince = steady_clock::now();
            } else if (item.kind == DleReader::Kind::data && item.byte == kXon) {
                xoff = false;
            } else if (item.kind == DleReader::Kind::event) {
                noteEvent(static_cast<char>(item.byte), endPlay);
            }
        }
        return endPlay;
    };
    bool failed = false;
    while (sent < stream->size() && !endPlay && !engine_.state().cancel) {
        auto now = steady_clock::now();
        if (xoff && now - xoffSince > kXoffLimit)
            xoff = false;
        if (now - progressAt > kStallLimit) {
            traceEvent(" < The modem took no sound for " + std::to_string(kStallLimit.count()) +
                       " ms");
            failed = true;
            break;
        }
        size_t due = lead + static_cast<size_t>(
                                std::chrono::duration_cast<milliseconds>(now - start).count() *
                                bytesPerSecond / 1000);
        bool mayWrite = !xoff && sent < due;
        ReadDeadline deadline = now + (mayWrite ? milliseconds(1) : milliseconds(10));
        if (engine_.readUntil(deadline, take) == ReadEnd::portFailed) {
            lastStop_ = VoiceStop::portFailed;
            failed = true;
            break;
        }
        if (!mayWrite || endPlay || xoff)
            continue;
        size_t chunk = std::min({kLargestWrite, due - sent, stream->size() - sent});
        size_t wrote = line.writeComm(std::as_bytes(std::span(stream->data() + sent, chunk)));
        if (wrote > 0) {
            sent += wrote;
            progressAt = steady_clock::now();
        }
    }
    bool aborted = endPlay || engine_.state().cancel || failed;
    if (aborted) {
        // What is queued is dropped; the queue may have been cut inside a DLE pair, so a plain
        // byte goes first.
        line.commAction(line::kClearOutput);
        line.writeComm(std::string(1, '\x80') + std::string(kDleEtx));
    } else {
        line.writeComm(kDleEtx);
    }
    if (engine_.state().cancel && lastStop_ == VoiceStop::none)
        lastStop_ = VoiceStop::stopped;
    // The modem plays out what it holds, then answers.
    bool answered = lastStop_ != VoiceStop::portFailed &&
                    engine_.waitModemReply(wait(5000 + static_cast<int>(kLead.count())));
    playing_ = false;
    if (indicator)
        host_.playIndicator(false);
    return answered && !aborted;
}

}  // namespace pelmar::engine
