// Spoken phrases: pieces dumped from PCM wave files, joined and converted for the modem.
#include <system_error>
#include <vector>

#include "pelmar/voice/converters.h"
#include "pelmar/voice/stream_encoders.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/work_files.h"
#include "source_file.h"

namespace pelmar::voice {
namespace {

// Results of MakeDump: 0 covers every other failure.
constexpr int kDumpDone = 1;
constexpr int kDumpNotPcm = 2;

}  // namespace

int MakeDump(const path& source, const path& target) {
    SourceFile file = loadSource(source, {kTagPcm});
    if (file.result == kFormatRejected) {
        return kDumpNotPcm;
    }
    if (file.result != kDone) {
        return 0;
    }
    // Writes the wave data chunk without its header.
    return writeVoiceFile(target, {}, file.info.data) ? kDumpDone : 0;
}

int MakePlayFile(const path& dataFolder, int first, int last, int streamType, int gain) {
    std::vector<uint8_t> joined;
    bool found = false;
    // A long long counter cannot overflow when last is the largest int.
    for (long long number = first; number <= last; ++number) {
        auto piece = phrasePiecePath(dataFolder, number);
        std::error_code error;
        // Missing piece numbers are skipped. The error_code keeps the filesystem call from
        // throwing.
        if (!std::filesystem::is_regular_file(piece, error)) {
            continue;
        }
        auto bytes = readVoiceFile(piece);
        // A read failure, or a total over kMaxVoiceFileBytes, fails the whole phrase.
        if (!bytes || joined.size() + bytes->size() > kMaxVoiceFileBytes) {
            return 0;
        }
        joined.insert(joined.end(), bytes->begin(), bytes->end());
        found = true;
    }
    if (!found) {
        return 0;
    }
    auto stream = encodePcm8Stream(joined, streamType, gain);
    if (!stream) {
        return 0;
    }
    return writeShieldedStream(playFilePath(dataFolder), *stream) ? 1 : 0;
}

}  // namespace pelmar::voice
