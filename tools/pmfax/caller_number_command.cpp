// pmfax caller-number: the caller's number from a recorded answer to the number request (the
// two-of-six code), or the raw symbols when no number is framed in them.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "number_option.h"
#include "pelmar/voice/caller_number_decoder.h"

namespace pmfax {
namespace {

std::string usageText() {
    return say(
        "usage: pmfax caller-number FILE.wav [--digits N] [--rate 7200|8000|9600]\n"
        "  prints the caller's number (\"(category) digits\") decoded from a recorded answer;\n"
        "  exit status 0 decoded, 1 no number (the raw symbols are printed), 2 usage\n",
        "использование: pmfax caller-number ФАЙЛ.wav [--digits N] [--rate 7200|8000|9600]\n"
        "  печатает номер звонящего (\"(категория) цифры\") из записанного ответа;\n"
        "  код выхода 0 номер найден, 1 номера нет (печатаются символы), 2 ошибка вызова\n");
}

// Prints the reason and then the help to stderr, and returns the usage exit status 2.
int usageError(const std::string& why) {
    complain("caller-number: " + why);
    std::fprintf(stderr, "%s", usageText().c_str());
    return 2;
}

}  // namespace

int runCallerNumber(const std::vector<std::string>& args) {
    std::string input;
    // Defaults are 7 digits at 8000 Hz. If parsing an option's value leaves it empty, the check
    // after the loop reports the error.
    std::optional<int> digits = 7, rate = 8000;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        }
        // The conditional expression picks which of the two optionals receives the parsed value;
        // the value is then skipped with ++i.
        if (args[i] == "--digits" || args[i] == "--rate") {
            if (i + 1 >= args.size())
                return usageError(args[i] + say(" needs a number", " требует числа"));
            (args[i] == "--digits" ? digits : rate) = wholeNumber(args[i + 1]);
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usageError(say("unknown option ", "неизвестный параметр ") + printable(args[i]));
        } else if (input.empty()) {
            input = args[i];
        } else {
            return usageError(say("one file only", "нужен один файл"));
        }
    }
    if (input.empty() || !digits || !rate)
        return usageError(say("a wave file is needed, and numbers for --digits and --rate",
                              "нужны звуковой файл и числа для --digits и --rate"));
    std::string number;
    // RetNum fills `number` whatever it finds. Decoded prints the number; no caller number
    // complains; every other code prints the raw symbols with that code, and these last two exit
    // 1.
    int result = pelmar::voice::RetNum(input, number, *digits, *rate);
    if (result == pelmar::voice::kCallerNumberDecoded) {
        std::printf("%s\n", number.c_str());
        return 0;
    }
    if (result == pelmar::voice::kNoCallerNumber) {
        complain(say("no answer in ", "нет ответа в ") + printable(input));
        return 1;
    }
    // For example: "symbols <raw symbols> (code N)" on stdout, with exit status 1.
    std::printf("%s %s (%s %d)\n", say("symbols", "символы").c_str(), printable(number).c_str(),
                say("code", "код").c_str(), result);
    return 1;
}

}  // namespace pmfax
