// Voice calls on the virtual line typed by hand: a program's AT dialogue with the voice modem,
// scripted parties at the far end, and SpanDSP's codecs to check what went through.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "interop_support.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"
#include "spandsp_api.h"
#include "two_of_six_reader.h"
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

// Control bytes as <hex>, for failure messages.
std::string visible(const std::string& text) {
    std::string out;
    char hex[8];
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "<%02x>", c);
            out += hex;
        }
    }
    return out;
}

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

// A stream as a program plays it, made here with SpanDSP's coders (not the modem's own):
// 8-bit unsigned linear, G.711, G.726-32 packed as the modem reads it, and IMA as one
// 4-byte header (first sample, step index, 0) followed by all codes, low nibble first.
enum class PlayCodec { linear8, alaw, ulaw, g726, ima };

std::string playStream(PlayCodec codec, const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> out(pcm.size() + 8);
    const int n = static_cast<int>(pcm.size());
    int bytes = 0;
    switch (codec) {
        case PlayCodec::linear8:
            for (size_t i = 0; i < pcm.size(); ++i)
                out[i] = static_cast<uint8_t>((pcm[i] >> 8) + 128);
            bytes = n;
            break;
        case PlayCodec::alaw:
        case PlayCodec::ulaw: {
            g711_state_t* g = g711_init(nullptr, codec == PlayCodec::alaw ? G711_ALAW : G711_ULAW);
            bytes = g711_encode(g, out.data(), pcm.data(), n);
            g711_free(g);
            break;
        }
        case PlayCodec::g726: {
            g726_state_t* g = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
            bytes = g726_encode(g, out.data(), pcm.data(), n);
            g726_free(g);
            break;
        }
        case PlayCodec::ima: {
            // SpanDSP's DVI4 starts from sample 0 at step 0 and puts the high nibble first:
            // our header says the same state, and the nibbles are swapped.
            ima_adpcm_state_t* ima = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
            std::vector<uint8_t> coded(pcm.size() / 2 + 8);
            int made = ima_adpcm_encode(ima, coded.data(), pcm.data(), n);
            ima_adpcm_free(ima);
            out = {0, 0, 0, 0};
            for (int i = 4; i < made; ++i)
                out.push_back(static_cast<uint8_t>((coded[i] << 4) | (coded[i] >> 4)));
            bytes = static_cast<int>(out.size());
            break;
        }
    }
    std::string shielded;
    for (int i = 0; i < bytes; ++i) {
        shielded += static_cast<char>(out[static_cast<size_t>(i)]);
        if (out[static_cast<size_t>(i)] == kDle)
            shielded += kDle;
    }
    return shielded;
}

// Five modems play the same 10 s sound at once, each in one of the modem's codecs, to a party
// that records what it hears; a sixth plays A-law with the writer pausing for a second. The
// heard sound matches the source (best normalised cross-correlation once aligned: >= 0.9 for
// PCM and G.711, >= 0.8 for the ADPCM codecs), only the paused writer gets DLE u, and the keys
// one party presses during the play arrive once each, in order.
TEST_F(VoiceCalls, PlaysEveryCodecInRealTimeAndReportsRunningDry) {
    struct Case {
        PlayCodec codec;
        int method;
        double minimum;
        bool pause;
    };
    const std::vector<Case> cases = {
        {PlayCodec::linear8, 1, 0.9, false}, {PlayCodec::alaw, 130, 0.9, false},
        {PlayCodec::ulaw, 131, 0.9, false},  {PlayCodec::g726, 140, 0.8, false},
        {PlayCodec::ima, 129, 0.8, false},   {PlayCodec::alaw, 130, 0.9, true},
    };
    const std::vector<int16_t> sound = testSound(10);
    std::vector<std::string> args, paths;
    for (size_t i = 0; i < cases.size(); ++i) {
        paths.push_back(port("p" + std::to_string(i)));
        args.insert(args.end(), {"--voice-modem", paths[i] + "=10" + std::to_string(i)});
        args.insert(
            args.end(),
            {"--party", "number=30" + std::to_string(i) +
                            ",heard=" + file("heard" + std::to_string(i) + ".wav") +
                            (i == 0 ? ",script=pause 2000;dtmf 0123456789*#ABCD:50:50;pause 60000"
                                    : ",script=pause 60000")});
    }
    args.insert(args.end(), {"--calls", std::to_string(cases.size())});
    auto line = start(args);
    ASSERT_TRUE(line);

    std::vector<std::string> seen(cases.size());
    std::vector<std::string> failures(cases.size());
    std::vector<std::thread> players;
    for (size_t i = 0; i < cases.size(); ++i) {
        players.emplace_back([&, i] {
            const Case& c = cases[i];
            AtPort modem(paths[i]);
            auto step = [&](const std::string& cmd, const std::string& reply,
                            std::chrono::milliseconds wait) {
                if (failures[i].empty() && !modem.command(cmd, reply, wait))
                    failures[i] = cmd + " got " + modem.seen();
            };
            step("ATE0", "OK", 3s);
            step("AT+FCLASS=8", "OK", 3s);
            step("AT+VSM=" + std::to_string(c.method) + ",8000", "OK", 3s);
            step("ATD30" + std::to_string(i), "VCON", 8s);
            step("AT+VTX", "CONNECT", 3s);
            if (!failures[i].empty())
                return;
            modem.forget();
            std::string stream = playStream(c.codec, sound);
            // Written at the line's rate with 300 ms in hand, as a program paces a play (a
            // pty holds far more than a modem's buffer); the pausing writer stops for 1 s.
            const size_t rate =
                c.codec == PlayCodec::g726 || c.codec == PlayCodec::ima ? 4000 : 8000;
            const auto begin = std::chrono::steady_clock::now();
            bool paused = false;
            for (size_t sent = 0; sent < stream.size();) {
                if (c.pause && !paused && sent >= stream.size() / 4) {
                    std::this_thread::sleep_for(1s);
                    paused = true;
                }
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - begin)
                              .count();
                size_t due = rate * 3 / 10 + static_cast<size_t>(ms) * rate / 1000;
                if (sent >= due) {
                    std::this_thread::sleep_for(20ms);
                    continue;
                }
                size_t chunk = std::min({due - sent, size_t{512}, stream.size() - sent});
                modem.send(stream.substr(sent, chunk));
                sent += chunk;
            }
            modem.send(std::string{kDle, 0x03});
            if (!modem.waitFor("OK\r\n", 15s))
                failures[i] = "no OK after the play: " + modem.seen().substr(0, 200);
            seen[i] = modem.seen();
            modem.command("ATH");
        });
    }
    for (std::thread& t : players)
        t.join();
    EXPECT_TRUE(line->wait(15s));

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(failures[i], "") << "case " << i;
        const std::string codes = unshield(seen[i]).codes();
        EXPECT_EQ(codes.find('u') != std::string::npos, c.pause) << "case " << i << ": " << codes;
        std::string keys;
        std::copy_if(codes.begin(), codes.end(), std::back_inserter(keys), [](char e) {
            return std::isdigit(static_cast<unsigned char>(e)) || e == '*' || e == '#' ||
                   (e >= 'A' && e <= 'D');
        });
        EXPECT_EQ(keys, i == 0 ? "0123456789*#ABCD" : "") << "case " << i << ": " << codes;
        if (c.pause)
            continue;
        // Aligned at the first sound the party heard (the play may start late, never early).
        std::vector<int16_t> h = heard("heard" + std::to_string(i) + ".wav");
        auto loud = std::find_if(h.begin(), h.end(), [](int16_t v) { return std::abs(v) > 300; });
        ASSERT_NE(loud, h.end()) << "case " << i << ": the party heard nothing";
        h.erase(h.begin(), loud - std::min<std::ptrdiff_t>(loud - h.begin(), 40));
        double correlation = bestCorrelation(sound, h, 80);
        EXPECT_GE(correlation, c.minimum) << "case " << i;
        std::printf("[ figure ] played method %d: correlation %.4f\n", c.method, correlation);
    }
}

// The exchange's caller number (--aon): the modem answers a call by +VLS=1, plays a 489 Hz
// request by +VTX and records by +VRX; SpanDSP's Goertzel filters read the frames 40 ms at a
// time and the caller's number comes back from them.
TEST_F(VoiceCalls, ExchangeAnswersTheNumberRequestWithTheCallersNumber) {
    std::string path = port("aon");
    auto line = start({"--voice-modem", path + "=100", "--aon", "-10", "--party",
                       "number=4951224,dial=100,script=wait-answer;pause 5000;hangup"});
    ASSERT_TRUE(line);
    AtPort modem(path);
    voiceMode(modem);
    ASSERT_TRUE(modem.command("AT+VSM=130,8000"));
    ASSERT_TRUE(modem.waitFor("RING", 5s));
    ASSERT_TRUE(modem.command("AT+VLS=1"));
    ASSERT_TRUE(modem.command("AT+VTX", "CONNECT"));
    std::vector<int16_t> request(8000 / 5, 0);  // 200 ms of silence, then 200 ms of request
    for (size_t i = 0; i < 1600; ++i)
        request.push_back(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 489 * i / 8000)));
    modem.send(playStream(PlayCodec::alaw, request) + std::string{kDle, 0x03});
    ASSERT_TRUE(modem.waitFor("OK\r\n", 3s));
    ASSERT_TRUE(modem.command("AT+VRX", "CONNECT"));
    modem.forget();
    modem.drain(2500ms);
    modem.send(std::string{kDle, '!'});
    ASSERT_TRUE(modem.waitFor(std::string{kDle, 0x03}, 3s));
    Stream s = unshield(modem.seen().substr(0, modem.seen().rfind(std::string{kDle, 0x03})));
    std::vector<int16_t> pcm(s.audio.size());
    g711_state_t* g = g711_init(nullptr, G711_ALAW);
    g711_decode(g, pcm.data(), reinterpret_cast<const uint8_t*>(s.audio.data()),
                static_cast<int>(s.audio.size()));
    g711_free(g);

    // The symbols at the best alignment of the 40 ms windows.
    std::string symbols;
    for (size_t offset = 0; offset < 320; offset += 20) {
        std::string read = testing::readTwoOfSix(pcm, offset);
        if (read.size() > symbols.size())
            symbols = read;
    }
    // A whole frame: "S", a lead symbol, the digits last first ("P" repeating the digit sent
    // after it), the category, the next "S".
    size_t start = symbols.find('S');
    ASSERT_NE(start, std::string::npos) << symbols;
    size_t end = symbols.find('S', start + 1);
    ASSERT_NE(end, std::string::npos) << symbols;
    ASSERT_GE(end - start, 4u) << symbols;
    std::string sent = symbols.substr(start + 2, end - start - 3);
    std::string number;
    for (size_t i = sent.size(); i-- > 0;)
        number += sent[i] == 'P' && i + 1 < sent.size() ? sent[i + 1] : sent[i];
    EXPECT_EQ(number, "4951224") << symbols;
    EXPECT_EQ(symbols[end - 1], '1') << symbols;  // the category
    EXPECT_GE(symbols.size(), 30u) << symbols;    // frames for the two seconds
}

// Answering by hand on both sets with the caller's identity between the first and the second
// ring ("+V": +VCID=1, +VLS=1; "#": #CID=1, #VLS=0 then ATA), and voice dialling to a number
// that answers, one that rings out and a busy one.
TEST_F(VoiceCalls, AnswersWithCallerIdAndDialsByHand) {
    const std::string plus = port("plus"), hash = port("hash");
    auto line = start({"--voice-modem", plus + "=100", "--voice-modem", hash + "=101,preset=hash",
                       "--party", "number=5550001,dial=100,script=wait-answer;pause 300;hangup",
                       "--party", "number=5550002,dial=101,script=wait-answer;pause 300;hangup",
                       "--party", "number=300,rings=1,script=pause 300;hangup", "--party",
                       "number=301,rings=99,script=pause 100", "--party",
                       "number=302,rings=1,script=pause 60000", "--party",
                       "dial=302,script=wait-answer;pause 60000", "--ring-limit", "3"});
    ASSERT_TRUE(line);
    struct Answering {
        std::string path, callerId, answer, caller;
    };
    std::vector<Answering> sets = {{plus, "AT+VCID=1", "AT+VLS=1", "5550001"},
                                   {hash, "AT#CID=1", "AT#VLS=0", "5550002"}};
    std::vector<std::string> failures(2), seen(2);
    std::vector<std::thread> answering;
    for (size_t i = 0; i < sets.size(); ++i)
        answering.emplace_back([&, i] {
            const Answering& a = sets[i];
            AtPort modem(a.path);
            auto step = [&](const std::string& cmd, const std::string& reply) {
                if (failures[i].empty() && !modem.command(cmd, reply, 8s))
                    failures[i] = cmd + " got " + modem.seen();
            };
            step("ATE0", "OK");
            step(i == 0 ? "AT+FCLASS=8" : "AT#CLS=8", "OK");
            step(a.callerId, "OK");
            if (failures[i].empty() && !modem.waitFor("NMBR = " + a.caller + "\r\n", 8s))
                failures[i] = "no caller ID: " + modem.seen();
            for (int wait = 0;
                 failures[i].empty() &&
                 modem.seen().find("RING", modem.seen().find("NMBR")) == std::string::npos;
                 ++wait) {
                if (wait == 50)
                    failures[i] = "no second ring: " + modem.seen();
                modem.drain(100ms);
            }
            seen[i] = modem.seen();
            if (i == 0) {
                step(a.answer, "OK");
            } else {
                step(a.answer, "OK");
                step("ATA", "VCON");
            }
            // The caller hangs up: the modem hears the exchange's busy tone, as DLE b in data.
            step(i == 0 ? "AT+VRX" : "AT#VRX", "CONNECT");
            if (failures[i].empty() && !waitForEvent(modem, 'b', 8s))
                failures[i] = "no busy tone after the caller left";
            modem.send(i == 0 ? std::string{kDle, '!'} : std::string{kDle});
            modem.waitFor(std::string{kDle, 0x03}, 3s);
            step("ATH", "OK");
        });
    for (std::thread& t : answering)
        t.join();
    for (size_t i = 0; i < sets.size(); ++i) {
        ASSERT_EQ(failures[i], "") << sets[i].answer;
        // RING, the identity, RING: the identity came between the first two rings.
        size_t first = seen[i].find("RING"), id = seen[i].find("NMBR");
        EXPECT_LT(first, id) << seen[i];
        EXPECT_EQ(seen[i].find("RING", first + 4), seen[i].rfind("RING")) << seen[i];
        EXPECT_GT(seen[i].rfind("RING"), id) << seen[i];
        EXPECT_NE(seen[i].find("DATE = "), std::string::npos) << seen[i];
    }

    // (The line stays while a call between two parties goes on.)
    AtPort modem(plus);
    voiceMode(modem);
    EXPECT_TRUE(modem.command("ATD300", "VCON", 8s)) << modem.seen();
    EXPECT_TRUE(modem.command("ATH", "OK"));
    EXPECT_TRUE(modem.command("ATD301", "NO ANSWER", 10s)) << visible(modem.seen());
    EXPECT_TRUE(modem.command("ATD100", "BUSY", 5s)) << modem.seen();  // its own number
}

}  // namespace
}  // namespace vline
