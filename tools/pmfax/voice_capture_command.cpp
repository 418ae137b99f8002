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
#include "messages.h"
#include "number_option.h"
#include "pelmar/voice/period_bands.h"
#include "pelmar/voice/voice_recorder.h"

namespace pmfax {
namespace {

// Turns a result of VoiceRecorder::feed into the text printed beside its offset; any value not
// listed prints as "?".
std::string eventName(int result) {
    switch (result) {
        case pelmar::voice::kRecordEnd:
            return say("end of data (DLE ETX)", "конец данных (DLE ETX)");
        case pelmar::voice::kRecordFaxTone:
            return say("fax calling tone", "вызывной тон факса");
        case pelmar::voice::kRecordBusy:
            return say("busy (reported)", "занято (от модема)");
        case pelmar::voice::kRecordQuiet:
            return say("quiet", "тишина");
        case pelmar::voice::kRecordDialTone:
            return say("dial tone (reported)", "тон станции (от модема)");
        case pelmar::voice::kTone450:
            return say("450 Hz tone heard (busy)", "тон 450 Гц (занято)");
        case pelmar::voice::kTone425:
            return say("425 Hz tone heard (dial tone)", "тон 425 Гц (тон станции)");
        default:
            return "?";
    }
}

std::string usageText() {
    return say(
        "usage: pmfax voice-capture IN --type 1|2|3|6|7|8|9|17|49 [--rate 7200|8000|9600] "
        "OUT.wav\n"
        "  records a raw voice modem capture into an IMA ADPCM wave file, printing each "
        "event\n  with its byte offset; an existing OUT is never replaced\n",
        "использование: pmfax voice-capture ВХОД --type 1|2|3|6|7|8|9|17|49 "
        "[--rate 7200|8000|9600] ВЫХОД.wav\n"
        "  записывает поток голосового модема в файл IMA ADPCM, печатая события со "
        "смещением;\n  существующий ВЫХОД не заменяется\n");
}

// Reports the reason and the usage on stderr and returns exit code 2.
int usageError(const std::string& why) {
    complain("voice-capture: " + why);
    std::fprintf(stderr, "%s", usageText().c_str());
    return 2;
}

}  // namespace

int runVoiceCapture(const std::vector<std::string>& args) {
    std::string input, output;
    // type has no default and must be given; rate defaults to 8000.
    std::optional<int> type, rate = 8000;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        }
        if (args[i] == "--type" || args[i] == "--rate") {
            if (i + 1 >= args.size())
                return usageError(args[i] + say(" needs a number", " требует числа"));
            (args[i] == "--type" ? type : rate) = wholeNumber(args[i + 1]);
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usageError(say("unknown option ", "неизвестный параметр ") + printable(args[i]));
        } else if (input.empty()) {
            input = args[i];
        } else if (output.empty()) {
            output = args[i];
        } else {
            return usageError(
                say("one capture and one wave file only", "нужны один поток и один файл"));
        }
    }
    // A missing file name or an empty --type or --rate all give this same message.
    if (input.empty() || output.empty() || !type || !rate)
        return usageError(say("a capture, a wave file and --type are needed",
                              "нужны поток, звуковой файл и --type"));
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        complain(say("voice-capture: cannot read ", "voice-capture: не читается ") +
                 printable(input));
        return 1;
    }
    // The whole capture is read into memory before recording starts.
    std::vector<uint8_t> capture((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());

    // A private work folder: the recording is coded there and moved into place.
    std::string work = (std::filesystem::temp_directory_path() / "pmfax-capture-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards work holds the name of the
    // folder it created.
    if (!::mkdtemp(work.data())) {
        complain(say("voice-capture: no work folder", "voice-capture: нет рабочей папки"));
        return 1;
    }
    // The TFD subfolder is made before the recorder is built on work.
    std::filesystem::create_directory(std::filesystem::path(work) / "TFD");
    pelmar::voice::VoiceRecorder recorder(work);
    size_t offset = 0;
    const std::string keyWord = say("key", "клавиша");
    // The key callback reads offset by reference, so a key is printed at the byte being fed when
    // the recorder reports it.
    if (!recorder.begin(
            [&](char key) { std::printf("%8zu  %s %c\n", offset, keyWord.c_str(), key); })) {
        complain(say("voice-capture: cannot start the recording in ",
                     "voice-capture: запись не начинается в ") +
                 work);
        std::filesystem::remove_all(work);
        return 1;
    }
    // One byte at a time, so every event is printed at its own offset.
    for (; offset < capture.size(); ++offset) {
        // Feeding a one-byte subspan each time makes offset the position of the byte that caused
        // any event.
        int result = recorder.feed(std::span(capture).subspan(offset, 1), *type, *rate);
        if (result != pelmar::voice::kRecordGoOn)
            std::printf("%8zu  %s\n", offset, eventName(result).c_str());
    }
    // Taken before save, and used both in the failure message and in the final count.
    uint64_t samples = recorder.samplesDecoded();
    int saved = recorder.save(output, *type);
    if (saved != pelmar::voice::kRecordingSaved) {
        // A kept recording means the coded sound is still in the work folder, so the message
        // points there; otherwise the failure is put down to too few samples.
        if (!recorder.keptRecording().empty())
            complain(say("voice-capture: ", "voice-capture: ") + printable(output) +
                     say(" not written (it exists or cannot be created); the recording is kept in ",
                         " не записан (уже есть или не создаётся); запись сохранена в ") +
                     recorder.keptRecording().string());
        else
            complain(say("voice-capture: too little sound to keep (",
                         "voice-capture: слишком мало звука (") +
                     std::to_string(samples) + say(" samples)", " отсчётов)"));
        // The work folder is removed only when nothing was kept, so the path named in the message
        // stays valid.
        if (recorder.keptRecording().empty())
            std::filesystem::remove_all(work);
        return 1;
    }
    std::filesystem::remove_all(work);
    // On success, prints the sample count and the output name to stdout and exits 0.
    std::printf("%llu %s %s\n", static_cast<unsigned long long>(samples),
                say("samples recorded into", "отсчётов записано в").c_str(),
                printable(output).c_str());
    return 0;
}

}  // namespace pmfax
