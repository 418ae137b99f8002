// The exchange's answer to a caller-number request: the frame's symbols, which tones count as a
// request and when, and what the called side then hears, read back with SpanDSP's Goertzel
// filters 40 ms at a time.
#include "caller_number_responder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "endpoint.h"
#include "spandsp_api.h"
#include "two_of_six_reader.h"

namespace vline {
namespace {

std::vector<int16_t> tone(int hz, int blocks, double amplitude = 8000) {
    std::vector<int16_t> out(static_cast<size_t>(blocks) * kBlockSamples);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / kSampleRate));
    return out;
}

// Feeds the called side's sound block by block and collects what it is sent meanwhile.
std::vector<int16_t> run(CallerNumberResponder& responder, const std::vector<int16_t>& sent,
                         int extraBlocks) {
    std::vector<int16_t> heard;
    const size_t blocks = sent.size() / kBlockSamples + static_cast<size_t>(extraBlocks);
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<int16_t> in(kBlockSamples, 0), out(kBlockSamples, 0);
        if ((b + 1) * kBlockSamples <= sent.size())
            std::copy_n(sent.begin() + static_cast<long>(b * kBlockSamples), kBlockSamples,
                        in.begin());
        responder.heard(in);
        responder.mixInto(out);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    return heard;
}

TEST(CallerNumberFrame, SymbolsOfAFrame) {
    struct Case {
        std::string number;
        char category;
        std::string frame;
    };
    const std::vector<Case> cases = {
        {"4951234", '1', "S143215941"},
        // Two equal digits: the earlier sent becomes "P"; three: P only every other one.
        {"1224560", '7', "S70654P217"},
        {"222", '1', "S12P21"},
        // The category equal to the first digit sent: "P" stands between them.
        {"123", '3', "SP3213"},
        {"+7 (495) 12", '1', "S12159471"},
        {"", '1', ""},
        {"P", '1', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(callerNumberFrame(c.number, c.category), c.frame) << c.number;
}

TEST(CallerNumberResponder, AnswersARequestNearFiveHundredHzAfterTheAnswer) {
    struct Case {
        int hz;
        int silentBlocks;  // after the answer, before the request
        bool answered;
    };
    const std::vector<Case> cases = {
        {489, 10, true},                    // 8000 samples/s in whole-degree steps
        {480, 10, true},                    // the same at 9600
        {500, 5, true},   {500, 2, false},  // too soon after the answer
        {425, 10, false},                   // the exchange's own tones
        {600, 10, false},
    };
    for (const Case& c : cases) {
        CallerNumberResponder responder("4951234", {});
        std::vector<int16_t> sent(static_cast<size_t>(c.silentBlocks) * kBlockSamples, 0);
        std::vector<int16_t> request = tone(c.hz, 10);
        sent.insert(sent.end(), request.begin(), request.end());
        std::vector<int16_t> heard = run(responder, sent, 150);
        EXPECT_EQ(responder.answers(), c.answered ? 1 : 0) << c.hz << " Hz";
        if (!c.answered)
            continue;
        // The answer starts 100 ms after the request does and lasts about two seconds.
        const size_t requestStart = static_cast<size_t>(c.silentBlocks) * kBlockSamples;
        auto first = std::find_if(heard.begin(), heard.end(), [](int16_t v) { return v != 0; });
        ASSERT_NE(first, heard.end());
        EXPECT_NEAR(static_cast<double>(first - heard.begin()), requestStart + 800.0, 2) << c.hz;
        const std::string symbols = testing::readTwoOfSix(heard, requestStart + 800);
        EXPECT_EQ(symbols.substr(0, 30), "S143215941S143215941S143215941") << c.hz;
        EXPECT_GE(symbols.size(), 46u);
        EXPECT_LE(symbols.size(), 56u);
        EXPECT_EQ(symbols.back(), 'S');
    }
}

TEST(CallerNumberResponder, AnswersAgainOnlyAfterItsAnswerEnded) {
    CallerNumberResponder responder("55", {});
    std::vector<int16_t> sent(10 * kBlockSamples, 0);
    for (int i = 0; i < 3; ++i) {
        std::vector<int16_t> request = tone(500, 10);
        sent.insert(sent.end(), request.begin(), request.end());
        sent.resize(sent.size() + 60 * kBlockSamples, 0);  // 1.4 s from one to the next
    }
    run(responder, sent, 0);
    EXPECT_EQ(responder.answers(), 2);  // the second request fell inside the first answer
    EXPECT_EQ(CallerNumberResponder("", {}).answers(), 0);
}

}  // namespace
}  // namespace vline
