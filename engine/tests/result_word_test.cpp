/*
 * Checks how a modem reply buffer is scanned for a final result word. findResultWord picks the
 * word whose complete line starts earliest, even if a word earlier in the list appears later in
 * the buffer, and reports the offset where the leftover begins. findInfoReplyEnd ends an
 * information reply only at a whole OK or ERROR line. A word counts only right after a CR LF and
 * only once its own CR LF has arrived, so a partial line, a longer word or a mid-line match yields
 * nothing.
 */
#include "pelmar/engine/result_word.h"

#include <gtest/gtest.h>

namespace pelmar::engine {
namespace {

TEST(ResultWord, EarliestCompleteLineWinsAndOrderOnlyBreaksTies) {
    struct Case {
        const char* reply;
        std::optional<ResultWord> word;
        // Offset just past the matched word itself, before its CR LF: for "\r\nCONNECT\r\n" the
        // two bytes of CR LF plus the seven letters give 9, and "CONNECT 14400/ARQ" gives 9 too,
        // leaving the speed text as leftover.
        size_t leftoverAt;
    };
    const Case cases[] = {
        {"\r\nOK\r\n", ResultWord::ok, 4},
        {"\r\nCONNECT\r\n\xff\x03\r\nOK\r\n", ResultWord::connect, 9},  // not the later OK
        {"\r\n+FCERROR\r\n", ResultWord::fcError, 10},                  // not "ERROR"
        {"\r\nERROR\r\n", ResultWord::error, 7},
        {"\r\nCONNECT 14400/ARQ\r\n", ResultWord::connect, 9},
        {"\r\nNO DIAL TONE\r\n", ResultWord::noDialTone, 14},
        {"\r\nNO DIALTONE\r\n", ResultWord::noDialtone, 13},
        {"\r\nBUSY\r\n\r\nOK\r\n", ResultWord::busy, 6},
        {"\r\nVCON\r\n", ResultWord::vcon, 6},
        {"\r\nNO CARRIER\r\n", ResultWord::noCarrier, 12},
        {"\r\nNO ANSWER\r\n", ResultWord::noAnswer, 11},
        {"\r\nOK", std::nullopt, 0},            // line not complete yet
        {"\r\nOKAY\r\n", std::nullopt, 0},      // another word
        {"xxOK\r\nBOOK\r\n", std::nullopt, 0},  // not at a line start
        {"\xff\x13OK\r\nCONNECTED\r\n", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        std::optional<ResultMatch> match = findResultWord(c.reply);
        // Presence must agree before word and offset are compared; a case that expects nothing
        // stops here.
        ASSERT_EQ(match.has_value(), c.word.has_value()) << c.reply;
        if (!match)
            continue;
        EXPECT_EQ(match->word, *c.word) << c.reply;
        EXPECT_EQ(match->end, c.leftoverAt) << c.reply;
    }
}

TEST(ResultWord, InformationRepliesEndOnlyAtACompleteOkOrErrorLine) {
    // The data line "0,1,2" is passed over; only the later full OK line ends the reply.
    EXPECT_EQ(findInfoReplyEnd("\r\n0,1,2\r\n\r\nOK\r\n"), InfoEnd::ok);
    EXPECT_EQ(findInfoReplyEnd("\r\nERROR\r\n"), InfoEnd::error);
    EXPECT_EQ(findInfoReplyEnd("\r\n0,1,2\r\n\r\nO"), InfoEnd::none);
    // "+FCERROR" is its own word here, not an ERROR line, so the reply stays open.
    EXPECT_EQ(findInfoReplyEnd("\r\n+FCERROR\r\n"), InfoEnd::none);
}

}  // namespace
}  // namespace pelmar::engine
