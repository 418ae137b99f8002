// pmfax caller-number: the caller's number from a recorded answer to the number request (the
// two-of-six code), or the raw symbols when no number is framed in them.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "number_option.h"
#include "pelmar/voice/caller_number_decoder.h"

namespace pmfax {

int runCallerNumber(const std::vector<std::string>& args) {
    std::string input;
    std::optional<int> digits = 7, rate = 8000;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--digits" && i + 1 < args.size())
            digits = wholeNumber(args[++i]);
        else if (args[i] == "--rate" && i + 1 < args.size())
            rate = wholeNumber(args[++i]);
        else if (input.empty())
            input = args[i];
        else
            input.clear(), i = args.size();
    }
    if (input.empty() || !digits || !rate) {
        std::fprintf(stderr,
                     "usage: pmfax caller-number FILE.wav [--digits N] [--rate 7200|8000|9600]\n");
        return 2;
    }
    std::string number;
    int result = pelmar::voice::RetNum(input, number, *digits, *rate);
    if (result == pelmar::voice::kCallerNumberDecoded) {
        std::printf("%s\n", number.c_str());
        return 0;
    }
    if (result == pelmar::voice::kNoCallerNumber) {
        std::fprintf(stderr, "pmfax caller-number: no answer in %s\n", input.c_str());
        return 1;
    }
    std::printf("symbols %s (code %d)\n", number.c_str(), result);
    return 1;
}

}  // namespace pmfax
