// Recording what a modem sends: the DLE pairs read across reads (a shielded data byte is never
// an event), keys reported once, a recording of under 100 coded bytes left without file or
// journal record, a whole one stored in InBox and journalled.
#include <filesystem>

#include "engine_fixture.h"
#include "pelmar/engine/voice_session.h"
#include "pelmar/platform/data_paths.h"

namespace pelmar::engine {
namespace {

using namespace std::chrono_literals;

// IMA ADPCM blocks as a modem records them: 256 bytes, a 4-byte header, quiet codes.
std::string imaBlocks(int count) {
    std::string block("\x00\x00\x10\x00", 4);
    block += std::string(252, '\x08');
    std::string out;
    for (int i = 0; i < count; ++i)
        out += block;
    return out;
}

std::string shielded(const std::string& data) {
    std::string out;
    for (char c : data) {
        out += c;
        if (c == '\x10')
            out += c;
    }
    return out;
}

class VoiceRecording : public EngineTest {};

TEST_F(VoiceRecording, StreamsWithTheirEventsAndSizes) {
    struct Case {
        const char* name;
        std::string sent;  // what the modem sends after CONNECT
        std::string keys;
        VoiceStop stop;
        bool stored;
    };
    const std::string end = "\x10\x03\r\nOK\r\n";
    const std::vector<Case> cases = {
        {"under 100 coded bytes", imaBlocks(1).substr(0, 60) + end, "", VoiceStop::endOfData,
         false},
        {"three blocks", shielded(imaBlocks(3)) + end, "", VoiceStop::endOfData, true},
        // A shielded data DLE, then a key: 10 10 | 10 35.
        {"key after a data DLE",
         shielded(imaBlocks(1)) + "\x10\x10\x10\x35" + shielded(imaBlocks(2)).substr(1) + end, "5",
         VoiceStop::endOfData, true},
        // A shielded data DLE followed by the data byte "c": no fax tone.
        {"data DLE then c",
         shielded(imaBlocks(1)) +
             "\x10\x10"
             "c" +
             shielded(imaBlocks(2)).substr(2) + end,
         "", VoiceStop::endOfData, true},
        // The modem's fax tone event ends the recording, and the call goes to fax.
        {"fax tone",
         shielded(imaBlocks(3)) +
             "\x10"
             "c" +
             end,
         "", VoiceStop::faxTone, true},
    };
    const std::filesystem::path data = temp_ / "data";
    std::filesystem::create_directories(data / names::kWorkFolder);
    Engine& e = engine();
    ASSERT_TRUE(e.initModem({.openOnly = true}));
    for (const Case& c : cases) {
        std::filesystem::remove_all(data / names::kInBox);
        host_.journal.clear();
        VoiceSettings v;
        v.dataFolder = data;
        VoiceSession voice(e, host_, v);
        // In pieces of 7 bytes: no DLE pair may depend on arriving in one read.
        for (size_t at = 0; at < c.sent.size(); at += 7)
            modem_.send(c.sent.substr(at, 7));
        int result = voice.recordMessage();
        EXPECT_EQ(result, c.stop == VoiceStop::faxTone ? kRecordFailed : kRecordDone) << c.name;
        EXPECT_EQ(voice.lastStop(), c.stop) << c.name << ": " << voiceStopName(voice.lastStop());
        EXPECT_EQ(voice.keys(), c.keys) << c.name;
        EXPECT_EQ(!voice.lastRecording().empty(), c.stored) << c.name;
        size_t files = 0;
        if (std::filesystem::exists(data / names::kInBox))
            for (const auto& entry : std::filesystem::directory_iterator(data / names::kInBox))
                files += entry.path().extension() == ".wav";
        EXPECT_EQ(files, c.stored ? 1u : 0u) << c.name;
        ASSERT_EQ(host_.journal.size(), c.stored ? 1u : 0u) << c.name;
        if (c.stored) {
            EXPECT_EQ(host_.journal[0].kind, SessionKind::voiceRecorded);
            EXPECT_EQ(host_.journal[0].documentPath, voice.lastRecording().string());
        }
    }
}

}  // namespace
}  // namespace pelmar::engine
