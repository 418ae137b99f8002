// Voice calls on the virtual line typed by hand: a program's AT dialogue with the voice modem,
// scripted parties at the far end, and SpanDSP's codecs to check what went through.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "interop_support.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"
#include "spandsp_api.h"
#include "wav_file.h"

namespace vline {
namespace {

using namespace std::chrono_literals;
using pelmar::vline::VirtualLine;
using testing::AtPort;

constexpr char kDle = 0x10;

struct Stream {
    std::string audio;                            // unshielded data bytes
    std::vector<std::pair<char, size_t>> events;  // code, audio bytes before it
    std::string codes() const {
        std::string text;
        for (const auto& e : events)
            text += e.first;
        return text;
    }
};

// What a modem sent after its CONNECT, with DLE pairs taken apart.
Stream unshield(const std::string& seen) {
    Stream s;
    size_t start = seen.find("CONNECT\r\n");
    for (size_t i = start == std::string::npos ? 0 : start + 9; i < seen.size(); ++i) {
        if (seen[i] != kDle || i + 1 == seen.size()) {
            s.audio += seen[i];
            continue;
        }
        char code = seen[++i];
        if (code == kDle)
            s.audio += kDle;
        else
            s.events.push_back({code, s.audio.size()});
    }
    return s;
}

// A test sound: a chirp from 300 to 3000 Hz, slowly swelling and fading.
std::vector<int16_t> testSound(double seconds) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * 8000));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / 8000;
        double f = 300 + 2700 * std::fmod(t, 2.0) / 2.0;
        phase += 2 * M_PI * f / 8000;
        out[i] = static_cast<int16_t>(9000 * (0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t)) *
                                      std::sin(phase));
    }
    return out;
}

// The best normalised cross-correlation of `heard` against `sent` over lags 0..maxLag.
double bestCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard,
                       size_t maxLag, size_t* lagOut = nullptr) {
    double best = 0;
    for (size_t lag = 0; lag <= maxLag && lag < heard.size(); ++lag) {
        double xy = 0, xx = 0, yy = 0;
        size_t n = std::min(sent.size(), heard.size() - lag);
        for (size_t i = 0; i < n; i += 2) {
            double x = sent[i], y = heard[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
        if (c > best) {
            best = c;
            if (lagOut)
                *lagOut = lag;
        }
    }
    return best;
}

// Waits for an event among voice data (a shielded data byte can look like one to a plain
// search).
bool waitForEvent(AtPort& port, char code, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (unshield(port.seen()).codes().find(code) != std::string::npos)
            return true;
        port.drain(100ms);
    }
    return false;
}

class VoiceCalls : public ::testing::Test {
  protected:
    std::unique_ptr<VirtualLine> start(std::vector<std::string> args) {
        args.insert(args.end(),
                    {"--first-ring", "300", "--ring-period", "1500", "--timeout", "120"});
        std::string error;
        auto line = VirtualLine::start(args, folder_.path().string(), &error);
        EXPECT_TRUE(line) << error;
        return line;
    }
    std::string port(const std::string& tag) { return (folder_ / testing::portName(tag)).string(); }
    std::string file(const std::string& name) { return (folder_ / name).string(); }
    std::vector<int16_t> heard(const std::string& name) {
        std::string error;
        auto samples = readWav16(file(name), &error);
        EXPECT_TRUE(samples) << error;
        return samples ? *samples : std::vector<int16_t>{};
    }
    static void voiceMode(AtPort& modem) {
        ASSERT_TRUE(modem.command("ATE0"));
        ASSERT_TRUE(modem.command("AT+FCLASS=8"));
    }

    pelmar::testing::TempFolder folder_;
};

// Recording a party in A-law: its sound decodes back (SpanDSP's G.711), and the line's
// events arrive among the data: keys once each in order, the calling tone within a second,
// quiet after the set interval, the busy tone after the party hung up.
TEST_F(VoiceCalls, RecordsThePartyWithItsEvents) {
    std::string path = port("r");
    std::vector<int16_t> sound = testSound(2);
    ASSERT_TRUE(writeWav16(file("sound.wav"), sound));
    auto line = start({"--voice-modem", path + "=100", "--party",
                       "number=300,script=pause 1000;play " + file("sound.wav") +
                           ";dtmf 0123456789*#ABCD:50:50;pause 500;cng 1000;pause 2500;hangup"});
    ASSERT_TRUE(line);
    AtPort modem(path);
    voiceMode(modem);
    ASSERT_TRUE(modem.command("AT+VSM=130,8000"));
    ASSERT_TRUE(modem.command("AT+VSD=128,20"));  // quiet after 2 s
    ASSERT_TRUE(modem.command("ATD300", "VCON", 5s));
    ASSERT_TRUE(modem.command("AT+VRX", "CONNECT"));
    modem.forget();
    ASSERT_TRUE(waitForEvent(modem, 'b', 20s)) << unshield(modem.seen()).codes();
    // The engine's way to stop: "!" (no command), then DLE "!".
    modem.send(std::string{'!', kDle, '!'});
    ASSERT_TRUE(modem.waitFor(std::string{kDle, 0x03} + "\r\nOK\r\n", 3s));
    Stream s = unshield(modem.seen().substr(0, modem.seen().rfind(std::string{kDle, 0x03})));
    ASSERT_EQ(s.codes(), "0123456789*#ABCDcqb");

    std::vector<int16_t> pcm(s.audio.size());
    g711_state_t* g = g711_init(nullptr, G711_ALAW);
    g711_decode(g, pcm.data(), reinterpret_cast<const uint8_t*>(s.audio.data()),
                static_cast<int>(s.audio.size()));
    g711_free(g);
    size_t lag = 0;
    double c = bestCorrelation(sound, pcm, 16000, &lag);
    EXPECT_GE(c, 0.9);
    std::printf("[ figure ] recorded A-law: correlation %.3f\n", c);

    // Tone start to event: the first key's tone begins right after the sound; the calling
    // tone 500 ms after the last key.
    size_t keysStart = lag + sound.size();
    size_t firstKey = s.events[0].second;
    ASSERT_GT(firstKey, keysStart);
    double keyDelayMs = (firstKey - keysStart) / 8.0;
    size_t cngStart = keysStart + 16 * 800 + 4000;
    double cngDelayMs = (static_cast<double>(s.events[16].second) - cngStart) / 8.0;
    EXPECT_LT(keyDelayMs, 100);
    EXPECT_LT(cngDelayMs, 1000);
    std::printf("[ figure ] tone start to event: DTMF %.0f ms, calling tone %.0f ms\n", keyDelayMs,
                cngDelayMs);
}

}  // namespace
}  // namespace vline
