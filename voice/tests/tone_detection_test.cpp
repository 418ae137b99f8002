// Busy (450 Hz) and dial (425 Hz) tones found by their periods, at the three modem rates, from
// pure sines and from SpanDSP's generator with and without noise; DTMF, fax calling tones and
// speech never taken for them. And the line monitor's results over time.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "pelmar/voice/line_monitor.h"
#include "pelmar/voice/period_bands.h"
#include "signals.h"
#include "stream_fixtures.h"

namespace pelmar::voice {
namespace {

const std::vector<int> kRates = {7200, 8000, 9600};

int analyse(const std::vector<int16_t>& samples, size_t offset, int rate) {
    return analyseToneWindow(
        std::span<const int16_t, kAnalysisWindow>(samples.data() + offset, kAnalysisWindow), rate);
}

// Every window of the signal gives `expected`.
void expectEveryWindow(const std::vector<int16_t>& signal, int rate, int expected,
                       const std::string& what) {
    const auto& samples = signal;
    for (size_t at = 0; at + kAnalysisWindow <= samples.size(); at += kAnalysisWindow)
        ASSERT_EQ(analyse(samples, at, rate), expected)
            << what << " at " << rate << ", window at " << at;
}

// The windows of the signal that give a busy or dial tone.
int falseAlarms(const std::vector<int16_t>& signal, int rate) {
    const auto& samples = signal;
    int alarms = 0;
    for (size_t at = 0; at + kAnalysisWindow <= samples.size(); at += kAnalysisWindow)
        alarms += analyse(samples, at, rate) != 0;
    return alarms;
}

TEST(ToneBands, PureTonesAndSilenceAtEachRate) {
    for (int rate : kRates) {
        // A sine sampled at the modem's rate, starting at several phases.
        for (double phase : {0.0, 0.7, 2.1}) {
            for (auto [frequency, expected] : {std::pair{450.0, kTone450}, {425.0, kTone425}}) {
                std::vector<int16_t> signal(kAnalysisWindow * 4);
                for (size_t n = 0; n < signal.size(); ++n)
                    signal[n] = static_cast<int16_t>(
                        12000 * std::sin(2 * std::numbers::pi * frequency * n / rate + phase));
                expectEveryWindow(signal, rate, expected, std::to_string(frequency) + " Hz");
            }
        }
        expectEveryWindow(std::vector<int16_t>(kAnalysisWindow * 2, 0), rate, 0, "silence");
    }
}

TEST(ToneBands, SpanDspTonesCleanAndInNoise) {
    // SpanDSP generates at 8000 samples per second: a tone f at modem rate R is f·8000/R there.
    struct Level {
        int toneDbm0;
        int noiseDbm0;  // 0: no noise
    };
    // Noise 20 dB below the tone: a stated signal-to-noise ratio of 20 dB.
    const std::vector<Level> levels = {{-10, 0}, {-30, 0}, {-10, -30}, {-30, -50}};
    for (int rate : kRates) {
        for (auto [frequency, expected] : {std::pair{450, kTone450}, {425, kTone425}}) {
            for (const Level& level : levels) {
                int generated = static_cast<int>(std::lround(frequency * 8000.0 / rate));
                auto signal = testing::spandspTone(kAnalysisWindow * 8, generated, level.toneDbm0);
                if (level.noiseDbm0 != 0)
                    testing::addSpandspNoise(signal, level.noiseDbm0);
                expectEveryWindow(signal, rate, expected,
                                  std::to_string(frequency) + " Hz at " +
                                      std::to_string(level.toneDbm0) + " dBm0, noise " +
                                      std::to_string(level.noiseDbm0));
            }
        }
    }
}

TEST(ToneBands, KeysFaxToneAndSpeechAreNeverBusyOrDialTone) {
    auto dtmf = testing::spandspDtmf("0123456789*#ABCD0123456789*#ABCD", 8000 * 4);
    auto cng = testing::spandspCng(8000 * 6);
    auto speech = testing::speechLike(8000 * 60, 11);
    for (int rate : kRates) {
        EXPECT_EQ(falseAlarms(dtmf, rate), 0) << "DTMF at " << rate;
        EXPECT_EQ(falseAlarms(cng, rate), 0) << "CNG at " << rate;
        EXPECT_EQ(falseAlarms(speech, rate), 0) << "60 s of speech at " << rate;
    }
}

std::vector<uint8_t> pcm(const std::vector<int16_t>& signal) {
    return testing::toUnsigned8(signal);
}

TEST(LineMonitorTest, SpeechGoesOnUntilEnoughSoundThenStartsAfresh) {
    auto speech = pcm(testing::speechLike(kMonitorEnoughSamples + 4000, 5));
    LineMonitor monitor;
    // 36,864 samples: still listening; the next one is enough.
    size_t at = 0;
    for (; at + 1000 <= kMonitorEnoughSamples - 1; at += 1000)
        ASSERT_EQ(monitor.feed(std::span(speech).subspan(at, 1000), 1, 8000), kMonitorGoOn);
    size_t rest = kMonitorEnoughSamples - 1 - at;
    ASSERT_EQ(monitor.feed(std::span(speech).subspan(at, rest), 1, 8000), kMonitorGoOn);
    EXPECT_EQ(monitor.decodedSamples(), kMonitorEnoughSamples - 1);
    EXPECT_EQ(monitor.feed(std::span(speech).subspan(at + rest, 1), 1, 8000), kMonitorEnough);
    // A clean start: the count begins again.
    EXPECT_EQ(monitor.feed(std::span(speech).subspan(0, 100), 1, 8000), kMonitorGoOn);
    EXPECT_EQ(monitor.decodedSamples(), 100u);
}

TEST(LineMonitorTest, TonesAndEventsEndMonitoringAndTheLaterWins) {
    auto busy = pcm(testing::spandspTone(kAnalysisWindow * 2, 450, -15));
    std::vector<uint8_t> read(busy);
    EXPECT_EQ(WFM(read, 1, 8000), kTone450);
    // A dial-tone report followed by a busy tone in the samples: the tone comes later.
    std::vector<uint8_t> reportThenTone = {0x10, 'd'};
    reportThenTone.insert(reportThenTone.end(), busy.begin(), busy.end());
    EXPECT_EQ(WFM(reportThenTone, 1, 8000), kTone450);
    std::vector<uint8_t> toneThenReport(busy);
    toneThenReport.insert(toneThenReport.end(), {0x10, 'c'});
    EXPECT_EQ(WFM(toneThenReport, 1, 8000), kMonitorFaxTone);
}

TEST(LineMonitorTest, FreeingMidwayGivesACleanStart) {
    auto speech = pcm(testing::speechLike(30000, 9));
    std::vector<uint8_t> first(speech.begin(), speech.begin() + 30000);
    EXPECT_EQ(WFM(first, 1, 8000), kMonitorGoOn);
    // A DLE left hanging at the end of the abandoned read must not pair with the next one.
    std::vector<uint8_t> hanging = {0x80, 0x10};
    EXPECT_EQ(WFM(hanging, 1, 8000), kMonitorGoOn);
    FreeTBuffer();
    std::vector<uint8_t> busyReport = {'b'};
    EXPECT_EQ(WFM(busyReport, 1, 8000), kMonitorGoOn);
    // Without the reset, the first read's 30,000 samples and these would already be enough.
    std::vector<uint8_t> more(speech.begin(), speech.begin() + 30000);
    EXPECT_EQ(WFM(more, 1, 8000), kMonitorGoOn);
    FreeTBuffer();
}

TEST(LineMonitorTest, EveryStreamTypeIsHeardAndGsmIsNot) {
    auto tone = testing::spandspTone(kAnalysisWindow * 4, 425, -12);
    for (int type : {1, 2, 3, 6, 7, 8, 9, 17}) {
        LineMonitor monitor;
        auto stream = testing::shielded(testing::modemStream(type, tone));
        EXPECT_EQ(monitor.feed(stream, type, 8000), kTone425) << "type " << type;
    }
    LineMonitor monitor;
    EXPECT_EQ(monitor.feed(testing::shielded(testing::modemStream(49, tone)), 49, 8000),
              kMonitorGoOn);
    EXPECT_EQ(monitor.decodedSamples(), 0u);
}

}  // namespace
}  // namespace pelmar::voice
