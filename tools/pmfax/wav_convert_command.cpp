// pmfax wav-convert: converts a wave file into one of the formats the voice modems play and the
// answering machine stores (A-law, u-law, 8-bit PCM, IMA ADPCM, GSM 06.10), for preparing
// greetings. The source may be in any of these formats. The target is replaced whole or not at
// all.
#include <cstdio>
#include <string>

#include "command.h"
#include "messages.h"
#include "pelmar/voice/wave_convert.h"

namespace pmfax {

namespace {

using pelmar::voice::WaveFault;

std::string usageText() {
    return say(
        "usage: pmfax wav-convert IN OUT --format alaw|ulaw|pcm8|ima|gsm\n"
        "  converts the wave file IN into OUT in the given format (for greetings)\n",
        "использование: pmfax wav-convert ВХОД ВЫХОД --format alaw|ulaw|pcm8|ima|gsm\n"
        "  преобразует звуковой файл ВХОД в ВЫХОД в заданном формате (для приветствий)\n");
}

// Gives the reason text for each WaveFault; None gives an empty string, as does any value outside
// the switch.
std::string reasonOf(const pelmar::voice::WaveConversion& result) {
    switch (result.fault) {
        case WaveFault::None:
            return {};
        case WaveFault::SourceUnreadable:
            return say("cannot be read", "не читается");
        case WaveFault::SourceTooLong:
            return say("too long for a greeting (at most 64 MB)",
                       "слишком длинный для приветствия (не более 64 МБ)");
        case WaveFault::NotWave:
            return say("not a sound file (wave)", "не звуковой файл (wave)");
        case WaveFault::FormatRejected:
            return say("a wave format Pelmar does not read",
                       "формат wave, который Pelmar не читает");
        case WaveFault::RateOrBits:
            return say(
                "must be mono, 8000 samples per second, 8-bit PCM, A-law, u-law, IMA ADPCM "
                "or GSM (for other files: sox IN -r 8000 -c 1 -b 8 -e unsigned-integer "
                "NEW.wav)",
                "должен быть моно, 8000 отсчётов в секунду, 8-битный PCM, A-law, u-law, IMA "
                "ADPCM или GSM (для других файлов: sox ВХОД -r 8000 -c 1 -b 8 -e "
                "unsigned-integer НОВЫЙ.wav)");
        case WaveFault::NoSound:
            return say("no sound (the file holds no samples)", "нет звука (в файле нет отсчётов)");
        case WaveFault::SameFile:
            return say("is the source itself: choose another name",
                       "совпадает с исходным файлом: выберите другое имя");
        case WaveFault::TargetUnwritable:
            return say("cannot be written; it is unchanged",
                       "не удалось записать; файл не изменён");
    }
    return {};
}

// The facts behind the fault, in the installation's language.
std::string detailOf(const pelmar::voice::WaveConversion& result) {
    // A system error number takes precedence: when it is set, its text is the only detail, even
    // for faults that have their own detail below.
    if (result.errorNumber != 0)
        return systemReason(result.errorNumber);
    switch (result.fault) {
        // For SourceTooLong, number holds the source size in bytes; for FormatRejected, it holds
        // the wave format tag.
        case WaveFault::SourceTooLong:
            return std::to_string(result.number) + say(" bytes", " байт");
        case WaveFault::FormatRejected:
            return say("format tag ", "тег формата ") + std::to_string(result.number);
        case WaveFault::TargetUnwritable:
            return say("the sound could not be encoded in this format",
                       "звук не удалось закодировать в этом формате");
        default:
            return {};
    }
}

}  // namespace

// Exit codes: 0 when converted, 1 when the conversion is refused, 2 for a command-line fault.
int runWavConvert(const std::vector<std::string>& args) {
    std::string source, target, format;
    // An extra file name is only noted, so the scan goes on and a later --help or unknown option
    // still takes effect first.
    bool tooMany = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        }
        // The format name is kept as given and is checked by waveTagForName only after the scan.
        if (args[i] == "--format") {
            if (i + 1 >= args.size()) {
                complain(say("--format needs a value: alaw, ulaw, pcm8, ima or gsm",
                             "--format требует значения: alaw, ulaw, pcm8, ima или gsm"));
                return 2;
            }
            format = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // Unknown options print the usage after the reason, unlike --format without a value.
            complain(say("wav-convert: unknown option ", "wav-convert: неизвестный параметр ") +
                     printable(args[i]));
            std::fprintf(stderr, "%s", usageText().c_str());
            return 2;
        } else if (source.empty()) {
            source = args[i];
        } else if (target.empty()) {
            target = args[i];
        } else {
            tooMany = true;
        }
    }
    // Missing parts or extra files print only the usage, with no reason line.
    if (source.empty() || target.empty() || format.empty() || tooMany) {
        std::fprintf(stderr, "%s", usageText().c_str());
        return 2;
    }
    // An unknown format name is reported in quotes, with exit code 2.
    auto tag = pelmar::voice::waveTagForName(format);
    if (!tag) {
        complain(say("--format must be one of alaw, ulaw, pcm8, ima, gsm (not \"",
                     "--format должен быть одним из alaw, ulaw, pcm8, ima, gsm (а не \"") +
                 printable(format) + "\")");
        return 2;
    }
    // Source and target are passed as given; the same-file and unwritable cases come back as
    // faults in result.
    pelmar::voice::WaveConversion result = pelmar::voice::convertWaveFile(source, target, *tag);
    if (!result.ok()) {
        // The side that failed decides which file the message names, e.g. "out.wav: cannot be
        // written; it is unchanged (reason)" when the target failed.
        const std::string& file = result.targetAtFault() ? target : source;
        std::string text = printable(file) + ": " + reasonOf(result);
        if (std::string detail = detailOf(result); !detail.empty())
            text += " (" + detail + ")";
        complain(text);
        return 1;
    }
    return 0;
}

}  // namespace pmfax
