// pmfax voice-capture: a raw capture of what a voice modem sent while recording (the bytes
// after AT+VRX, DLE events and all) through the recorder into an IMA ADPCM wave file, with
// every event and key printed at its byte offset. For checking a real modem's streams.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command.h"
#include "number_option.h"
#include "pelmar/voice/period_bands.h"
#include "pelmar/voice/voice_recorder.h"

namespace pmfax {
namespace {

const char* eventName(int result) {
    switch (result) {
        case pelmar::voice::kRecordEnd:
            return "end of data (DLE ETX)";
        case pelmar::voice::kRecordFaxTone:
            return "fax calling tone";
        case pelmar::voice::kRecordBusy:
            return "busy (reported)";
        case pelmar::voice::kRecordQuiet:
            return "quiet";
        case pelmar::voice::kRecordDialTone:
            return "dial tone (reported)";
        case pelmar::voice::kTone450:
            return "450 Hz tone heard (busy)";
        case pelmar::voice::kTone425:
            return "425 Hz tone heard (dial tone)";
        default:
            return "?";
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: pmfax voice-capture IN --type 1|2|3|6|7|8|9|17|49 [--rate 7200|8000|9600] "
                 "OUT.wav\n");
    return 2;
}

}  // namespace

int runVoiceCapture(const std::vector<std::string>& args) {
    std::string input, output;
    std::optional<int> type, rate = 8000;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--type" && i + 1 < args.size())
            type = wholeNumber(args[++i]);
        else if (args[i] == "--rate" && i + 1 < args.size())
            rate = wholeNumber(args[++i]);
        else if (input.empty())
            input = args[i];
        else if (output.empty())
            output = args[i];
        else
            return usage();
    }
    if (input.empty() || output.empty() || !type || !rate)
        return usage();
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pmfax voice-capture: cannot read %s\n", input.c_str());
        return 1;
    }
    std::vector<uint8_t> capture((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());

    // A private work folder: the recording is coded there and moved into place.
    std::string work = (std::filesystem::temp_directory_path() / "pmfax-capture-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::fprintf(stderr, "pmfax voice-capture: no work folder\n");
        return 1;
    }
    std::filesystem::create_directory(std::filesystem::path(work) / "TFD");
    pelmar::voice::VoiceRecorder recorder(work);
    size_t offset = 0;
    if (!recorder.begin([&](char key) { std::printf("%8zu  key %c\n", offset, key); })) {
        std::fprintf(stderr, "pmfax voice-capture: cannot start the recording in %s\n",
                     work.c_str());
        return 1;
    }
    // One byte at a time, so every event is printed at its own offset.
    for (; offset < capture.size(); ++offset) {
        int result = recorder.feed(std::span(capture).subspan(offset, 1), *type, *rate);
        if (result != pelmar::voice::kRecordGoOn)
            std::printf("%8zu  %s\n", offset, eventName(result));
    }
    uint64_t samples = recorder.samplesDecoded();
    int saved = recorder.save(output, *type);
    if (saved != pelmar::voice::kRecordingSaved) {
        if (!recorder.keptRecording().empty())
            std::fprintf(stderr,
                         "pmfax voice-capture: %s not written (it exists or cannot be created); "
                         "the recording is kept in %s\n",
                         output.c_str(), recorder.keptRecording().c_str());
        else
            std::fprintf(stderr, "pmfax voice-capture: too little sound to keep (%llu samples)\n",
                         static_cast<unsigned long long>(samples));
        return 1;
    }
    std::filesystem::remove_all(work);
    std::printf("%llu samples recorded into %s\n", static_cast<unsigned long long>(samples),
                output.c_str());
    return 0;
}

}  // namespace pmfax
