// Recordings as sox reads them: every stream type a modem sends, coded by the peer that has the
// codec, becomes an IMA ADPCM wave file of the right length that sounds like what was sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/voice_recorder.h"
#include "signals.h"
#include "stream_fixtures.h"
#include "wave_builder.h"

namespace pelmar::voice {
namespace {

double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(RecordingSox, EveryStreamTypeBecomesAWaveFileSoxPlaysAsSent) {
    pelmar::testing::TempFolder folder;
    std::filesystem::create_directory(folder / "TFD");
    const auto speech = testing::speechLike(8000 * 4, 21);
    struct Case {
        int type;
        double minSnrDb;        // sox's decoding against the source
        double minCorrelation;  // the house thresholds: 0.8 through IMA, 0.5 through GSM
    };
    // Every recording passes through IMA ADPCM; the modem's own codec comes first.
    // Measured: 17.7 dB (8-bit PCM), 5.2 (two-bit delta), 10.8 (three-bit delta), 18.0 and
    // 18.3 (G.711), 17.0 (G.726-32), 16.9 (step table), 18.3 (IMA), 11.9 (GSM).
    const std::vector<Case> cases = {{1, 16, 0.8}, {2, 4, 0.8},   {3, 9, 0.8},
                                     {6, 16, 0.8}, {7, 16, 0.8},  {8, 15, 0.8},
                                     {9, 15, 0.8}, {17, 16, 0.8}, {49, 10, 0.5}};
    for (const Case& c : cases) {
        VoiceRecorder recorder(folder.path());
        ASSERT_TRUE(recorder.begin({}));
        recorder.feed(testing::shielded(testing::modemStream(c.type, speech)), c.type, 8000);
        auto wave = folder / ("type" + std::to_string(c.type) + ".wav");
        ASSERT_EQ(recorder.save(wave, c.type), kRecordingSaved) << c.type;

        auto info = [&](const char* option) {
            return testing::runAndRead({"sox", "--i", option, wave.string()}, folder / "info.txt")
                .value_or("?");
        };
        EXPECT_EQ(info("-r"), "8000") << c.type;
        EXPECT_EQ(info("-c"), "1") << c.type;
        EXPECT_EQ(info("-e"), "IMA ADPCM") << c.type;
        // Whole blocks of 505 samples: all of the sound but the last part block.
        size_t samples = speech.size() / kImaSamplesPerBlock * kImaSamplesPerBlock;
        if (c.type == 49)
            samples = speech.size() / 160 * 160 / kImaSamplesPerBlock * kImaSamplesPerBlock;
        EXPECT_EQ(info("-s"), std::to_string(samples)) << c.type;

        auto decoded = testing::soxDecode(wave, folder.path());
        ASSERT_EQ(decoded.size(), samples) << c.type;
        double snr = testing::snrDb(speech, decoded);
        double r = correlation(speech, decoded);
        std::printf("type %2d: SNR %5.1f dB, correlation %.3f\n", c.type, snr, r);
        EXPECT_GE(snr, c.minSnrDb) << c.type;
        EXPECT_GE(r, c.minCorrelation) << c.type;
    }
}

}  // namespace
}  // namespace pelmar::voice
