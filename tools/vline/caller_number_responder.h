// The exchange's answer to a caller-number request, as exchanges in Russia give it: the called
// side sends a 500 Hz request after answering, and the exchange sends the caller's category and
// number back to it in the two-of-six code (pairs of 700-1700 Hz, 40 ms a symbol, no gaps),
// frame after frame for about two seconds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vline {

struct CallerNumberAnswer {
    int levelDbm0 = -10;  // each of a symbol's two tones
    char category = '1';
};

// The symbols of one frame: "S", the category, the digits last first with "P" for a digit that
// repeats the one sent after it, the category again before the next "S". Empty when the number
// holds no digit.
std::string callerNumberFrame(const std::string& number, char category);

// Watches what the called side sends on one connected call and answers its requests.
class CallerNumberResponder {
  public:
    CallerNumberResponder(std::string callerNumber, CallerNumberAnswer answer);

    // One block the called side sent (before the line).
    void heard(std::span<const int16_t> block);
    // Adds the answer, while one is due, to a block going to the called side.
    void mixInto(std::span<int16_t> block);
    // Requests answered so far.
    int answers() const { return answers_; }

  private:
    std::string frame_;
    CallerNumberAnswer answer_;
    long blocks_ = 0;               // blocks since the call was answered
    int requestBlocks_ = 0;         // blocks of request tone in a row
    long answerAt_ = -1;            // the block the answer starts in; -1 none due
    std::vector<int16_t> pending_;  // the answer's samples not yet sent
    size_t sent_ = 0;
    int answers_ = 0;
};

}  // namespace vline
