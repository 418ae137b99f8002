// One wave file to another in a format named by the user ("alaw", "ulaw", "pcm8", "ima",
// "gsm"), choosing the conversion by the source's format: the body of a command-line converter.
// The target is always replaced whole (temporary file, flush, rename), never written in place
// or through a link at its name, so a failure leaves an existing target as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmar::voice {

// The wave format tag for a format name; nothing for an unknown name.
std::optional<int> waveTagForName(std::string_view name);

// What went wrong, and with which file: the source or the target.
enum class WaveFault {
    None,
    SourceUnreadable,  // missing, unreadable (detail: the system's reason)
    SourceTooLong,     // larger than the voice files' limit
    NotWave,           // does not start with "RIFF"
    FormatRejected,    // a wave format tag the suite does not read
    RateOrBits,        // not mono 8000 Hz with the layout its tag needs
    NoSound,           // a header without samples
    SameFile,          // source and target are one file
    TargetUnwritable,  // the target could not be written (detail: the reason)
};

struct WaveConversion {
    WaveFault fault = WaveFault::None;
    std::string detail;   // in English, for traces; programs word the facts below themselves
    int errorNumber = 0;  // the system's error, when one caused the fault
    uint64_t number = 0;  // SourceTooLong: the size in bytes; FormatRejected: the format tag
    bool ok() const { return fault == WaveFault::None; }
    // True when the fault lies with the target rather than the source.
    bool targetAtFault() const {
        return fault == WaveFault::SameFile || fault == WaveFault::TargetUnwritable;
    }
};

// Converts the source into the target's format. A source already in that format is copied
// unchanged. IMA ADPCM and GSM targets hold whole blocks: the last partial block is padded with
// silence, so a sound shorter than one block still gives one block.
WaveConversion convertWaveFile(const std::filesystem::path& source,
                               const std::filesystem::path& target, int targetTag);

// The same as a ConvertResult (kDone, kNotRiff, kFormatRejected, kRateOrBits or kFailed).
int convertWave(const std::filesystem::path& source, const std::filesystem::path& target,
                int targetTag);

}  // namespace pelmar::voice
