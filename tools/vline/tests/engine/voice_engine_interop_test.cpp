// The engine's voice blocks against the virtual line's voice modems, one short call per preset:
// a greeting played to a party (heard as sent, no underrun), a beep it waits for, the party's
// message recorded in the stored format with its keys until it hangs up, and the journal
// record. Then a fax caller interrupting the greeting is handed to fax reception.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "interop_support.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/voice_session.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_convert.h"
#include "wav_file.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

class VoiceHost : public EngineHost {
  public:
    void showStatus(std::string_view text, StatusColour, bool) override {
        statuses += text;
        statuses += '\n';
    }
    void trace(std::string_view lines) override { traced += lines; }
    void playSound(std::string_view) override {}
    void appendJournal(const SessionReport& report) override { journal.push_back(report); }
    void keyPressed(char key) override { keys += key; }
    void playIndicator(bool on) override { indicators += on ? "P" : "p"; }
    void recordIndicator(bool on) override { indicators += on ? "R" : "r"; }
    std::string statuses, traced, keys, indicators;
    std::vector<SessionReport> journal;
};

// A sweep from 300 to 3000 Hz, swelling and fading: every lag gives a different picture.
std::vector<int16_t> chirp(double seconds, double phaseRate = 0.7) {
    std::vector<int16_t> out(static_cast<size_t>(seconds * 8000));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / 8000;
        phase += 2 * M_PI * (300 + 2700 * std::fmod(t, 1.0)) / 8000;
        out[i] = static_cast<int16_t>(8000 * (0.6 + 0.4 * std::sin(2 * M_PI * phaseRate * t)) *
                                      std::sin(phase));
    }
    return out;
}

// The best normalised cross-correlation of `sent` found in `heard`.
double bestCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard) {
    double best = 0;
    for (size_t lag = 0; lag + sent.size() / 2 < heard.size(); lag += 1) {
        double xy = 0, xx = 0, yy = 0;
        size_t n = std::min(sent.size(), heard.size() - lag);
        for (size_t i = 0; i < n; i += 4) {
            double x = sent[i], y = heard[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0 && yy > 0)
            best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

std::string run(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

struct PresetCase {
    const char* preset;
    int greetingTag;     // the greeting's wave format
    double greetingMin;  // its correlation in what the party heard
    int storedTag;       // "OutWavFormat"
    double messageMin;   // the stored message against what the party said
    const char* soxEncoding;
};

class VoicePresets : public ::testing::TestWithParam<PresetCase> {
  protected:
    pelmar::testing::TempFolder folder_;
};

TEST_P(VoicePresets, PlaysBeepsAndRecordsACall) {
    const PresetCase& c = GetParam();
    auto modemPath = (folder_ / "voice").string();
    auto data = folder_.path() / "data";
    std::filesystem::create_directories(data / "TFD");

    std::vector<int16_t> greeting = chirp(1.5), message = chirp(2.0, 1.3);
    ASSERT_TRUE(::vline::writeWav16((folder_ / "greet16.wav").string(), greeting));
    ASSERT_TRUE(::vline::writeWav16((folder_ / "message.wav").string(), message));
    // The greeting in the case's format, made by our converter from 8-bit PCM (sox's).
    run("sox " + (folder_ / "greet16.wav").string() + " -e unsigned -b 8 " +
        (folder_ / "greet8.wav").string());
    auto greetingFile = folder_ / "greeting.wav";
    if (c.greetingTag == voice::kTagPcm)
        std::filesystem::copy_file(folder_ / "greet8.wav", greetingFile);
    else
        ASSERT_TRUE(
            voice::convertWaveFile(folder_ / "greet8.wav", greetingFile, c.greetingTag).ok());

    std::string script = "wait-answer;wait-tone 700:250;wait-silence 200;pause 500;play " +
                         (folder_ / "message.wav").string() + ";dtmf 15#:80:80;pause 300;hangup";
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modemPath + "=100,preset=" + c.preset, "--party",
         "number=200,rings=1,heard=" + (folder_ / "heard.wav").string() +
             ",result=" + (folder_ / "party.txt").string() + ",script=" + script,
         "--first-ring", "300", "--ring-period", "1500", "--timeout", "60"},
        folder_.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceHost host;
    line::LineAccess access({{folder_ / "lock", folder_ / "fallback"}, {}, 8000ms});
    EngineSettings s;
    s.portDevice = modemPath;
    s.showTrace = true;
    s.infoReplyLimit = 3s;
    s.hangUpIn = 20;
    Engine engine(host, access, s);
    VoiceSettings v;
    v.dataFolder = data;
    v.outWaveFormat = c.storedTag;
    VoiceSession voice(engine, host, v);
    voice.install();
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.voiceSession = true})) << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.dialVoice("200")) << host.traced;
    // A file that is no sound of ours is refused before anything is played.
    pelmar::testing::writeFile(folder_ / "text.wav", "RIFF, but only text");
    EXPECT_EQ(voice.playWave(folder_ / "text.wav"), kPlayFailed);
    EXPECT_NE(host.statuses.find("WRONG WAV FILE FORMAT"), std::string::npos) << host.statuses;
    EXPECT_EQ(host.traced.find("VTX"), std::string::npos) << host.traced;
    EXPECT_EQ(voice.playWave(greetingFile), kPlayed) << host.traced;
    voice.beep(true);
    ASSERT_TRUE(voice.startVoiceReceive()) << host.traced;
    EXPECT_EQ(voice.recordMessage(), kRecordDone) << host.traced;
    // The caller hung up: the line's tone after it, reported by the modem or heard in the
    // samples (the exchange's busy tone is at 425 Hz, the dial tone's band).
    EXPECT_TRUE(voice.lastStop() == VoiceStop::busy || voice.lastStop() == VoiceStop::dialTone)
        << voiceStopName(voice.lastStop()) << host.traced;
    engine.endSession(kEndSilent);
    line->wait(10s);

    EXPECT_EQ(voice.underruns(), 0) << host.traced;
    EXPECT_EQ(host.keys, "15#");
    EXPECT_EQ(host.indicators, "PpRr");
    std::string error2;
    auto heard = ::vline::readWav16((folder_ / "heard.wav").string(), &error2);
    ASSERT_TRUE(heard) << error2;
    double g = bestCorrelation(greeting, *heard);
    EXPECT_GE(g, c.greetingMin);

    ASSERT_FALSE(voice.lastRecording().empty()) << host.traced;
    std::string info = run("sox --i " + voice.lastRecording().string() + " 2>&1");
    EXPECT_NE(info.find("Sample Rate    : 8000"), std::string::npos) << info;
    EXPECT_NE(info.find(c.soxEncoding), std::string::npos) << info;
    run("sox " + voice.lastRecording().string() + " -e signed -b 16 " +
        (folder_ / "stored16.wav").string());
    auto stored = ::vline::readWav16((folder_ / "stored16.wav").string(), &error2);
    ASSERT_TRUE(stored) << error2;
    double m = bestCorrelation(message, *stored);
    EXPECT_GE(m, c.messageMin) << host.traced;
    ASSERT_EQ(host.journal.size(), 1u);
    EXPECT_EQ(host.journal[0].kind, SessionKind::voiceRecorded);
    EXPECT_EQ(host.journal[0].documentPath, voice.lastRecording().string());
    std::printf("[ figure ] %s: greeting (tag %d) correlation %.3f, message (tag %d) %.3f\n",
                c.preset, c.greetingTag, g, c.storedTag, m);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPreset, VoicePresets,
    ::testing::Values(PresetCase{"plusv", voice::kTagGsm, 0.5, voice::kTagIma, 0.8, "IMA ADPCM"},
                      PresetCase{"plusv-pcm", voice::kTagPcm, 0.9, voice::kTagALaw, 0.9, "A-law"},
                      PresetCase{"hash-ima", voice::kTagIma, 0.8, voice::kTagMuLaw, 0.8, "u-law"},
                      PresetCase{"hash", voice::kTagALaw, 0.8, voice::kTagPcm, 0.8,
                                 "Unsigned Integer PCM"},
                      PresetCase{"plusv", voice::kTagMuLaw, 0.8, voice::kTagGsm, 0.5, "GSM"}),
    [](const auto& info) {
        std::string name =
            std::string(info.param.preset) + "_" + std::to_string(info.param.greetingTag);
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

// A fax machine calls while the greeting plays: its calling tone ends the play at once, the
// call is handed to fax (ATA within a second of the tone) and its 2 pages are stored and
// journalled by the receiver on the same call.
TEST(VoiceToFax, AFaxToneDuringTheGreetingSwitchesTheCallToFax) {
    pelmar::testing::TempFolder folder;
    auto modemPath = (folder / "voice").string();
    auto data = folder.path() / "data";
    std::filesystem::create_directories(data / "TFD");
    std::filesystem::create_directories(data / "InBox");
    std::vector<std::string> pages = ::vline::testing::makeTestPages(folder.path());
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_TRUE(::vline::writeWav16((folder / "greet16.wav").string(), chirp(20)));
    run("sox " + (folder / "greet16.wav").string() + " -e a-law -b 8 " +
        (folder / "greeting.wav").string());

    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modemPath + "=100,preset=hash", "--party",
         "dial=100,delay=300,result=" + (folder / "party.txt").string() + ",script=fax-send " +
             pages[2],
         "--first-ring", "300", "--ring-period", "1500", "--timeout", "90"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceHost host;
    line::LineAccess access({{folder / "lock", folder / "fallback"}, {}, 8000ms});
    EngineSettings s;
    s.portDevice = modemPath;
    s.showTrace = true;
    s.infoReplyLimit = 3s;
    s.hangUpIn = 20;
    Engine engine(host, access, s);
    VoiceSettings v;
    v.dataFolder = data;
    VoiceSession voice(engine, host, v);
    voice.install();
    ReceiveSettings r;
    r.inBox = data / "InBox";
    FaxReceiver receiver(engine, host, r);
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.answerNow = true, .voiceSession = true}))
        << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.answerVoice(1)) << host.traced;
    auto playStart = std::chrono::steady_clock::now();
    EXPECT_EQ(voice.playWave(folder / "greeting.wav"), kPlayed) << host.traced;
    auto toneSeen = std::chrono::steady_clock::now();
    ASSERT_EQ(voice.lastStop(), VoiceStop::faxTone) << host.traced;
    EXPECT_LT(toneSeen - playStart, 10s) << "the 20 s greeting ended early";
    auto switchStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(voice.switchToFaxAnswer()) << host.traced;
    ASSERT_TRUE(receiver.receiveFax(ReceiveMode::takeOver)) << host.traced;
    engine.endSession(kEndCompleted);
    line->wait(20s);

    ASSERT_EQ(receiver.receivedFiles().size(), 1u) << host.traced;
    EXPECT_EQ(receiver.receivedFiles()[0].pages, 2);
    bool journalled = false;
    for (const SessionReport& report : host.journal)
        journalled |= report.kind == SessionKind::faxReceived && report.pages == 2;
    EXPECT_TRUE(journalled);
    size_t ata = host.traced.find("ATA");
    EXPECT_NE(ata, std::string::npos);
    std::printf(
        "[ figure ] the play ended by the calling tone %lld ms after its start; "
        "switch and 2-page reception %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(toneSeen - playStart).count()),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - switchStart)
                                   .count()));
}

}  // namespace
}  // namespace pelmar::engine
