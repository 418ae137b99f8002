// Wave file to wave file conversions.
#include <vector>

#include "pelmar/voice/converters.h"
#include "pelmar/voice/g711.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_samples.h"
#include "source_file.h"

namespace pelmar::voice {
namespace {

bool isByteTag(int tag) {
    return tag == kTagPcm || tag == kTagALaw || tag == kTagMuLaw;
}

// One byte-per-sample format to another, using G.711's direct tables between the two laws.
uint8_t convertByte(int fromTag, int toTag, uint8_t sample) {
    if (fromTag == kTagALaw && toTag == kTagMuLaw) {
        return aLawToMuLaw(sample);
    }
    if (fromTag == kTagMuLaw && toTag == kTagALaw) {
        return muLawToALaw(sample);
    }
    return encodeByteSample(toTag, decodeByteSample(fromTag, sample));
}

// Decodes to 16-bit samples and encodes them for targetTag through encodeWaveData. That function
// has no GSM case, which is why GSM output is made in AnyToW49.
int convertSamples(const SourceFile& source, const path& target, int targetTag) {
    auto samples = decodeWaveData(source.info.formatTag, source.info.data);
    if (!samples) {
        return kFailed;
    }
    auto data = encodeWaveData(targetTag, *samples);
    if (!data) {
        return kFailed;
    }
    return writeWaveResult(target, targetTag, *data);
}

}  // namespace

// Returns the source's format tag when it loads as one of the five accepted formats, otherwise 0.
int ChkFormat(const path& source) {
    SourceFile file = loadSource(source, {kTagPcm, kTagALaw, kTagMuLaw, kTagIma, kTagGsm});
    return file.result == kDone ? file.info.formatTag : 0;
}

int AULawToAULaw(const path& source, const path& target, int targetTag) {
    SourceFile file = loadSource(source, {kTagPcm, kTagALaw, kTagMuLaw});
    if (file.result != kDone) {
        return file.result;
    }
    // A target that is not a byte format, or that equals the source's format, is refused.
    if (!isByteTag(targetTag) || targetTag == file.info.formatTag) {
        return kFailed;
    }
    std::vector<uint8_t> data;
    data.reserve(file.info.data.size());
    for (uint8_t sample : file.info.data) {
        data.push_back(convertByte(file.info.formatTag, targetTag, sample));
    }
    return writeWaveResult(target, targetTag, data);
}

// Only byte formats are accepted as the source, and the result is IMA.
int AULawToDVI(const path& source, const path& target) {
    SourceFile file = loadSource(source, {kTagPcm, kTagALaw, kTagMuLaw});
    return file.result != kDone ? file.result : convertSamples(file, target, kTagIma);
}

int DVIToAULaw(const path& source, const path& target, int targetTag) {
    SourceFile file = loadSource(source, {kTagIma});
    if (file.result != kDone) {
        return file.result;
    }
    return isByteTag(targetTag) ? convertSamples(file, target, targetTag) : kFailed;
}

// The decoded samples go straight to encodeGsmBlocks, and its output is written as the GSM data.
int AnyToW49(const path& source, const path& target) {
    SourceFile file = loadSource(source, {kTagPcm, kTagALaw, kTagMuLaw, kTagIma});
    if (file.result != kDone) {
        return file.result;
    }
    auto samples = decodeWaveData(file.info.formatTag, file.info.data);
    if (!samples) {
        return kFailed;
    }
    return writeWaveResult(target, kTagGsm, encodeGsmBlocks(*samples));
}

// Accepts only GSM sources. The target must be a byte format or IMA.
int W49ToAny(const path& source, const path& target, int targetTag) {
    SourceFile file = loadSource(source, {kTagGsm});
    if (file.result != kDone) {
        return file.result;
    }
    if (!isByteTag(targetTag) && targetTag != kTagIma) {
        return kFailed;
    }
    return convertSamples(file, target, targetTag);
}

}  // namespace pelmar::voice
