// pmfax tone: a tone stream for a voice modem to play (as the caller-number request makes
// them), DLE-shielded, in one of the played stream types.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "number_option.h"
#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/tone_generator.h"

namespace pmfax {

int runTone(const std::vector<std::string>& args) {
    std::string output;
    std::optional<int> frequency, samples, rate = 8000, type = 1,
                                           gain = pelmar::voice::kNeutralGain;
    for (size_t i = 0; i < args.size(); ++i) {
        std::optional<int>* option = args[i] == "--freq"      ? &frequency
                                     : args[i] == "--samples" ? &samples
                                     : args[i] == "--rate"    ? &rate
                                     : args[i] == "--type"    ? &type
                                     : args[i] == "--gain"    ? &gain
                                                              : nullptr;
        if (option && i + 1 < args.size())
            *option = wholeNumber(args[++i]);
        else if (!option && output.empty())
            output = args[i];
        else
            output.clear(), i = args.size();
    }
    if (output.empty() || !frequency || !samples || !rate || !type || !gain) {
        std::fprintf(stderr,
                     "usage: pmfax tone OUT --freq HZ --samples N [--rate R] [--type "
                     "1|3|6|7|8|9|17] [--gain G]\n");
        return 2;
    }
    if (pelmar::voice::GenTone(output, *samples, *frequency, *rate, *type, *gain) !=
        pelmar::voice::kToneWritten) {
        std::fprintf(stderr,
                     "pmfax tone: not written (the frequency must be 1 to half the rate, the type "
                     "one of 1, 3, 6, 7, 8, 9, 17; type 17 needs 256 samples or more)\n");
        return 1;
    }
    return 0;
}

}  // namespace pmfax
