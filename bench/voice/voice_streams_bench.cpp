// Live stream speed on 600 s of 8 kHz sound with busy tones, keys, a fax calling tone and
// speech: our recorder (IMA and 8-bit streams) and line monitor against SpanDSP's DTMF, fax
// calling tone and supervisory tone receivers on the same samples, in the same run. And the
// caller-number decoder on a 2 s answer against SpanDSP's Bell MF receiver (speed only).
// The recorder keeps the modem's data as it came and codes it when saved (OursSaveRecArr*).
// "xRealTime" is seconds of sound handled per second of CPU; "allocsPerRead" counts heap
// allocations per call after the first.
#include <benchmark/benchmark.h>
#include <spandsp.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "pelmar/voice/caller_number_decoder.h"
#include "pelmar/voice/line_monitor.h"
#include "pelmar/voice/voice_recorder.h"
#include "signals.h"
#include "stream_fixtures.h"
#include "wave_builder.h"

// The replaced global allocation functions pair malloc with free themselves; GCC cannot see
// that through the replacement and warns at every delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using namespace pelmar::voice;
namespace vt = pelmar::voice::testing;

constexpr double kSeconds = 600.0;
constexpr size_t kSamples = 8000 * 600;
constexpr size_t kReadBytes = 4096;

// Speech, with every 20 s: 2 s of busy tone, a run of keys, and 1 s of fax calling tone.
const std::vector<int16_t>& sound() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s = vt::speechLike(kSamples, 17);
        auto busy = vt::spandspTone(16000, 450, -15);
        auto keys = vt::spandspDtmf("1234567890*#", 8000 * 2);
        auto cng = vt::spandspCng(8000);
        for (size_t at = 0; at + 20 * 8000 <= kSamples; at += 20 * 8000) {
            std::copy(busy.begin(), busy.end(), s.begin() + at + 4 * 8000);
            std::copy(keys.begin(), keys.end(), s.begin() + at + 9 * 8000);
            std::copy(cng.begin(), cng.end(), s.begin() + at + 14 * 8000);
        }
        return s;
    }();
    return samples;
}

const std::vector<uint8_t>& stream(int type) {
    static const std::vector<uint8_t> ima = vt::shielded(vt::modemStream(17, sound()));
    static const std::vector<uint8_t> pcm = vt::shielded(vt::modemStream(1, sound()));
    return type == 17 ? ima : pcm;
}

const bool kReady = !sound().empty() && !stream(17).empty() && !stream(1).empty();

void report(benchmark::State& state) {
    state.counters["xRealTime"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "pelmar-voice-bench";
        std::filesystem::create_directories(path / "TFD");
        return path;
    }();
    return folder;
}

void OursGetVData(benchmark::State& state, int type) {
    const auto& bytes = stream(type);
    VoiceRecorder recorder(workFolder());
    uint64_t reads = 0, counted = 0;
    for (auto _ : state) {
        recorder.begin({});
        recorder.feed(std::span(bytes).first(kReadBytes), type,
                      8000);  // the first read may allocate
        uint64_t before = allocations.load();
        for (size_t at = kReadBytes; at < bytes.size(); at += kReadBytes) {
            benchmark::DoNotOptimize(recorder.feed(
                std::span(bytes).subspan(at, std::min(kReadBytes, bytes.size() - at)), type, 8000));
            ++reads;
        }
        counted += allocations.load() - before;
    }
    std::filesystem::remove(workFolder() / "TFD" / "~wavarr.bin");
    state.counters["allocsPerRead"] = static_cast<double>(counted) / static_cast<double>(reads);
    report(state);
}

void OursGetVDataIma(benchmark::State& state) {
    OursGetVData(state, 17);
}
void OursGetVDataPcm8(benchmark::State& state) {
    OursGetVData(state, 1);
}

// The coding the recorder leaves to the end of the call: 600 s of kept data to an IMA wave file.
void OursSaveRecArr(benchmark::State& state, int type) {
    const auto& bytes = stream(type);
    VoiceRecorder recorder(workFolder());
    auto target = workFolder() / "saved.wav";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(target);
        recorder.begin({});
        recorder.feed(bytes, type, 8000);
        state.ResumeTiming();
        if (recorder.save(target, type) != kRecordingSaved)
            state.SkipWithError("not saved");
    }
    std::filesystem::remove(target);
    report(state);
}

void OursSaveRecArrIma(benchmark::State& state) {
    OursSaveRecArr(state, 17);
}
void OursSaveRecArrPcm8(benchmark::State& state) {
    OursSaveRecArr(state, 1);
}

void OursWFM(benchmark::State& state) {
    const auto& bytes = stream(1);
    uint64_t reads = 0, counted = 0;
    for (auto _ : state) {
        LineMonitor monitor;
        monitor.feed(std::span(bytes).first(kReadBytes), 1, 8000);
        uint64_t before = allocations.load();
        for (size_t at = kReadBytes; at < bytes.size(); at += kReadBytes) {
            benchmark::DoNotOptimize(monitor.feed(
                std::span(bytes).subspan(at, std::min(kReadBytes, bytes.size() - at)), 1, 8000));
            ++reads;
        }
        counted += allocations.load() - before;
    }
    state.counters["allocsPerRead"] = static_cast<double>(counted) / static_cast<double>(reads);
    report(state);
}

void ignoreDigits(void*, const char*, int) {}
void ignoreTone(void*, int, int, int) {}

void SpanDspDtmfRx(benchmark::State& state) {
    const auto& samples = sound();
    for (auto _ : state) {
        dtmf_rx_state_t* dtmf = dtmf_rx_init(nullptr, ignoreDigits, nullptr);
        for (size_t at = 0; at < samples.size(); at += 2048)
            dtmf_rx(dtmf, samples.data() + at,
                    static_cast<int>(std::min<size_t>(2048, samples.size() - at)));
        dtmf_rx_free(dtmf);
    }
    report(state);
}

void SpanDspDtmfCngBusy(benchmark::State& state) {
    const auto& samples = sound();
    super_tone_rx_descriptor_t* busy = super_tone_rx_make_descriptor(nullptr);
    int tone = super_tone_rx_add_tone(busy);
    super_tone_rx_add_element(busy, tone, 450, 0, 300, 550);
    super_tone_rx_add_element(busy, tone, 0, 0, 300, 550);
    for (auto _ : state) {
        dtmf_rx_state_t* dtmf = dtmf_rx_init(nullptr, ignoreDigits, nullptr);
        modem_connect_tones_rx_state_t* cng =
            modem_connect_tones_rx_init(nullptr, MODEM_CONNECT_TONES_FAX_CNG, ignoreTone, nullptr);
        super_tone_rx_state_t* supervisory = super_tone_rx_init(nullptr, busy, ignoreTone, nullptr);
        for (size_t at = 0; at < samples.size(); at += 2048) {
            int n = static_cast<int>(std::min<size_t>(2048, samples.size() - at));
            dtmf_rx(dtmf, samples.data() + at, n);
            modem_connect_tones_rx(cng, samples.data() + at, n);
            super_tone_rx(supervisory, samples.data() + at, n);
        }
        super_tone_rx_free(supervisory);
        modem_connect_tones_rx_free(cng);
        dtmf_rx_free(dtmf);
    }
    super_tone_rx_free_descriptor(busy);
    report(state);
}

// A 2 s answer: silence, then S, x, seven digits, category, S, repeated.
const std::vector<int16_t>& answer() {
    static const std::vector<int16_t> samples = [] {
        const std::vector<std::pair<int, int>> pairs = {
            {1100, 1700}, {900, 1100},  {1300, 1500}, {1100, 1300}, {900, 1300},
            {700, 1300},  {1300, 1700}, {700, 1100},  {700, 900},   {700, 1500}};
        std::vector<int16_t> s(800, 0);
        while (s.size() + 320 <= 16000) {
            for (auto [f1, f2] : pairs) {
                if (s.size() + 320 > 16000)
                    break;
                auto piece = vt::spandspTone(320, f1, -10, f2, -10);
                s.insert(s.end(), piece.begin(), piece.end());
            }
        }
        s.resize(16000, 0);
        return s;
    }();
    return samples;
}

void OursRetNum(benchmark::State& state) {
    auto file = workFolder() / "answer.wav";
    vt::writeWave(file, 1, vt::toUnsigned8(answer()));
    std::string number;
    for (auto _ : state)
        benchmark::DoNotOptimize(RetNum(file, number, 7, 8000));
}

void SpanDspBellMfRx(benchmark::State& state) {
    const auto& samples = answer();
    for (auto _ : state) {
        bell_mf_rx_state_t* mf = bell_mf_rx_init(nullptr, ignoreDigits, nullptr);
        bell_mf_rx(mf, samples.data(), static_cast<int>(samples.size()));
        bell_mf_rx_free(mf);
    }
}

}  // namespace

BENCHMARK(OursGetVDataIma)->Unit(benchmark::kMillisecond);
BENCHMARK(OursGetVDataPcm8)->Unit(benchmark::kMillisecond);
BENCHMARK(OursSaveRecArrIma)->Unit(benchmark::kMillisecond);
BENCHMARK(OursSaveRecArrPcm8)->Unit(benchmark::kMillisecond);
BENCHMARK(OursWFM)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspDtmfRx)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspDtmfCngBusy)->Unit(benchmark::kMillisecond);
BENCHMARK(OursRetNum)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpanDspBellMfRx)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
