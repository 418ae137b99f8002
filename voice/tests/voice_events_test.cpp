// In-band events while recording and while listening: what each DLE sequence gives, across
// read boundaries, and what becomes a sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelmar/testing/temp_folder.h"
#include "pelmar/voice/line_monitor.h"
#include "pelmar/voice/voice_recorder.h"

namespace pelmar::voice {
namespace {

// The span only views the string's bytes, so the string must outlive every use of it; each read
// here lives in the static case table.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// One scenario, fed to a fresh recorder and a fresh line monitor alike, with each stream at type 1
// and 8000 samples per second.
struct EventCase {
    const char* name;
    // Several reads test a DLE that ends one read and is answered by the first byte of the next.
    std::vector<std::string> reads;  // fed one after another
    int recordResult;                // of the last read
    int monitorResult;
    std::string keys;
    // Example: "ab\x10#cd\x10D" gives the keys "#D" and the four samples a, b, c and d. A doubled
    // DLE counts as one data byte.
    uint64_t samples;  // decoded by the recorder (type 1: one a data byte)
};

const std::vector<EventCase>& eventCases() {
    // In the DLE runs, bytes pair from the left. "\x10\x10\x10" followed by "7" is one data DLE
    // and then the key 7, so one sample. Four DLEs followed by "7" are two data DLEs and then 7 as
    // data, so three samples.
    static const std::vector<EventCase> cases = {
        {"key",
         {"\x10"
          "5"},
         kRecordGoOn,
         kMonitorGoOn,
         "5",
         0},
        {"keys among samples",
         {"ab\x10#cd\x10"
          "D"},
         kRecordGoOn,
         kMonitorGoOn,
         "#D",
         4},
        {"data DLE then b",
         {"\x10\x10"
          "b"},
         kRecordGoOn,
         kMonitorGoOn,
         "",
         2},
        {"data DLE then end", {"\x10\x10\x10\x03"}, kRecordEnd, kMonitorGoOn, "", 1},
        {"end then modem text", {"xy\x10\x03OK\r\n"}, kRecordEnd, kMonitorGoOn, "", 2},
        {"fax tone c",
         {"\x10"
          "c"},
         kRecordFaxTone,
         kMonitorFaxTone,
         "",
         0},
        {"fax tone e",
         {"\x10"
          "e"},
         kRecordFaxTone,
         kMonitorFaxTone,
         "",
         0},
        {"DLE ends a read, c starts the next",
         {"ab\x10", "c"},
         kRecordFaxTone,
         kMonitorFaxTone,
         "",
         2},
        {"busy",
         {"\x10"
          "b"},
         kRecordBusy,
         kMonitorBusy,
         "",
         0},
        {"quiet", {"\x10q"}, kRecordQuiet, kMonitorGoOn, "", 0},
        {"silence from the start", {"\x10s"}, kRecordQuiet, kMonitorGoOn, "", 0},
        {"dial tone",
         {"\x10"
          "d"},
         kRecordDialTone,
         kMonitorDialTone,
         "",
         0},
        {"the later event wins",
         {"\x10"
          "b\x10"
          "d"},
         kRecordDialTone,
         kMonitorDialTone,
         "",
         0},
        {"busy after fax tone",
         {"\x10"
          "c"
          "zz\x10"
          "b"},
         kRecordBusy,
         kMonitorBusy,
         "",
         2},
        {"unknown code dropped", {"a\x10Xb\x10!"}, kRecordGoOn, kMonitorGoOn, "", 2},
        {"odd run before a key",
         {"\x10\x10\x10"
          "7"},
         kRecordGoOn,
         kMonitorGoOn,
         "7",
         1},
        {"even run is data",
         {"\x10\x10\x10\x10"
          "7"},
         kRecordGoOn,
         kMonitorGoOn,
         "",
         3},
    };
    return cases;
}

TEST(VoiceEvents, EachSequenceGivesItsResultKeysAndSamples) {
    pelmar::testing::TempFolder folder;
    // begin needs a TFD folder under the data folder; without one it returns false.
    std::filesystem::create_directory(folder / "TFD");
    for (const EventCase& c : eventCases()) {
        VoiceRecorder recorder(folder.path());
        std::string keys;
        ASSERT_TRUE(recorder.begin([&](char key) { keys += key; }));
        LineMonitor monitor;
        // -99 holds only until the first read. Every case has at least one read, so the checks
        // below always see the results of the last read.
        int recorded = -99, monitored = -99;
        for (const std::string& read : c.reads) {
            recorded = recorder.feed(bytesOf(read), 1, 8000);
            monitored = monitor.feed(bytesOf(read), 1, 8000);
        }
        EXPECT_EQ(recorded, c.recordResult) << c.name;
        EXPECT_EQ(monitored, c.monitorResult) << c.name;
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(recorder.samplesDecoded(), c.samples) << c.name;
        // The monitor's count is compared only where it goes on and the recorder has not reached
        // the end. In those cases both have taken the same bytes as samples.
        if (c.monitorResult == kMonitorGoOn && c.recordResult != kRecordEnd) {
            EXPECT_EQ(monitor.decodedSamples(), c.samples) << c.name;
        }
    }
}

TEST(VoiceEvents, EveryKeyOfTheKeypadIsPassedOnOnce) {
    pelmar::testing::TempFolder folder;
    std::filesystem::create_directory(folder / "TFD");
    VoiceRecorder recorder(folder.path());
    std::string keys;
    ASSERT_TRUE(recorder.begin([&](char key) { keys += key; }));
    const std::string keypad = "0123456789*#ABCD";
    std::string stream;
    for (char key : keypad) {
        stream += '\x10';
        stream += key;
        // The two 0x80 bytes after each key are data. With 16 keys that makes 32 samples, as
        // checked at the end.
        stream += "\x80\x80";
    }
    // Byte by byte, so every DLE stands at the end of a read.
    for (char byte : stream)
        EXPECT_EQ(recorder.feed(bytesOf(std::string(1, byte)), 1, 8000), kRecordGoOn);
    // Each key must arrive exactly once, even though its DLE and its code come in separate reads.
    EXPECT_EQ(keys, keypad);
    EXPECT_EQ(recorder.samplesDecoded(), 2 * keypad.size());
}

}  // namespace
}  // namespace pelmar::voice
