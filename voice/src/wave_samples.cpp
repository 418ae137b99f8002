/*
 * Maps between a wave format's data bytes and 16-bit linear samples. Byte formats convert one byte
 * per sample through the G.711 tables or the 8-bit PCM conversion. IMA and GSM data go to their
 * block codecs.
 */
#include "pelmar/voice/wave_samples.h"

#include "pelmar/voice/g711.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/stream_type.h"

namespace pelmar::voice {

int16_t decodeByteSample(int formatTag, uint8_t sample) {
    switch (formatTag) {
        case kTagALaw:
            return aLawToLinear(sample);
        case kTagMuLaw:
            return muLawToLinear(sample);
        default:
            // Any tag other than the two laws, not only PCM, is treated as unsigned 8-bit PCM.
            return unsigned8ToSigned16(sample);
    }
}

uint8_t encodeByteSample(int formatTag, int16_t sample) {
    switch (formatTag) {
        case kTagALaw:
            return linearToALaw(sample);
        case kTagMuLaw:
            return linearToMuLaw(sample);
        default:
            return signed16ToUnsigned8(sample);
    }
}

std::optional<std::vector<int16_t>> decodeWaveData(int formatTag, std::span<const uint8_t> data) {
    switch (formatTag) {
        case kTagPcm:
        case kTagALaw:
        case kTagMuLaw: {
            std::vector<int16_t> samples;
            samples.reserve(data.size());
            for (uint8_t byte : data) {
                samples.push_back(decodeByteSample(formatTag, byte));
            }
            return samples;
        }
        case kTagIma:
            return decodeImaBlocks(data);
        case kTagGsm:
            return decodeGsmBlocks(data);
        // Unknown tags give nullopt.
        default:
            return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> encodeWaveData(int formatTag,
                                                   std::span<const int16_t> samples) {
    switch (formatTag) {
        case kTagPcm:
        case kTagALaw:
        case kTagMuLaw: {
            std::vector<uint8_t> data;
            data.reserve(samples.size());
            for (int16_t sample : samples) {
                data.push_back(encodeByteSample(formatTag, sample));
            }
            return data;
        }
        case kTagIma:
            return encodeImaBlocks(samples);
        // There is no GSM case: GSM data is made by calling encodeGsmBlocks directly, and here it
        // gives nullopt.
        default:
            return std::nullopt;
    }
}

}  // namespace pelmar::voice
