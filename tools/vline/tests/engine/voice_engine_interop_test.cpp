// The engine's voice blocks against the virtual line's voice modems, one short call per preset:
// a greeting played to a party (heard as sent, no underrun), a beep it waits for, the party's
// message recorded in the stored format with its keys until it hangs up, and the journal
// record. Then a fax caller interrupting the greeting is handed to fax reception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "interop_support.h"
#include "pelmar/engine/engine.h"
#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/engine/voice_session.h"
#include "pelmar/testing/temp_folder.h"
#include "pelmar/vline/virtual_line.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_convert.h"
#include "wav_file.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

// Status lines are kept one per line. The play and record indicators are kept as letters: P and p
// for play on and off, R and r for record on and off. A full call gives "PpRr".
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
    void callerIdentified(std::string_view text) override { caller = text; }
    std::string statuses, traced, keys, indicators, caller;
    std::vector<SessionReport> journal;
};

// An engine and its voice session on the virtual line's modem at `modemPath`; the session is
// installed as the engine's voice initialiser.
struct VoiceRig {
    // The members are built in their declared order, host, access, engine, voice. The engine holds
    // the host and access, and the voice session holds the engine and host, so reordering the
    // fields would hand out references to members not yet built.
    VoiceRig(const std::filesystem::path& folder, const std::string& modemPath, VoiceSettings v,
             bool english = true)
        : access({{folder / "lock", folder / "fallback"}, {}, 8000ms}),
          engine(host, access, settingsFor(modemPath, english)),
          voice(engine, host, std::move(v)) {
        voice.install();
    }
    // `hangUpIn` is 20. `english` is true except in the caller-number tests, which pass false.
    static EngineSettings settingsFor(const std::string& modemPath, bool english) {
        EngineSettings s;
        s.portDevice = modemPath;
        s.showTrace = true;
        s.english = english;
        s.infoReplyLimit = 3s;
        s.hangUpIn = 20;
        return s;
    }

    VoiceHost host;
    line::LineAccess access;
    Engine engine;
    VoiceSession voice;
};

// A sweep from 300 to 3000 Hz, swelling and fading: every lag gives a different picture.
std::vector<int16_t> chirp(double seconds, double phaseRate = 0.7) {
    // One sample per 1/8000 s: 1.5 seconds gives 12000 samples.
    std::vector<int16_t> out(static_cast<size_t>(seconds * 8000));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / 8000;
        // The frequency climbs from 300 Hz toward 3000 Hz and starts over each second, so at t =
        // 0.5 s it is 300 + 1350 = 1650 Hz. The phase is summed sample by sample, so the wrap back
        // to 300 Hz has no jump.
        phase += 2 * M_PI * (300 + 2700 * std::fmod(t, 1.0)) / 8000;
        // The amplitude is 8000 times a factor that swings between 0.2 and 1.0 at `phaseRate` Hz.
        // Greeting (0.7), message (1.3) and speech (1.9) each differ, so a correlation matches
        // only its own source.
        out[i] = static_cast<int16_t>(8000 * (0.6 + 0.4 * std::sin(2 * M_PI * phaseRate * t)) *
                                      std::sin(phase));
    }
    return out;
}

// The best normalised cross-correlation of `sent` found in `heard`.
double bestCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard) {
    double best = 0;
    // Each lag keeps over half of `sent` inside `heard`. For 12000 sent and 40000 heard samples,
    // the lags run 0 to 33999. If `heard` is under half as long, no lag is tried and the result is
    // 0.
    for (size_t lag = 0; lag + sent.size() / 2 < heard.size(); lag += 1) {
        double xy = 0, xx = 0, yy = 0;
        size_t n = std::min(sent.size(), heard.size() - lag);
        // Only every fourth sample is summed, which keeps the search over every lag affordable.
        for (size_t i = 0; i < n; i += 4) {
            double x = sent[i], y = heard[i + lag];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        // A window with no energy in either signal is skipped, so there is never a division by
        // zero. Since `best` starts at 0, a negative correlation is reported as 0.
        if (xx > 0 && yy > 0)
            best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// The level of what the party heard against the sound sent, in dB, over the sound's length
// from the first loud sample heard.
double levelChangeDb(const std::vector<int16_t>& sent, const std::vector<int16_t>& heard) {
    // The first sample louder than 300 in magnitude marks where the sound starts. If there is
    // none, every index falls past the end, the heard energy stays 0 and the result is -99.
    auto loud =
        std::find_if(heard.begin(), heard.end(), [](int16_t v) { return std::abs(v) > 300; });
    double sentEnergy = 0, heardEnergy = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
        sentEnergy += static_cast<double>(sent[i]) * sent[i];
        size_t at = static_cast<size_t>(loud - heard.begin()) + i;
        if (at < heard.size())
            heardEnergy += static_cast<double>(heard[at]) * heard[at];
    }
    // It is the energy ratio in decibels: half the energy heard gives about -3.0 dB.
    return sentEnergy > 0 && heardEnergy > 0 ? 10 * std::log10(heardEnergy / sentEnergy) : -99;
}

// Runs a shell command and returns its standard output. It is empty if the pipe cannot be opened,
// and the exit status is ignored, so a missing sox shows up only in the later checks.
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

// A case for one call: the voice modem preset, the greeting's format and the correlation it must
// keep, the stored message format and its correlation threshold, and the text sox must print for
// the stored file's encoding.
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

// The flow is identify, init for voice, dial the party, reject a bad file, play the greeting,
// beep, record until the party hangs up, and end. Then the heard audio, the modem log, the stored
// file and the journal are checked.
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
    // For the PCM case, sox's 8-bit file is the greeting as it stands. Every other tag goes
    // through the program's own converter, so the converter is tested too.
    auto greetingFile = folder_ / "greeting.wav";
    if (c.greetingTag == voice::kTagPcm)
        std::filesystem::copy_file(folder_ / "greet8.wav", greetingFile);
    else
        ASSERT_TRUE(
            voice::convertWaveFile(folder_ / "greet8.wav", greetingFile, c.greetingTag).ok());

    // The party answers, waits for a tone and then silence, plays the message, presses 1, 5 and #,
    // and hangs up. The hang-up is what ends the recording.
    std::string script = "wait-answer;wait-tone 700:250;wait-silence 200;pause 500;play " +
                         (folder_ / "message.wav").string() + ";dtmf 15#:80:80;pause 300;hangup";
    std::string error;
    // Modem 100 uses the case's preset. Party 200 answers after one ring, writes what it heard to
    // heard.wav and its results to party.txt. The line's log is read later for the play start.
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modemPath + "=100,preset=" + c.preset, "--party",
         "number=200,rings=1,heard=" + (folder_ / "heard.wav").string() +
             ",result=" + (folder_ / "party.txt").string() + ",script=" + script,
         "--first-ring", "300", "--ring-period", "1500", "--timeout", "60", "-v"},
        folder_.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceSettings v;
    v.dataFolder = data;
    // The recorded message is stored in the case's format, so the sox check can see its encoding.
    v.outWaveFormat = c.storedTag;
    VoiceRig rig(folder_.path(), modemPath, v);
    VoiceHost& host = rig.host;
    Engine& engine = rig.engine;
    VoiceSession& voice = rig.voice;
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.voiceSession = true})) << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.dialVoice("200")) << host.traced;
    // A file that is no sound of ours is refused before anything is played.
    pelmar::testing::writeFile(folder_ / "text.wav", "RIFF, but only text");
    EXPECT_EQ(voice.playWave(folder_ / "text.wav"), kPlayFailed);
    EXPECT_NE(host.statuses.find("WRONG WAV FILE FORMAT"), std::string::npos) << host.statuses;
    // No trace text containing VTX, the voice transmit command, shows that the rejected file never
    // started a play on the modem.
    EXPECT_EQ(host.traced.find("VTX"), std::string::npos) << host.traced;
    EXPECT_EQ(voice.playWave(greetingFile), kPlayed) << host.traced;
    // The beep comes before receive starts, and the party's script waits for a tone before it
    // speaks.
    voice.beep(true);
    ASSERT_TRUE(voice.startVoiceReceive()) << host.traced;
    EXPECT_EQ(voice.recordMessage(), kRecordDone) << host.traced;
    // The caller hung up: the line's tone after it, reported by the modem or heard in the
    // samples (the exchange's busy tone is at 425 Hz, the dial tone's band).
    EXPECT_TRUE(voice.lastStop() == VoiceStop::busy || voice.lastStop() == VoiceStop::dialTone)
        << voiceStopName(voice.lastStop()) << host.traced;
    // The session is ended before waiting on the line, so the virtual line's call can finish
    // within its 10 s.
    engine.endSession(kEndSilent);
    line->wait(10s);

    EXPECT_EQ(voice.underruns(), 0) << host.traced;
    // The greeting is heard soon after the modem's CONNECT (the modem's own log says when).
    std::ifstream log(line->logPath());
    std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The text "play starts " is 12 characters long, so the number is read from just after it.
    size_t said = logText.find("play starts ");
    ASSERT_NE(said, std::string::npos) << logText;
    const int playStartMs = std::atoi(logText.c_str() + said + 12);
    EXPECT_LE(playStartMs, 300);
    EXPECT_EQ(host.keys, "15#");
    // Play turned on and off, then record turned on and off, each exactly once.
    EXPECT_EQ(host.indicators, "PpRr");
    std::string error2;
    auto heard = ::vline::readWav16((folder_ / "heard.wav").string(), &error2);
    ASSERT_TRUE(heard) << error2;
    // GSM greetings only need 0.5, and the others 0.8 or 0.9.
    double g = bestCorrelation(greeting, *heard);
    EXPECT_GE(g, c.greetingMin);

    ASSERT_FALSE(voice.lastRecording().empty()) << host.traced;
    // sox reports the stored file's rate and encoding, and both must match the case.
    std::string info = run("sox --i " + voice.lastRecording().string() + " 2>&1");
    EXPECT_NE(info.find("Sample Rate    : 8000"), std::string::npos) << info;
    EXPECT_NE(info.find(c.soxEncoding), std::string::npos) << info;
    // The stored file is turned into 16-bit signed samples because that is the form readWav16
    // reads.
    run("sox " + voice.lastRecording().string() + " -e signed -b 16 " +
        (folder_ / "stored16.wav").string());
    auto stored = ::vline::readWav16((folder_ / "stored16.wav").string(), &error2);
    ASSERT_TRUE(stored) << error2;
    double m = bestCorrelation(message, *stored);
    EXPECT_GE(m, c.messageMin) << host.traced;
    // Exactly one journal record, for the recorded message, pointing at the stored file.
    ASSERT_EQ(host.journal.size(), 1u);
    EXPECT_EQ(host.journal[0].kind, SessionKind::voiceRecorded);
    EXPECT_EQ(host.journal[0].documentPath, voice.lastRecording().string());
    // A figure line for reading in the test output; nothing checks it.
    std::printf(
        "[ figure ] %s: greeting (tag %d) correlation %.3f, level %+.1f dB, play start "
        "%d ms after CONNECT, message (tag %d) %.3f\n",
        c.preset, c.greetingTag, g, levelChangeDb(greeting, *heard), playStartMs, c.storedTag, m);
}

// "plusv" appears twice, so the name adds the greeting tag to keep the test names unique. Dashes
// become underscores because test names allow only letters, digits and underscores.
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
    // The receiver stores into data/InBox, which must exist before reception.
    pelmar::testing::TempFolder folder;
    auto modemPath = (folder / "voice").string();
    auto data = folder.path() / "data";
    std::filesystem::create_directories(data / "TFD");
    std::filesystem::create_directories(data / "InBox");
    // Of the three test documents, `pages[2]` is the one the fax party sends, and the checks
    // expect 2 pages from it.
    std::vector<std::string> pages = ::vline::testing::makeTestPages(folder.path());
    ASSERT_EQ(pages.size(), 3u);
    // A 20 s greeting can only end within 10 s through the calling tone, and sox turns it into
    // A-law for the hash preset.
    ASSERT_TRUE(::vline::writeWav16((folder / "greet16.wav").string(), chirp(20)));
    run("sox " + (folder / "greet16.wav").string() + " -e a-law -b 8 " +
        (folder / "greeting.wav").string());

    std::string error;
    // The party dials 100 and sends a fax. The timeout is 90, longer than elsewhere, for the fax
    // exchange.
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modemPath + "=100,preset=hash", "--party",
         "dial=100,delay=300,result=" + (folder / "party.txt").string() + ",script=fax-send " +
             pages[2],
         "--first-ring", "300", "--ring-period", "1500", "--timeout", "90"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceSettings v;
    v.dataFolder = data;
    VoiceRig rig(folder.path(), modemPath, v);
    VoiceHost& host = rig.host;
    Engine& engine = rig.engine;
    VoiceSession& voice = rig.voice;
    ReceiveSettings r;
    r.inBox = data / "InBox";
    FaxReceiver receiver(engine, host, r);
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.answerNow = true, .voiceSession = true}))
        << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.answerVoice(1)) << host.traced;
    auto playStart = std::chrono::steady_clock::now();
    // The play reports kPlayed even when the tone cuts it short, and `lastStop` tells why it
    // ended.
    EXPECT_EQ(voice.playWave(folder / "greeting.wav"), kPlayed) << host.traced;
    auto toneSeen = std::chrono::steady_clock::now();
    ASSERT_EQ(voice.lastStop(), VoiceStop::faxTone) << host.traced;
    EXPECT_LT(toneSeen - playStart, 10s) << "the 20 s greeting ended early";
    auto switchStart = std::chrono::steady_clock::now();
    // The switch and the reception in takeOver mode run on the same call, without a new answer.
    ASSERT_TRUE(voice.switchToFaxAnswer()) << host.traced;
    ASSERT_TRUE(receiver.receiveFax(ReceiveMode::takeOver)) << host.traced;
    // This session ends as completed, where the other tests end theirs silently.
    engine.endSession(kEndCompleted);
    line->wait(20s);

    ASSERT_EQ(receiver.receivedFiles().size(), 1u) << host.traced;
    EXPECT_EQ(receiver.receivedFiles()[0].pages, 2);
    // The journal may hold other records, so any fax record with 2 pages is enough.
    bool journalled = false;
    for (const SessionReport& report : host.journal)
        journalled |= report.kind == SessionKind::faxReceived && report.pages == 2;
    EXPECT_TRUE(journalled);
    // The trace must hold the ATA that answers the call for fax.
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

// The caller's number asked of the exchange (Russian mode) on both command sets: decoded from
// the line's answer, "X" for each digit without one; the console's key (mode 5) asks again
// every 5 s until the caller hangs up or the user stops it, then ends the session.
struct NumberCase {
    // `decoded` is what the request must return, and `shown` is the caller text the host must get.
    // With no answer from the exchange, that is one X for each of the 6 digits.
    const char* name;
    const char* preset;
    bool exchangeAnswers;
    int mode;
    int partyMs;  // how long the caller stays after the answer
    int stopMs;   // the user's Stop after this long; 0 none
    bool decoded;
    const char* shown;
};

class CallerNumber : public ::testing::TestWithParam<NumberCase> {
  protected:
    pelmar::testing::TempFolder folder_;
};

TEST_P(CallerNumber, AskedOfTheExchange) {
    const NumberCase& c = GetParam();
    auto modemPath = (folder_ / "voice").string();
    auto data = folder_.path() / "data";
    std::filesystem::create_directories(data / "TFD");
    // The party is number 495122. It dials 100 after a delay of 300, stays `partyMs` after the
    // answer, then hangs up.
    std::vector<std::string> args = {"--voice-modem",
                                     modemPath + "=100,preset=" + c.preset,
                                     "--party",
                                     "number=495122,dial=100,delay=300,script=wait-answer;pause " +
                                         std::to_string(c.partyMs) + ";hangup",
                                     "--first-ring",
                                     "300",
                                     "--ring-period",
                                     "1500",
                                     "--timeout",
                                     "60"};
    // The exchange answers the number request only when the line is started with these extra
    // arguments.
    if (c.exchangeAnswers)
        args.insert(args.end(), {"--aon", "-10"});
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(args, folder_.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceSettings v;
    v.dataFolder = data;
    VoiceRig rig(folder_.path(), modemPath, v, false);
    VoiceHost& host = rig.host;
    Engine& engine = rig.engine;
    VoiceSession& voice = rig.voice;
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.answerNow = true, .voiceSession = true}))
        << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.answerVoice(1)) << host.traced;
    // The stopper captures the case and the engine by reference; both outlive it because it is
    // joined before the checks.
    std::thread stopper;
    if (c.stopMs > 0)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stopMs));
            engine.stop();
        });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(voice.requestCallerId(c.mode), c.decoded) << host.traced;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (stopper.joinable())
        stopper.join();
    EXPECT_EQ(host.caller, c.shown) << host.traced;
    // An error line appears in the trace exactly when the number was not decoded.
    EXPECT_EQ(host.traced.find(" ERROR: (#") != std::string::npos, !c.decoded) << host.traced;
    // The request's work file in the TFD folder must not be left behind.
    EXPECT_FALSE(std::filesystem::exists(data / "TFD" / "~cidrq.bin"));
    // Mode 5 ends the session itself, so only the other modes end it here.
    if (c.mode == 5) {
        // Asked again every 5 s while the call lasts; ended within seconds of its end.
        size_t again = 0;
        for (size_t at = host.traced.find("asked again"); at != std::string::npos;
             at = host.traced.find("asked again", at + 1))
            ++again;
        const int lastsMs = c.stopMs > 0 ? c.stopMs : c.partyMs;
        // The count is (lasts - 2500) / 5000, rounded down. The call that hangs up at 10000 ms
        // gives 7500 / 5000 = 1 repeat; the Stop at 6000 ms gives 3500 / 5000 = 0.
        EXPECT_EQ(again, static_cast<size_t>(std::max(0, lastsMs - 2500) / 5000)) << host.traced;
        // The request must return within 3.5 s of the call's end or the Stop, for example under
        // 13500 ms for the 10 s call.
        EXPECT_LT(took.count(), lastsMs + 3500) << host.traced;
    } else {
        engine.endSession(kEndSilent);
    }
    line->wait(20s);
    std::printf("[ figure ] %s: number request took %lld ms\n", c.name,
                static_cast<long long>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(
    BothSets, CallerNumber,
    ::testing::Values(NumberCase{"plusv", "plusv", true, 0, 4000, 0, true, "(1) 495122"},
                      NumberCase{"hash_ima", "hash-ima", true, 0, 4000, 0, true, "(1) 495122"},
                      NumberCase{"no_answer", "plusv", false, 0, 4000, 0, false, "XXXXXX"},
                      NumberCase{"key_until_hangup", "hash", true, 5, 10000, 0, true, "(1) 495122"},
                      NumberCase{"key_until_stop", "plusv", true, 5, 30000, 6000, true,
                                 "(1) 495122"}),
    [](const auto& info) { return std::string(info.param.name); });

// The speakerphone on every preset: the line code and the family's gain commands go to the
// modem, the party hears the microphone and the speaker holds what the party said, both at once.
struct SpeakerCase {
    const char* preset;
    // The commands are searched in the trace one after another, each after the last one found.
    std::vector<std::string> commands;  // in the trace, in this order
};

class Speakerphone : public ::testing::TestWithParam<SpeakerCase> {
  protected:
    pelmar::testing::TempFolder folder_;
};

TEST_P(Speakerphone, BothWaysAtOnce) {
    const SpeakerCase& c = GetParam();
    auto modemPath = (folder_ / "voice").string();
    auto data = folder_.path() / "data";
    std::filesystem::create_directories(data / "TFD");
    // Two chirps with different swell rates, so the microphone sound and the party's speech cannot
    // be taken for each other.
    const std::vector<int16_t> microphone = chirp(1.5), said = chirp(1.5, 1.9);
    ASSERT_TRUE(::vline::writeWav16((folder_ / "mic.wav").string(), microphone));
    ASSERT_TRUE(::vline::writeWav16((folder_ / "said.wav").string(), said));
    std::string error;
    // The modem reads its microphone from mic.wav and writes its speaker to speaker.wav. The party
    // plays its speech after a pause of 1000, and the line takes one call.
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem",
         modemPath + "=100,preset=" + c.preset + ",microphone=" + (folder_ / "mic.wav").string() +
             ",speaker=" + (folder_ / "speaker.wav").string(),
         "--party",
         "number=200,rings=1,heard=" + (folder_ / "heard.wav").string() +
             ",script=pause 1000;play " + (folder_ / "said.wav").string() + ";pause 5000",
         "--first-ring", "300", "--ring-period", "1500", "--timeout", "60", "--calls", "1"},
        folder_.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceSettings v;
    v.dataFolder = data;
    // These gains appear in each preset's gain commands, for example AT+VGR=200 and AT+VGT=100 for
    // plusv.
    v.speakerGain = 200;
    v.microphoneGain = 100;
    VoiceRig rig(folder_.path(), modemPath, v);
    VoiceHost& host = rig.host;
    Engine& engine = rig.engine;
    VoiceSession& voice = rig.voice;
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.voiceSession = true})) << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.dialVoice("200")) << host.traced;
    ASSERT_TRUE(voice.startSpeakerphone()) << host.traced;
    // The speakerphone runs for up to 3 s, unless the engine is stopped sooner.
    engine.waitForStop(3000ms);
    engine.endSession(kEndSilent);
    ASSERT_TRUE(line->wait(20s));

    size_t at = 0;
    for (const std::string& command : c.commands) {
        // Each search starts at the previous match, so a command found only earlier in the trace
        // counts as out of order.
        at = host.traced.find(command, at);
        EXPECT_NE(at, std::string::npos) << command << "\n" << host.traced;
        // Stopping at the first missing command keeps the report to that one command.
        if (at == std::string::npos)
            break;
    }
    auto heard = ::vline::readWav16((folder_ / "heard.wav").string(), &error);
    ASSERT_TRUE(heard) << error;
    auto speaker = ::vline::readWav16((folder_ / "speaker.wav").string(), &error);
    ASSERT_TRUE(speaker) << error;
    const double toParty = bestCorrelation(microphone, *heard);
    const double fromParty = bestCorrelation(said, *speaker);
    EXPECT_GE(toParty, 0.9);
    EXPECT_GE(fromParty, 0.9);
    std::printf("[ figure ] speakerphone %s: microphone heard %.3f, party in the speaker %.3f\n",
                c.preset, toParty, fromParty);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPreset, Speakerphone,
    ::testing::Values(SpeakerCase{"plusv", {"AT+VLS=4", "AT+VGR=200", "AT+VGT=100"}},
                      SpeakerCase{"plusv-pcm",
                                  {"AT+VLS=7", "AT+VSP=1", "AT+VDX=1", "AT+VGM=100", "AT+VGS=200"}},
                      SpeakerCase{"hash-ima", {"AT#VLS=6", "AT#SPK=1,12,2"}},
                      SpeakerCase{"hash", {"AT#VLS=13"}}),
    [](const auto& info) {
        // Dashes become underscores so the preset can serve as a test name.
        std::string name = info.param.preset;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Why a recording ends, each reason on a real call: the caller goes quiet, the "VRecTime"
// limit, the user's Stop, the dial tone after the caller hung up. Each keeps and journals what
// was recorded.
struct StopCase {
    const char* name;
    // "SAID" in the script stands for the speech file's path and is replaced before the line
    // starts.
    std::string script;  // the party's, after it answered
    int limitSeconds;    // "VRecTime"
    int stopMs;          // the user's Stop; 0 none
    const char* hangUpTone;
    VoiceStop stop;
    int longestMs;  // the recording call's own length at most
};

class RecordingStops : public ::testing::TestWithParam<StopCase> {
  protected:
    pelmar::testing::TempFolder folder_;
};

TEST_P(RecordingStops, EndsForItsReasonAndKeepsTheMessage) {
    const StopCase& c = GetParam();
    auto modemPath = (folder_ / "voice").string();
    auto data = folder_.path() / "data";
    std::filesystem::create_directories(data / "TFD");
    ASSERT_TRUE(::vline::writeWav16((folder_ / "said.wav").string(), chirp(1.0)));
    std::string script = c.script;
    // Every "SAID" is replaced; 4 is its length.
    for (size_t at; (at = script.find("SAID")) != std::string::npos;)
        script.replace(at, 4, (folder_ / "said.wav").string());
    std::string error;
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modemPath + "=100", "--party", "number=200,rings=1,script=" + script,
         "--hangup-tone", c.hangUpTone, "--first-ring", "300", "--ring-period", "1500", "--timeout",
         "60", "--calls", "1"},
        folder_.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceSettings v;
    v.dataFolder = data;
    // A limit of 0 is used by every case except "limit", which sets 2.
    v.recordLimitSeconds = c.limitSeconds;
    VoiceRig rig(folder_.path(), modemPath, v);
    VoiceHost& host = rig.host;
    Engine& engine = rig.engine;
    VoiceSession& voice = rig.voice;
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.voiceSession = true})) << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.dialVoice("200")) << host.traced;
    ASSERT_TRUE(voice.startVoiceReceive()) << host.traced;
    std::thread stopper;
    if (c.stopMs > 0)
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stopMs));
            engine.stop();
        });
    auto start = std::chrono::steady_clock::now();
    // `took` covers only the recording, which is what `longestMs` bounds.
    EXPECT_EQ(voice.recordMessage(), kRecordDone) << host.traced;
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (stopper.joinable())
        stopper.join();
    EXPECT_EQ(voice.lastStop(), c.stop) << voiceStopName(voice.lastStop()) << host.traced;
    EXPECT_LT(took.count(), c.longestMs) << host.traced;
    ASSERT_FALSE(voice.lastRecording().empty()) << host.traced;
    EXPECT_TRUE(std::filesystem::exists(voice.lastRecording()));
    // Each stop reason must still keep the recording and write one journal record.
    ASSERT_EQ(host.journal.size(), 1u);
    EXPECT_EQ(host.journal[0].kind, SessionKind::voiceRecorded);
    engine.endSession(kEndSilent);
    line->wait(20s);
    std::printf("[ figure ] recording stopped by %s after %lld ms\n", c.name,
                static_cast<long long>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(
    EveryReason, RecordingStops,
    ::testing::Values(StopCase{"quiet", "pause 300;play SAID;pause 20000", 0, 0, "busy",
                               VoiceStop::quiet, 9000},
                      StopCase{"limit", "pause 300;play SAID;play SAID;play SAID;play SAID", 2, 0,
                               "busy", VoiceStop::timeLimit, 3000},
                      StopCase{"stop", "pause 300;play SAID;play SAID;play SAID;play SAID", 0, 1500,
                               "busy", VoiceStop::stopped, 2500},
                      StopCase{"dial_tone", "pause 300;play SAID;hangup", 0, 0, "dial",
                               VoiceStop::dialTone, 6000}),
    [](const auto& info) { return std::string(info.param.name); });

// A party answers by voice, hears a beep, then becomes a fax receiver: the call is handed to
// fax as the calling side and our 2 pages reach it on the same call.
TEST(VoiceToFax, OriginatesOurFaxToAPartyThatAnsweredByVoice) {
    pelmar::testing::TempFolder folder;
    auto modemPath = (folder / "voice").string();
    auto data = folder.path() / "data";
    std::filesystem::create_directories(data / "TFD");
    std::vector<std::string> pages = ::vline::testing::makeTestPages(folder.path());
    ASSERT_EQ(pages.size(), 3u);
    const std::string received = (folder / "in.tif").string();
    std::string error;
    // Party 200 answers, waits for a tone, then receives the fax into in.tif.
    auto line = pelmar::vline::VirtualLine::start(
        {"--voice-modem", modemPath + "=100,preset=plusv", "--party",
         "number=200,rings=1,result=" + (folder / "party.txt").string() +
             ",script=wait-tone 700:250;fax-receive " + received,
         "--first-ring", "300", "--ring-period", "1500", "--timeout", "90", "--calls", "1"},
        folder.path().string(), &error);
    ASSERT_TRUE(line) << error;

    VoiceSettings v;
    v.dataFolder = data;
    VoiceRig rig(folder.path(), modemPath, v);
    VoiceHost& host = rig.host;
    Engine& engine = rig.engine;
    VoiceSession& voice = rig.voice;
    ASSERT_TRUE(engine.identifyAtProgramStart()) << host.traced;
    ASSERT_TRUE(engine.initModem({.voiceSession = true})) << engine.lastError() << host.traced;
    ASSERT_TRUE(voice.dialVoice("200")) << host.traced;
    // The beep is the tone the party waits for before it turns into a fax receiver.
    voice.beep(true);
    ASSERT_TRUE(voice.switchToFaxOriginate()) << host.traced;
    TransmitJob job;
    job.document = pages[2];
    job.number = "200";
    TransmitConfig config;
    config.identity = {"7", "812", "5551234"};
    config.workFolder = data / "TFD";
    Transmitter transmitter(engine, host, job, config);
    // afterVoice mode sends on the call already made, so one attempt confirms both pages.
    EXPECT_TRUE(transmitter.TransmitFax(TransmitMode::afterVoice)) << host.traced;
    EXPECT_EQ(transmitter.pagesConfirmed(), 2);
    EXPECT_EQ(transmitter.attemptsMade(), 1);
    // The first and last ATD in the trace are the same one, so the voice dial was the only dial.
    EXPECT_EQ(host.traced.find("ATD"), host.traced.rfind("ATD")) << "dialled once";
    line->wait(20s);
    // The party's file and its result line must both show the 2 pages.
    EXPECT_EQ(::vline::testing::readTiffPages(received).size(), 2u);
    auto results = ::vline::testing::readResults(folder / "party.txt");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["fax"], "ok/2");
}

}  // namespace
}  // namespace pelmar::engine
