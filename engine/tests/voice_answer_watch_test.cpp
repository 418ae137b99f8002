// Telling a called party's voice from ring-back and silence, with made signals: the ring-back
// cadences of several countries, a line's hiss, and speech-like sound after the ringing stops.
#include "pelmar/engine/voice_answer_watch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace pelmar::engine {
namespace {

// Samples per second in every made signal.
constexpr int kRate = 8000;

// Appends generated sound to `samples`. The generator is seeded with 7, so every run sees the same
// signal.
struct Signal {
    std::vector<int16_t> samples;
    std::mt19937 random{7};

    // Normal hiss with standard deviation hissLevel. For example, 0.2 s adds 1600 samples.
    void quiet(double seconds, double hissLevel = 30) {
        std::normal_distribution<double> hiss(0, hissLevel);
        for (int i = 0; i < seconds * kRate; ++i) samples.push_back(static_cast<int16_t>(hiss(random)));
    }
    // A sum of sines, each at amplitude `level`. Two tones at 6000 peak at 12000, which fits in
    // int16.
    void tone(double seconds, std::vector<double> frequencies, double level = 6000) {
        for (int i = 0; i < seconds * kRate; ++i) {
            double v = 0;
            for (double f : frequencies) v += level * std::sin(2 * M_PI * f * i / kRate);
            samples.push_back(static_cast<int16_t>(v));
        }
    }
    // Ring-back: `on` seconds of tone, `off` of quiet, for `total` seconds.
    void ringBack(std::vector<double> frequencies, double on, double off, double total) {
        // Whole cycles are added until `total` is reached. For example, on 1 and off 4 with total
        // 10 starts cycles at t = 0 and 5, giving two rings and 10 s.
        for (double t = 0; t < total; t += on + off) {
            tone(on, frequencies);
            quiet(off);
        }
    }
    // Speech-like: noise shaped by a syllable rhythm of about 4 Hz with short gaps.
    void speech(double seconds) {
        std::normal_distribution<double> noise(0, 1);
        double low = 0;
        for (int i = 0; i < seconds * kRate; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The positive half of a 4 Hz sine, scaled to 5000 over a floor of 300. The negative
            // half leaves the short, quiet gaps.
            const double envelope = std::max(0.0, std::sin(2 * M_PI * 4 * t)) * 5000 + 300;
            // A one-pole low-pass over white noise.
            low = 0.7 * low + 0.3 * noise(random);  // lower frequencies weigh more, as in a voice
            // Clamped before the cast so loud peaks cannot wrap around.
            samples.push_back(static_cast<int16_t>(std::clamp(envelope * low * 2, -32000.0, 32000.0)));
        }
    }
};

TEST(VoiceAnswerWatch, RingBackAndSilenceAreNoAnswer) {
    struct Case {
        const char* name;
        Signal signal;
    };
    std::vector<Case> cases(4);
    cases[0].name = "US ring-back 440+480, 2 s on 4 s off";
    cases[0].signal.ringBack({440, 480}, 2, 4, 30);
    cases[1].name = "425 Hz ring-back, 1 s on 4 s off";
    cases[1].signal.ringBack({425}, 1, 4, 30);
    cases[2].name = "UK ring-back 400+450, 0.4/0.2/0.4 on 2 s off";
    for (int i = 0; i < 10; ++i) {
        cases[2].signal.tone(0.4, {400, 450});
        cases[2].signal.quiet(0.2);
        cases[2].signal.tone(0.4, {400, 450});
        cases[2].signal.quiet(2);
    }
    cases[3].name = "answered in silence (a line's hiss)";
    cases[3].signal.quiet(30, 60);
    for (Case& c : cases) {
        VoiceAnswerWatch watch;
        EXPECT_FALSE(watch.feed(c.signal.samples)) << c.name;
        // Only the hiss case's name starts with 'a'. Ring-back must be heard in each of the other
        // three cases.
        EXPECT_EQ(watch.ringBackHeard(), c.name[0] != 'a') << c.name;
    }
}

TEST(VoiceAnswerWatch, AVoiceAfterTheRingingIsAnAnswerWithinASecond) {
    for (bool ringFirst : {true, false}) {
        Signal signal;
        if (ringFirst) signal.ringBack({425}, 1, 4, 10);  // two rings, then picked up
        // Index of the first speech sample.
        const size_t answerAt = signal.samples.size();
        signal.speech(3);
        VoiceAnswerWatch watch;
        EXPECT_TRUE(watch.feed(signal.samples)) << ringFirst;
        EXPECT_EQ(watch.ringBackHeard(), ringFirst);
        EXPECT_GT(watch.samplesFed(), answerAt);
        // kRate samples is one second after the voice begins.
        EXPECT_LE(watch.samplesFed(), answerAt + kRate) << "recognised "
            << (watch.samplesFed() - answerAt) * 1000 / kRate << " ms after the voice began";
    }
}

TEST(VoiceAnswerWatch, FedInSmallPiecesAsTheModemSendsThem) {
    Signal signal;
    signal.ringBack({440, 480}, 2, 4, 6);
    signal.speech(2);
    VoiceAnswerWatch watch;
    bool answered = false;
    // Pieces of 123 samples, with a shorter last one. `answered` keeps only the last piece's
    // result, so feed must still return true after the answer.
    for (size_t at = 0; at < signal.samples.size(); at += 123)
        answered = watch.feed(std::span(signal.samples).subspan(
            at, std::min<size_t>(123, signal.samples.size() - at)));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(watch.answered());
}

}  // namespace
}  // namespace pelmar::engine
