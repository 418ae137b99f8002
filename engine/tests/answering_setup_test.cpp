// The answering set-up at the end of initialisation: which options send "ATS0=", start the
// voice initialisation, or leave the engine waiting for calls.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace pelmar::engine {
namespace {

using pelmar::testing::infoReply;
using pelmar::testing::reply;

// One row of the table: the options and modem kind going in, what the voice initialiser returns,
// and the four outcomes checked.
struct SetupCase {
    const char* label;
    InitOptions options;
    bool voiceModem;
    bool voiceStarts;  // what the voice initialisation reports
    bool ready;
    bool autoAnswerSent;
    bool voiceInitialised;
    bool waitingForCalls;
};

class AnsweringSetup : public EngineTest, public ::testing::WithParamInterface<SetupCase> {};

// The fake modem lists class 8 in its class reply only for a voice modem, and waitCalls 2 is what
// makes the auto-answer command "ATS0=2".
TEST_P(AnsweringSetup, FollowsTheTruthTable) {
    const SetupCase& c = GetParam();
    modem_.on("AT+FCLASS=?", reply(infoReply({c.voiceModem ? "0,1,8" : "0,1"})));
    modem_.on("ATS0=2", reply("\r\nOK\r\n"));
    EngineSettings s = settings();
    s.waitCalls = 2;
    Engine& e = engine(s);
    e.state().profile.voiceCapable = c.voiceModem;
    bool voiceInitialised = false;
    // The initialiser records that it ran and returns the row's voiceStarts, so a failed voice
    // start can be tried without voice commands.
    e.setVoiceInitialiser([&](Engine&) {
        voiceInitialised = true;
        return c.voiceStarts;
    });
    EXPECT_EQ(e.initModem(c.options), c.ready);
    EXPECT_EQ(voiceInitialised, c.voiceInitialised);
    auto commands = modem_.commands();
    // Exactly one "ATS0=2" must appear; by the rows, a fax modem sends it when it is to answer now
    // or wait for calls, and a voice modem never does.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATS0=2") == 1, c.autoAnswerSent);
    // A ready engine is ended silently so that the port is released before portIsFree; a failed
    // one must already have closed the port and left call waiting off.
    if (c.ready) {
        EXPECT_EQ(e.state().waitingForCalls.load(), c.waitingForCalls);
        EXPECT_FALSE(e.state().initialising);
        e.endSession(kEndSilent);
    } else {
        EXPECT_FALSE(e.state().portOpen);
        EXPECT_FALSE(e.state().waitingForCalls);
    }
    EXPECT_TRUE(portIsFree());
}

InitOptions options(bool answerNow, bool waitForCalls, bool voiceSession) {
    InitOptions o;
    o.answerNow = answerNow;
    o.waitForCalls = waitForCalls;
    o.voiceSession = voiceSession;
    return o;
}

// label, options (answer now, wait for calls, voice session), voice modem, voice starts,
// ready, "ATS0=" sent, voice initialised, waiting for calls afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnsweringSetup,
    ::testing::Values(SetupCase{"PlainFaxSession", options(false, false, false), false, true, true,
                                false, false, false},
                      SetupCase{"AnswerNowFaxModem", options(true, false, false), false, true, true,
                                true, false, false},
                      SetupCase{"WaitForCallsFaxModem", options(false, true, false), false, true,
                                true, true, false, true},
                      SetupCase{"AnswerWhileWaitingFaxModem", options(true, true, false), false,
                                true, true, true, false, true},
                      SetupCase{"VoiceSessionOnFaxModemFails", options(false, false, true), false,
                                true, false, false, false, false},
                      SetupCase{"WaitForCallsVoiceModem", options(false, true, false), true, true,
                                true, false, true, true},
                      SetupCase{"VoiceStartFailsEndsSession", options(false, true, false), true,
                                false, false, false, true, false},
                      SetupCase{"VoiceSessionVoiceModem", options(false, false, true), true, true,
                                true, false, true, false},
                      SetupCase{"AnswerNowVoiceModem", options(true, false, false), true, true,
                                true, false, true, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The error number is appended as " #n" only when it is non-zero, the status turns red, and
// Error.wav plays on each call unless playSound is off; the last check is the Russian text chosen
// when english is false.
TEST_F(EngineTest, EngineErrorsShowInRedWithTheirNumberAndSound) {
    Engine& e = engine();
    e.showEngineError("INITIALIZATION ERROR", 0);
    EXPECT_EQ(host_.lastStatus(), "INITIALIZATION ERROR");
    e.showEngineError("NO CARRIER", 7);
    EXPECT_EQ(host_.lastStatus(), "NO CARRIER #7");
    EXPECT_EQ(host_.lastColour, StatusColour::red);
    EXPECT_EQ(host_.sounds, (std::vector<std::string>{"Error.wav", "Error.wav"}));
    EngineSettings quiet = settings();
    quiet.playSound = false;
    Engine& silent = engine(quiet);
    silent.showEngineError("X", 1);
    EXPECT_EQ(host_.sounds.size(), 2u);
    EXPECT_EQ(statusText(StatusText::initializationError, false), "ОШИБКА ИНИЦИАЛИЗАЦИИ");
}

}  // namespace
}  // namespace pelmar::engine
