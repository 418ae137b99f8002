#include "caller_number_responder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "block_measure.h"
#include "endpoint.h"

namespace vline {

namespace {

constexpr int kSymbolSamples = kSampleRate / 25;  // 40 ms
constexpr int kAnswerMs = 2000;
// A request is a tone within 5% of 500 Hz (a program making it in whole-degree steps at 8000
// or 9600 samples/s lands on 489 or 480 Hz): three filters 20 Hz apart cover the band.
constexpr int kRequestFilters[] = {480, 500, 520};
// Blocks of tone that make a request, how long after the answer it may start, and how long
// after its start the number is sent.
constexpr int kRequestBlocks = 2;
constexpr int kEarliestRequestBlock = 5;  // 100 ms
constexpr int kAnswerDelayBlocks = 5;     // 100 ms

std::pair<int, int> symbolPair(char symbol) {
    switch (symbol) {
        case '0':
            return {1300, 1500};
        case '1':
            return {700, 900};
        case '2':
            return {700, 1100};
        case '3':
            return {900, 1100};
        case '4':
            return {700, 1300};
        case '5':
            return {900, 1300};
        case '6':
            return {1100, 1300};
        case '7':
            return {700, 1500};
        case '8':
            return {900, 1500};
        case '9':
            return {1100, 1500};
        case 'P':
            return {1300, 1700};
        default:
            return {1100, 1700};  // 'S'
    }
}

bool isRequest(std::span<const int16_t> block) {
    if (levelDbm0(block) < -40.0f)
        return false;
    return std::any_of(std::begin(kRequestFilters), std::end(kRequestFilters),
                       [&](int hz) { return toneShare(block, hz) > 0.5; });
}

// The answer: whole frames for about two seconds, then a closing "S" so the last frame ends.
std::vector<int16_t> answerSamples(const std::string& frame, int levelDbm0) {
    std::string symbols;
    while (static_cast<int>(symbols.size() + frame.size()) * 40 <= kAnswerMs)
        symbols += frame;
    symbols += 'S';
    // 0 dBm0 is a sine of 15850 rms; each tone of a pair at the level.
    const double amplitude = 15850.0 * std::sqrt(2.0) * std::pow(10.0, levelDbm0 / 20.0);
    std::vector<int16_t> out;
    out.reserve(symbols.size() * kSymbolSamples);
    double phase1 = 0, phase2 = 0;  // continuous from symbol to symbol
    for (char symbol : symbols) {
        auto [f1, f2] = symbolPair(symbol);
        const double step1 = 2 * M_PI * f1 / kSampleRate, step2 = 2 * M_PI * f2 / kSampleRate;
        for (int i = 0; i < kSymbolSamples; ++i) {
            double v = amplitude * (std::sin(phase1) + std::sin(phase2));
            out.push_back(static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)));
            phase1 = std::fmod(phase1 + step1, 2 * M_PI);
            phase2 = std::fmod(phase2 + step2, 2 * M_PI);
        }
    }
    return out;
}

}  // namespace

std::string callerNumberFrame(const std::string& number, char category) {
    std::string reversed;
    for (auto it = number.rbegin(); it != number.rend(); ++it)
        if (*it >= '0' && *it <= '9')
            reversed += *it;
    if (reversed.empty())
        return {};
    // No symbol twice in a row (there are no gaps to tell them apart): the earlier of two
    // equal digits becomes "P", unless the later one is a "P" itself.
    std::string digits = reversed;
    for (size_t j = digits.size() - 1; j-- > 0;)
        if (reversed[j] == reversed[j + 1] && digits[j + 1] != 'P')
            digits[j] = 'P';
    char lead = digits.front() == category ? 'P' : category;
    return std::string("S") + lead + digits + category;
}

CallerNumberResponder::CallerNumberResponder(std::string callerNumber, CallerNumberAnswer answer)
    : frame_(callerNumberFrame(callerNumber, answer.category)), answer_(answer) {}

void CallerNumberResponder::heard(std::span<const int16_t> block) {
    ++blocks_;
    requestBlocks_ = isRequest(block) ? requestBlocks_ + 1 : 0;
    const long requestStart = blocks_ - kRequestBlocks;
    if (requestBlocks_ == kRequestBlocks && answerAt_ < 0 && !frame_.empty() &&
        requestStart >= kEarliestRequestBlock)
        answerAt_ = requestStart + kAnswerDelayBlocks;
}

void CallerNumberResponder::mixInto(std::span<int16_t> block) {
    if (answerAt_ < 0 || blocks_ - 1 < answerAt_)  // blocks_ - 1: this block's index
        return;
    if (pending_.empty()) {
        pending_ = answerSamples(frame_, answer_.levelDbm0);
        sent_ = 0;
        ++answers_;
    }
    for (int16_t& sample : block) {
        if (sent_ >= pending_.size())
            break;
        sample = static_cast<int16_t>(
            std::clamp(sample + static_cast<int>(pending_[sent_++]), -32768, 32767));
    }
    if (sent_ >= pending_.size()) {
        pending_.clear();
        answerAt_ = -1;
    }
}

}  // namespace vline
