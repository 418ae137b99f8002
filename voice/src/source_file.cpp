/*
 * Loads a converter's source wave file and classifies it into one result code, checking in this
 * order: unreadable file (kFailed), no wave header (kNotRiff), tag not in the accepted list
 * (kFormatRejected), wrong rate or layout (kRateOrBits), and otherwise kDone. The two writers turn
 * a write's success into kDone or kFailed.
 */
#include "source_file.h"

#include <algorithm>

#include "pelmar/voice/converters.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"

namespace pelmar::voice {

bool hasExpectedLayout(const WaveInfo& info) {
    // Every accepted tag must be at 8000 samples per second.
    if (info.sampleRate != 8000) {
        return false;
    }
    switch (info.formatTag) {
        case kTagPcm:
        case kTagALaw:
        case kTagMuLaw:
            return info.bitsPerSample == 8;
        case kTagIma:
            // Blocks of another size would be cut at the wrong places.
            return info.bitsPerSample == 4 && info.blockAlign == static_cast<int>(kImaBlockBytes);
        case kTagGsm:
            return true;  // the bits field of GSM files is 0 and not checked
        default:
            return false;
    }
}

SourceFile loadSource(const std::filesystem::path& path, std::initializer_list<int> tags) {
    SourceFile source;
    auto bytes = readVoiceFile(path);
    if (!bytes) {
        source.result = kFailed;
        return source;
    }
    // The bytes are moved into the result before the header is parsed, so info.data points into
    // the bytes the SourceFile owns.
    source.bytes = std::move(*bytes);
    auto info = readWaveHeader(source.bytes);
    if (!info) {
        source.result = kNotRiff;
        return source;
    }
    source.info = *info;
    // The tag is checked before the layout, so a rejected tag reports kFormatRejected even when
    // the rate is also wrong.
    if (std::find(tags.begin(), tags.end(), info->formatTag) == tags.end()) {
        source.result = kFormatRejected;
    } else if (!hasExpectedLayout(*info)) {
        source.result = kRateOrBits;
    } else {
        source.result = kDone;
    }
    return source;
}

int writeWaveResult(const std::filesystem::path& target, int tag, std::span<const uint8_t> data) {
    // The data length goes into the header as 32 bits.
    auto header = makeWaveHeader(tag, static_cast<uint32_t>(data.size()));
    return writeVoiceFile(target, header, data) ? kDone : kFailed;
}

int writeStreamResult(const std::filesystem::path& target, std::span<const uint8_t> stream) {
    return writeShieldedStream(target, stream) ? kDone : kFailed;
}

}  // namespace pelmar::voice
