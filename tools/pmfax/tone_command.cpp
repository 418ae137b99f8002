// pmfax tone: a tone stream for a voice modem to play (as the caller-number request makes
// them), DLE-shielded, in one of the played stream types.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "number_option.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/tone_generator.h"

namespace pmfax {
namespace {

// The text goes through say with an English and a Russian version, and names the same defaults
// that runTone gives rate, type and gain.
std::string usageText() {
    return say(
        "usage: pmfax tone OUT --freq HZ --samples N [--rate R] [--type 1|3|6|7|8|9|17] "
        "[--gain G]\n"
        "  writes a tone for a voice modem to play (rate 8000, type 1, gain 12 unless given)\n",
        "использование: pmfax tone ВЫХОД --freq ГЦ --samples N [--rate R] "
        "[--type 1|3|6|7|8|9|17] [--gain G]\n"
        "  записывает тон для голосового модема (по умолчанию rate 8000, type 1, gain 12)\n");
}

// Reports the reason, then the usage, on stderr and returns 2, the exit code runTone uses for
// every command-line fault.
int usageError(const std::string& why) {
    complain("tone: " + why);
    std::fprintf(stderr, "%s", usageText().c_str());
    return 2;
}

}  // namespace

int runTone(const std::vector<std::string>& args) {
    std::string output;
    // Frequency and samples start empty while rate, type and gain start at their defaults, so the
    // check after the loop can tell that a required number is missing.
    std::optional<int> frequency, samples, rate = 8000, type = 1,
                                           gain = pelmar::voice::kNeutralGain;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        }
        // Picks the slot that the next argument's value goes into; nullptr means the argument is
        // not one of the five numbered options.
        std::optional<int>* option = args[i] == "--freq"      ? &frequency
                                     : args[i] == "--samples" ? &samples
                                     : args[i] == "--rate"    ? &rate
                                     : args[i] == "--type"    ? &type
                                     : args[i] == "--gain"    ? &gain
                                                              : nullptr;
        // Whatever wholeNumber returns overwrites the slot, default included, so an empty result
        // for any of the five options also fails the check after the loop.
        if (option) {
            if (i + 1 >= args.size())
                return usageError(args[i] + say(" needs a number", " требует числа"));
            *option = wholeNumber(args[++i]);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // A lone "-" is only one character long, so it falls through and is taken as the
            // target file.
            return usageError(say("unknown option ", "неизвестный параметр ") + printable(args[i]));
        } else if (output.empty()) {
            output = args[i];
        } else {
            return usageError(say("one target file only", "нужен один файл"));
        }
    }
    if (output.empty() || !frequency || !samples || !rate || !type || !gain)
        return usageError(say("a target file and numbers for --freq and --samples are needed",
                              "нужны файл и числа для --freq и --samples"));
    // Any result other than kToneWritten gives exit code 1, which stays apart from the usage code
    // 2.
    if (pelmar::voice::GenTone(output, *samples, *frequency, *rate, *type, *gain) !=
        pelmar::voice::kToneWritten) {
        complain(
            say("tone: not written (the frequency must be 1 to half the rate, the type one "
                "of 1, 3, 6, 7, 8, 9, 17; type 17 needs 256 samples or more)",
                "tone: не записано (частота от 1 до половины частоты дискретизации, тип "
                "1, 3, 6, 7, 8, 9 или 17; для типа 17 нужно не меньше 256 отсчётов)"));
        return 1;
    }
    return 0;
}

}  // namespace pmfax
