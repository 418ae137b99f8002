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

struct Codec {
    const char* name;
    int method;  // in the "plusv" preset's list
};
const Codec kCodecs[] = {
    {"linear8", 1}, {"alaw", 130}, {"ulaw", 131}, {"adpcm", 140}, {"ima", 129}};

// The stream a program plays, made with SpanDSP's coders (IMA: one header, then the codes
// low nibble first).
std::string encodeForPlay(const std::string& codec, const std::vector<int16_t>& s) {
    std::string out(s.size() + 8, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    int n = 0;
    if (codec == "linear8") {
        for (size_t i = 0; i < s.size(); ++i)
            bytes[i] = static_cast<uint8_t>((s[i] >> 8) + 128);
        n = static_cast<int>(s.size());
    } else if (codec == "alaw" || codec == "ulaw") {
        g711_state_t* g = g711_init(nullptr, codec == "alaw" ? G711_ALAW : G711_ULAW);
        n = g711_encode(g, bytes, s.data(), static_cast<int>(s.size()));
        g711_free(g);
    } else if (codec == "adpcm") {
        g726_state_t* g = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
        n = g726_encode(g, bytes, s.data(), static_cast<int>(s.size()));
        g726_free(g);
    } else {
        ima_adpcm_state_t* ima = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
        std::vector<uint8_t> dvi(s.size() / 2 + 8);
        n = ima_adpcm_encode(ima, dvi.data(), s.data(), static_cast<int>(s.size() & ~size_t{1}));
        ima_adpcm_free(ima);
        // DVI4 header (big-endian predictor 0, index 0) → the modem's header (first sample,
        // index, zero); the first sample is a silent 0 the coder started from.
        bytes[0] = 0;
        bytes[1] = 0;
        bytes[2] = dvi[2];
        bytes[3] = 0;
        for (int i = 4; i < n; ++i)
            bytes[i] = static_cast<uint8_t>((dvi[i] << 4) | (dvi[i] >> 4));
    }
    out.resize(static_cast<size_t>(n));
    std::string shielded;
    for (char c : out) {
        shielded += c;
        if (c == kDle)
            shielded += kDle;
    }
    return shielded;
}

// Writes a voice stream as a program does: as fast as the modem lets it (XOFF holds it,
// XON releases it), optionally stopping for a while in the middle. What the modem says
// meanwhile is collected in port.seen().
void playStream(AtPort& port, const std::string& data, size_t pauseAt = std::string::npos,
                std::chrono::milliseconds pause = 0ms) {
    bool held = false;
    size_t done = 0;
    bool paused = false;
    auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string seen;
    while (done < data.size() && std::chrono::steady_clock::now() < deadline) {
        if (!paused && done >= pauseAt) {
            paused = true;
            port.drain(pause);
        }
        size_t before = port.seen().size();
        port.drain(held ? 5ms : 0ms);
        for (size_t i = before; i < port.seen().size(); ++i) {
            if (port.seen()[i] == 0x13)
                held = true;
            if (port.seen()[i] == 0x11)
                held = false;
        }
        if (held)
            continue;
        size_t chunk = std::min<size_t>(64, data.size() - done);
        if (!paused && pauseAt != std::string::npos && pauseAt > done)
            chunk = std::min(chunk, pauseAt - done);
        ssize_t n = write(port.fd(), data.data() + done, chunk);
        if (n > 0)
            done += static_cast<size_t>(n);
        else
            port.drain(5ms);
    }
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

// Ten seconds in each 8-bit codec to a party, which hears the source (correlation ≥ 0.9)
// with no underrun, and presses keys meanwhile.
TEST_F(VoiceCalls, PlaysEachCodecToThePartyInRealTime) {
    std::string path = port("v");
    std::vector<std::string> args = {"--voice-modem", path + "=100"};
    for (size_t i = 0; i < std::size(kCodecs); ++i)
        args.insert(args.end(),
                    {"--party", "number=20" + std::to_string(i) + ",heard=" +
                                    file(std::string("heard-") + kCodecs[i].name + ".wav") +
                                    ",script=pause 2000;dtmf 0123456789*#ABCD:50:50;pause 60000"});
    auto line = start(args);
    ASSERT_TRUE(line);
    AtPort modem(path);
    voiceMode(modem);
    std::vector<int16_t> sound = testSound(10);
    for (size_t i = 0; i < std::size(kCodecs); ++i) {
        const Codec& codec = kCodecs[i];
        SCOPED_TRACE(codec.name);
        ASSERT_TRUE(modem.command("AT+VSM=" + std::to_string(codec.method) + ",8000"));
        ASSERT_TRUE(modem.command("ATD20" + std::to_string(i), "VCON", 5s)) << modem.seen();
        ASSERT_TRUE(modem.command("AT+VTX", "CONNECT"));
        modem.forget();
        playStream(modem, encodeForPlay(codec.name, sound));
        modem.send(std::string{kDle, 0x03});
        ASSERT_TRUE(modem.waitFor("\r\nOK\r\n", 5s));
        Stream s = unshield(modem.seen());
        std::string codes = s.codes();
        EXPECT_EQ(codes.find('u'), std::string::npos) << "the buffer ran dry";
        EXPECT_NE(codes.find("0123456789*#ABCD"), std::string::npos) << codes;
        ASSERT_TRUE(modem.command("ATH"));
        std::this_thread::sleep_for(300ms);  // the party writes its recording when we hang up
        std::vector<int16_t> got = heard(std::string("heard-") + codec.name + ".wav");
        double c = bestCorrelation(sound, got, 8000);
        EXPECT_GE(c, 0.9) << "correlation " << c;
        std::printf("[ figure ] %s: correlation %.3f\n", codec.name, c);
    }
}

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
