/*
 * Converts one wave file into another format and reports why it could not. convertWaveFile reads
 * the whole source and parses its header with readWaveHeader. It rejects tags other than the byte
 * formats, IMA and GSM, more than one channel, and layouts hasExpectedLayout refuses. It then
 * copies the file, maps bytes one to one, or decodes to 16-bit samples and encodes again; the
 * result, with a new header, replaces the target whole. convertWave folds the detailed
 * WaveConversion into integer codes.
 */
#include "pelmar/voice/wave_convert.h"

#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pelmar/platform/file_lock.h"
#include "pelmar/voice/converters.h"
#include "pelmar/voice/g711.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"
#include "source_file.h"

namespace pelmar::voice {
namespace {

namespace fs = std::filesystem;

// Builds a failed WaveConversion; the detail text, errno and number are optional extras for the
// report.
WaveConversion fault(WaveFault which, std::string detail = {}, int errorNumber = 0,
                     uint64_t number = 0) {
    return {which, std::move(detail), errorNumber, number};
}

bool isByteTag(int tag) {
    return tag == kTagPcm || tag == kTagALaw || tag == kTagMuLaw;
}

// One byte-per-sample format to another, through G.711's direct tables between the two laws.
uint8_t convertByte(int fromTag, int toTag, uint8_t sample) {
    if (fromTag == kTagALaw && toTag == kTagMuLaw)
        return aLawToMuLaw(sample);
    if (fromTag == kTagMuLaw && toTag == kTagALaw)
        return muLawToALaw(sample);
    // Every other pair, including any with 8-bit PCM, goes through one 16-bit linear sample.
    return encodeByteSample(toTag, decodeByteSample(fromTag, sample));
}

// The samples padded with silence to whole blocks of `block` samples.
std::vector<int16_t> paddedToBlocks(std::vector<int16_t> samples, size_t block) {
    // For example, 1000 samples in blocks of 505 leave 495, so 10 zero samples are added, giving
    // 1010 samples, two whole blocks.
    size_t rest = samples.size() % block;
    if (rest != 0)
        samples.resize(samples.size() + block - rest, 0);
    return samples;
}

// IMA and GSM are padded to whole blocks before coding, and an empty GSM result counts as failure.
// Byte formats go through encodeWaveData.
std::optional<std::vector<uint8_t>> encodeFor(int targetTag, std::vector<int16_t> samples) {
    if (targetTag == kTagIma)
        return encodeImaBlocks(paddedToBlocks(std::move(samples), kImaSamplesPerBlock));
    if (targetTag == kTagGsm) {
        std::vector<uint8_t> blocks =
            encodeGsmBlocks(paddedToBlocks(std::move(samples), kGsmBlockSamples));
        if (blocks.empty())
            return std::nullopt;
        return blocks;
    }
    return encodeWaveData(targetTag, samples);
}

}  // namespace

std::optional<int> waveTagForName(std::string_view name) {
    // Names match exactly and case-sensitively; an unknown name gives nullopt.
    constexpr std::array<std::pair<std::string_view, int>, 5> kNames = {{
        {"pcm8", kTagPcm},
        {"alaw", kTagALaw},
        {"ulaw", kTagMuLaw},
        {"ima", kTagIma},
        {"gsm", kTagGsm},
    }};
    for (const auto& [known, tag] : kNames) {
        if (known == name) {
            return tag;
        }
    }
    return std::nullopt;
}

WaveConversion convertWaveFile(const fs::path& source, const fs::path& target, int targetTag) {
    std::error_code error;
    // An error, such as a target that does not exist yet, is not taken as meaning the same file.
    if (fs::equivalent(source, target, error) && !error)
        return fault(WaveFault::SameFile);
    // The size is checked before reading, so an oversized source is never loaded.
    uintmax_t size = fs::file_size(source, error);
    if (error)
        return fault(WaveFault::SourceUnreadable, error.message(), error.value());
    if (size > kMaxVoiceFileBytes)
        return fault(WaveFault::SourceTooLong, std::to_string(size) + " bytes", 0, size);
    std::string reason;
    std::optional<std::string> bytes = readWholeFile(source, &reason);
    if (!bytes)
        return fault(WaveFault::SourceUnreadable, reason, errno);
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes->data()),
                                        bytes->size());
    std::optional<WaveInfo> info = readWaveHeader(file);
    if (!info)
        return fault(WaveFault::NotWave);
    const int sourceTag = info->formatTag;
    if (!isByteTag(sourceTag) && sourceTag != kTagIma && sourceTag != kTagGsm)
        return fault(WaveFault::FormatRejected, "format tag " + std::to_string(sourceTag), 0,
                     static_cast<uint64_t>(sourceTag));
    // A channel count of 0 is accepted along with 1.
    if (!hasExpectedLayout(*info) || (info->channels != 0 && info->channels != 1))
        return fault(WaveFault::RateOrBits);
    if (info->data.empty())
        return fault(WaveFault::NoSound);

    std::vector<uint8_t> data;
    if (sourceTag == targetTag) {
        // The same format: the file is copied as it is, but still replaced whole.
        if (Status written = replaceFileContent(target, *bytes, 0644); !written)
            return fault(WaveFault::TargetUnwritable, written.message(),
                         written.detail().errorNumber);
        return {};
    }
    // Between byte formats each byte maps to one byte, so the data keeps its length.
    if (isByteTag(sourceTag) && isByteTag(targetTag)) {
        data.reserve(info->data.size());
        for (uint8_t sample : info->data)
            data.push_back(convertByte(sourceTag, targetTag, sample));
    } else {
        std::optional<std::vector<int16_t>> samples = decodeWaveData(sourceTag, info->data);
        // Data that decodes to no samples is reported as having no sound instead of being written
        // as an empty file.
        if (!samples || samples->empty())
            return fault(WaveFault::NoSound);
        std::optional<std::vector<uint8_t>> encoded = encodeFor(targetTag, std::move(*samples));
        if (!encoded)
            return fault(WaveFault::TargetUnwritable, "the target format could not be encoded");
        data = std::move(*encoded);
    }
    std::vector<uint8_t> header = makeWaveHeader(targetTag, static_cast<uint32_t>(data.size()));
    std::string content(header.begin(), header.end());
    content.append(data.begin(), data.end());
    if (Status written = replaceFileContent(target, content, 0644); !written)
        return fault(WaveFault::TargetUnwritable, written.message(), written.detail().errorNumber);
    return {};
}

// Every fault other than the four listed, such as SameFile or SourceTooLong, becomes kFailed.
int convertWave(const fs::path& source, const fs::path& target, int targetTag) {
    switch (convertWaveFile(source, target, targetTag).fault) {
        case WaveFault::None:
            return kDone;
        case WaveFault::NotWave:
            return kNotRiff;
        case WaveFault::FormatRejected:
            return kFormatRejected;
        case WaveFault::RateOrBits:
            return kRateOrBits;
        default:
            return kFailed;
    }
}

}  // namespace pelmar::voice
