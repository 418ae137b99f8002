// Codec speed on 600 s of 8 kHz speech-like signal, ours and the reference implementation in the
// same run. The "xRealTime" counter is seconds of sound coded per second of CPU.
#include <benchmark/benchmark.h>
#include <gsm.h>
#include <spandsp.h>

#include <vector>

#include "pelmar/voice/g711.h"
#include "pelmar/voice/g721_codec.h"
#include "pelmar/voice/gsm_codec.h"
#include "pelmar/voice/ima_adpcm.h"
#include "signals.h"

namespace {

using namespace pelmar::voice;

// Both values describe the same signal: 8,000 samples per second for 600 s is 4,800,000 samples.
constexpr double kSeconds = 600.0;
constexpr size_t kSamples = 8000 * 600;

const std::vector<int16_t>& speech() {
    // Built once on the first call and kept for the whole run, so every benchmark codes these same
    // samples.
    static const std::vector<int16_t> samples = pelmar::voice::testing::speechLike(kSamples);
    return samples;
}

// Builds the signal before any timing starts.
const bool kSignalReady = !speech().empty();

// A rate counter multiplied by the iteration count: 600 s of sound divided by the measured time.
// An iteration of 50 ms shows 12,000.
void report(benchmark::State& state) {
    state.counters["xRealTime"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// G.711 -------------------------------------------------------------------------------------

void OursALawEncode(benchmark::State& state) {
    // Output buffers are sized once, outside the loop, so only the coding is timed.
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = linearToALaw(speech()[n]);
        }
        // Marks the buffer as used, so the compiler cannot drop the loop's stores as dead work.
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void SpanDspALawEncode(benchmark::State& state) {
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            // Same input and output shapes as ours, but through the library's A-law function, so
            // the two results compare directly.
            out[n] = linear_to_alaw(speech()[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void OursMuLawEncode(benchmark::State& state) {
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = linearToMuLaw(speech()[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void SpanDspMuLawEncode(benchmark::State& state) {
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = linear_to_ulaw(speech()[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

// A-law codes of the signal, made by our encoder outside any timing. Both decoders and both A-law
// to mu-law converters read this same input.
std::vector<uint8_t> aLawCodes() {
    std::vector<uint8_t> codes(kSamples);
    for (size_t n = 0; n < kSamples; ++n) {
        codes[n] = linearToALaw(speech()[n]);
    }
    return codes;
}

void OursALawDecode(benchmark::State& state) {
    auto codes = aLawCodes();
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = aLawToLinear(codes[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void SpanDspALawDecode(benchmark::State& state) {
    auto codes = aLawCodes();
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = alaw_to_linear(codes[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void OursALawToMuLaw(benchmark::State& state) {
    auto codes = aLawCodes();
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = aLawToMuLaw(codes[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void SpanDspALawToMuLaw(benchmark::State& state) {
    auto codes = aLawCodes();
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = alaw_to_ulaw(codes[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

// G.721 -------------------------------------------------------------------------------------

std::vector<uint8_t> g721Codes() {
    std::vector<uint8_t> codes(kSamples);
    // Our encoder makes the G.721 codes that both decoders read, so the library decoder is fed the
    // same codes as ours.
    G721Encoder encoder;
    for (size_t n = 0; n < kSamples; ++n) {
        codes[n] = encoder.encodeLinear(speech()[n]);
    }
    return codes;
}

void OursG721Encode(benchmark::State& state) {
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        // A new encoder each iteration starts every pass from the same adaptive state.
        G721Encoder encoder;
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = encoder.encodeLinear(speech()[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void SpanDspG726Encode(benchmark::State& state) {
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        // 32,000 bit/s G.726 is the G.721 rate. The library state is created and freed inside the
        // timed loop, like our encoder. Without packing, each code takes one byte, as in ours.
        g726_state_t* codec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        g726_encode(codec, out.data(), speech().data(), static_cast<int>(kSamples));
        g726_free(codec);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void OursG721Decode(benchmark::State& state) {
    auto codes = g721Codes();
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        G721Decoder decoder;
        for (size_t n = 0; n < kSamples; ++n) {
            out[n] = decoder.decodeLinear(codes[n]);
        }
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void SpanDspG726Decode(benchmark::State& state) {
    auto codes = g721Codes();
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        g726_state_t* codec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        // Decodes all 4,800,000 codes in one call, while ours takes one code per call.
        g726_decode(codec, out.data(), codes.data(), static_cast<int>(kSamples));
        g726_free(codec);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

// IMA ADPCM ---------------------------------------------------------------------------------

void OursImaEncode(benchmark::State& state) {
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        // Writes into the same blocks vector every iteration, whereas OursGsmEncodeWave49 builds a
        // new one each time.
        encodeImaBlocks(speech(), blocks);
        benchmark::DoNotOptimize(blocks.data());
    }
    report(state);
}
void SpanDspImaEncode(benchmark::State& state) {
    // Whole blocks only: integer division drops any samples past the last full block. Each block
    // of kImaSamplesPerBlock samples goes to its own kImaBlockBytes slot.
    size_t blocks = kSamples / kImaSamplesPerBlock;
    std::vector<uint8_t> out(blocks * kImaBlockBytes);
    for (auto _ : state) {
        // The IMA4 variant, created and freed inside the timed loop.
        ima_adpcm_state_t* codec = ima_adpcm_init(nullptr, IMA_ADPCM_IMA4, 0);
        for (size_t n = 0; n < blocks; ++n) {
            ima_adpcm_encode(codec, out.data() + n * kImaBlockBytes,
                             speech().data() + n * kImaSamplesPerBlock,
                             static_cast<int>(kImaSamplesPerBlock));
        }
        ima_adpcm_free(codec);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void OursImaDecode(benchmark::State& state) {
    // Our encoder makes the blocks that both IMA decoders read, outside timing.
    auto blocks = encodeImaBlocks(speech());
    std::vector<int16_t> samples;
    for (auto _ : state) {
        decodeImaBlocks(blocks, samples);
        benchmark::DoNotOptimize(samples.data());
    }
    report(state);
}
void SpanDspImaDecode(benchmark::State& state) {
    auto blocks = encodeImaBlocks(speech());
    // One block of room past kSamples, so a last block decoded in full still fits.
    std::vector<int16_t> out(kSamples + kImaSamplesPerBlock);
    for (auto _ : state) {
        ima_adpcm_state_t* codec = ima_adpcm_init(nullptr, IMA_ADPCM_IMA4, 0);
        size_t samples = 0;
        for (size_t offset = 0; offset < blocks.size(); offset += kImaBlockBytes) {
            // Each call decodes one block and returns its sample count, which places the next
            // block's samples right after it.
            samples += static_cast<size_t>(ima_adpcm_decode(codec, out.data() + samples,
                                                            blocks.data() + offset,
                                                            static_cast<int>(kImaBlockBytes)));
        }
        ima_adpcm_free(codec);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

// GSM 06.10 ---------------------------------------------------------------------------------

void OursGsmEncodeWave49(benchmark::State& state) {
    for (auto _ : state) {
        // Builds a new blocks vector every iteration, so its allocation is timed too.
        auto blocks = encodeGsmBlocks(speech());
        benchmark::DoNotOptimize(blocks.data());
    }
    report(state);
}
void LibGsmEncodeWave49(benchmark::State& state) {
    // A block holds two frames, so the output is frames / 2 blocks. The signal is copied to
    // gsm_signal outside timing because gsm_encode takes that type.
    size_t frames = kSamples / kGsmFrameSamples;
    std::vector<uint8_t> out(frames / 2 * kGsmBlockBytes);
    std::vector<gsm_signal> input(speech().begin(), speech().end());
    for (auto _ : state) {
        gsm codec = gsm_create();
        int one = 1;
        // Turns on WAV49 packing, the packing that encodeGsmBlocks and decodeGsmBlocks are
        // compared against.
        gsm_option(codec, GSM_OPT_WAV49, &one);
        size_t offset = 0;
        for (size_t n = 0; n < frames; ++n) {
            gsm_encode(codec, input.data() + n * kGsmFrameSamples, out.data() + offset);
            // Offsets alternate 32 and 33 bytes, so frames 0 and 1 fill bytes 0 to 64, one 65-byte
            // pair.
            offset += n % 2 == 0 ? 32 : 33;
        }
        gsm_destroy(codec);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
void OursGsmDecodeWave49(benchmark::State& state) {
    // Our encoder makes the WAV49 blocks that both GSM decoders read.
    auto blocks = encodeGsmBlocks(speech());
    for (auto _ : state) {
        auto samples = decodeGsmBlocks(blocks);
        benchmark::DoNotOptimize(samples.data());
    }
    report(state);
}
void LibGsmDecodeWave49(benchmark::State& state) {
    auto blocks = encodeGsmBlocks(speech());
    std::vector<gsm_signal> out(kSamples);
    for (auto _ : state) {
        gsm codec = gsm_create();
        int one = 1;
        gsm_option(codec, GSM_OPT_WAV49, &one);
        size_t offset = 0;
        // Two frames per block. When decoding, the first frame of each pair advances 33 bytes and
        // the second 32, the reverse of encoding.
        for (size_t n = 0; n < blocks.size() / kGsmBlockBytes * 2; ++n) {
            gsm_decode(codec, blocks.data() + offset, out.data() + n * kGsmFrameSamples);
            offset += n % 2 == 0 ? 33 : 32;
        }
        gsm_destroy(codec);
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}

// Each of our benchmarks is registered next to its library counterpart, all reported in
// milliseconds, with the iteration count left to the library.
BENCHMARK(OursALawEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspALawEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursMuLawEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspMuLawEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursALawDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspALawDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursALawToMuLaw)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspALawToMuLaw)->Unit(benchmark::kMillisecond);
BENCHMARK(OursG721Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspG726Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursG721Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspG726Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursImaEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspImaEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursImaDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspImaDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursGsmEncodeWave49)->Unit(benchmark::kMillisecond);
BENCHMARK(LibGsmEncodeWave49)->Unit(benchmark::kMillisecond);
BENCHMARK(OursGsmDecodeWave49)->Unit(benchmark::kMillisecond);
BENCHMARK(LibGsmDecodeWave49)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
