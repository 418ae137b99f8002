/*
 * Builds inputs and measurements for the voice tests. modemStream encodes 16-bit samples as a
 * modem sends each stream type: 1 is 8-bit PCM, 2 and 3 are adaptive delta, 6 and 7 are A-law and
 * µ-law, 8 is G.726 at 32 kbit/s, 9 is the step table, 17 is IMA ADPCM and 49 is GSM; any other
 * type gives an empty vector. shielded doubles DLE bytes, the spandsp helpers generate tones,
 * DTMF, CNG and noise, and strongestFrequency and snrDb measure results. Each SpanDSP state is
 * created with a null pointer and freed before the helper returns.
 */
#include "stream_fixtures.h"

#include <spandsp.h>

#include <algorithm>
#include <cmath>

#include "pelmar/voice/adaptive_delta_codec.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/stream_encoders.h"

namespace pelmar::voice::testing {

std::vector<uint8_t> toUnsigned8(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size());
    // signed16ToUnsigned8 maps each sample to offset binary, for example -32768 to 0.
    std::transform(samples.begin(), samples.end(), out.begin(), signed16ToUnsigned8);
    return out;
}

std::vector<uint8_t> modemStream(int streamType, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    switch (streamType) {
        case 1:
            return toUnsigned8(samples);
        case 2:
        case 3: {
            // The code width in bits equals the stream type, 2 or 3.
            AdaptiveDeltaCodec codec(streamType);
            codec.encode(toUnsigned8(samples), 31, out);
            return out;
        }
        case 6:
        case 7:
            // G.711 stores one byte per sample.
            out.resize(samples.size());
            for (size_t i = 0; i < samples.size(); ++i)
                out[i] = streamType == 6 ? linear_to_alaw(samples[i]) : linear_to_ulaw(samples[i]);
            return out;
        case 8: {
            // With G726_PACKING_NONE each 4-bit code takes a byte of its own, to be packed below.
            g726_state_t* state =
                g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
            std::vector<uint8_t> codes(samples.size());
            int count =
                g726_encode(state, codes.data(), samples.data(), static_cast<int>(samples.size()));
            g726_free(state);
            // Packs two codes per byte, the first code in the low nibble. An odd final code is
            // dropped, so 5 codes give 2 bytes.
            for (int i = 0; i + 1 < count; i += 2)
                out.push_back(static_cast<uint8_t>((codes[i] & 0x0F) | (codes[i + 1] << 4)));
            return out;
        }
        case 9:
            return encodeStepTableStream(samples);
        case 17: {
            // The IMA4 coder with chunk size 0 writes one whole block with its header per call and
            // carries its state between calls. Only whole blocks are coded, so 32000 samples give
            // 63 blocks and the last 185 samples are lost.
            ima_adpcm_state_t* state = ima_adpcm_init(nullptr, IMA_ADPCM_IMA4, 0);
            std::vector<uint8_t> block(kImaBlockBytes);
            for (size_t n = 0; n + kImaSamplesPerBlock <= samples.size();
                 n += kImaSamplesPerBlock) {
                int bytes = ima_adpcm_encode(state, block.data(), samples.data() + n,
                                             static_cast<int>(kImaSamplesPerBlock));
                out.insert(out.end(), block.begin(), block.begin() + bytes);
            }
            ima_adpcm_free(state);
            return out;
        }
        case 49: {
            GsmCodec codec;
            // Only whole GSM frames are coded, and any trailing samples are dropped.
            for (size_t n = 0; n + kGsmFrameSamples <= samples.size(); n += kGsmFrameSamples) {
                GsmFrame frame = codec.encode(std::span<const int16_t, kGsmFrameSamples>(
                    samples.data() + n, kGsmFrameSamples));
                out.insert(out.end(), frame.begin(), frame.end());
            }
            return out;
        }
        default:
            return out;
    }
}

// Each 0x10 byte is doubled, so {0x10, 0x20} becomes {0x10, 0x10, 0x20}.
std::vector<uint8_t> shielded(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    for (uint8_t byte : data) {
        out.push_back(byte);
        if (byte == 0x10)
            out.push_back(byte);
    }
    return out;
}

std::vector<int16_t> spandspTone(size_t samples, int f1, int levelDbm0, int f2, int level2Dbm0) {
    // One cadence element as long as the signal.
    int milliseconds = static_cast<int>(samples / 8 + 1);
    tone_gen_descriptor_t* descriptor = tone_gen_descriptor_init(
        nullptr, f1, levelDbm0, f2, f2 ? level2Dbm0 : 0, milliseconds, 0, 0, 0, 0);
    tone_gen_state_t* state = tone_gen_init(nullptr, descriptor);
    std::vector<int16_t> out(samples);
    size_t done = 0;
    // tone_gen may return fewer samples than asked for, so it is called again until the buffer is
    // full. A result of zero or less stops the loop and leaves the rest of the buffer zero.
    while (done < samples) {
        int got = tone_gen(state, out.data() + done, static_cast<int>(samples - done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    tone_gen_free(state);
    tone_gen_descriptor_free(descriptor);
    return out;
}

void addSpandspNoise(std::vector<int16_t>& signal, int levelDbm0, int seed) {
    awgn_state_t* noise = awgn_init_dbm0(nullptr, seed, static_cast<float>(levelDbm0));
    for (int16_t& sample : signal)
        sample = static_cast<int16_t>(std::clamp(sample + awgn(noise), -32768, 32767));
    awgn_free(noise);
}

std::vector<int16_t> spandspDtmf(const std::string& digits, size_t samples) {
    dtmf_tx_state_t* state = dtmf_tx_init(nullptr);
    dtmf_tx_put(state, digits.c_str(), static_cast<int>(digits.size()));
    std::vector<int16_t> out(samples);
    int got = dtmf_tx(state, out.data(), static_cast<int>(samples));
    // The first resize keeps the samples dtmf_tx produced, and the second pads back to the
    // requested length with zeros.
    out.resize(static_cast<size_t>(std::max(got, 0)));
    out.resize(samples, 0);
    dtmf_tx_free(state);
    return out;
}

std::vector<int16_t> spandspCng(size_t samples) {
    modem_connect_tones_tx_state_t* state =
        modem_connect_tones_tx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG);
    std::vector<int16_t> out(samples);
    // The buffer starts zeroed, so anything the generator leaves unwritten stays silent.
    modem_connect_tones_tx(state, out.data(), static_cast<int>(samples));
    modem_connect_tones_tx_free(state);
    return out;
}

double strongestFrequency(const std::vector<int16_t>& samples, double low, double high) {
    double best = low;
    float bestPower = -1.0f;
    // Probes every 0.1 Hz from low to high with a Goertzel filter over the whole buffer, so
    // 1000–1200 Hz costs 2001 passes. The strict > keeps the lowest of equally strong frequencies.
    for (double f = low; f <= high; f += 0.1) {
        goertzel_descriptor_t descriptor;
        make_goertzel_descriptor(&descriptor, static_cast<float>(f),
                                 static_cast<int>(samples.size()));
        goertzel_state_t* state = goertzel_init(nullptr, &descriptor);
        goertzel_update(state, samples.data(), static_cast<int>(samples.size()));
        float power = goertzel_result(state);
        goertzel_free(state);
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Compares over the shorter length only. A noise floor of 1 avoids division by zero, so identical
// signals give 10·log10 of the signal energy.
double snrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
    size_t n = std::min(source.size(), decoded.size());
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
        signal += static_cast<double>(source[i]) * source[i];
        double error = static_cast<double>(source[i]) - decoded[i];
        noise += error * error;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

}  // namespace pelmar::voice::testing
