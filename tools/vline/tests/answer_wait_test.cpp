// Register S7 as a modem's command line sets it, also after other commands on the line.
#include <gtest/gtest.h>

#include "class1_modem.h"

namespace vline {
namespace {

TEST(AnswerWait, S7IsReadWhereverItStandsOnTheCommandLine) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"ATS7=30", 30},
        {"AT&D2&K3S7=58", 58},
        {"AT&D2\\Q3S7=10", 10},
        {"ATS7=5S7=45", 45},            // the last one wins
        {"ATS7=30DT200", 30},           // before a dial on the same line
        {"ATDT200S7=9", std::nullopt},  // part of the dial string
        {"ATS17=3", std::nullopt},
        {"ATS7=999", 255},
        {"AT&D2&K3", std::nullopt},
        {"S7=5", std::nullopt},  // no AT
    };
    for (const auto& [line, value] : cases)
        EXPECT_EQ(answerWaitOf(line), value) << line;
}

}  // namespace
}  // namespace vline
