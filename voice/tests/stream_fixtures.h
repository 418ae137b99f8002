// Fixtures for the live stream tests: what a modem sends for each stream type, SpanDSP-made
// tones, and measures of a decoded signal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelmar::voice::testing {

// The bytes a modem records for 16-bit samples, before DLE shielding: types 1, 2, 3, 6, 7, 8
// (SpanDSP's G.726-32 for 8, G.711 for 6 and 7, IMA blocks for 17), 9 and 49 (libgsm frames).
std::vector<uint8_t> modemStream(int streamType, const std::vector<int16_t>& samples);

// DLE-doubles data bytes, as the modem does.
std::vector<uint8_t> shielded(const std::vector<uint8_t>& data);

// SpanDSP's tone generator at 8000 samples per second: one or two frequencies at a level in
// dBm0, continuous. A frequency f heard at another modem rate R is f × 8000 / R here.
std::vector<int16_t> spandspTone(size_t samples, int f1, int levelDbm0, int f2 = 0,
                                 int level2Dbm0 = 0);
// SpanDSP's white noise at a level in dBm0 added to the signal.
void addSpandspNoise(std::vector<int16_t>& signal, int levelDbm0, int seed = 1234);
// SpanDSP's DTMF transmitter keying the digits (50 ms on, 55 ms off).
std::vector<int16_t> spandspDtmf(const std::string& digits, size_t samples);
// SpanDSP's fax calling tone (CNG).
std::vector<int16_t> spandspCng(size_t samples);

// The frequency with the most power between low and high (0.1 Hz steps), by SpanDSP's Goertzel.
double strongestFrequency(const std::vector<int16_t>& samples, double low, double high);

// Signal-to-noise ratio in dB of `decoded` against `source` over their common length.
double snrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded);

// 8-bit offset-binary samples.
std::vector<uint8_t> toUnsigned8(const std::vector<int16_t>& samples);

}  // namespace pelmar::voice::testing
