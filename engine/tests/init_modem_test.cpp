// Initialising for a session: fax class and rate lists, failure paths, bad ports.
#include <gtest/gtest.h>

#include <fstream>

#include "engine_fixture.h"
#include "pelmar/platform/clock.h"
#include "pelmar/testing/test_name.h"

namespace pelmar::engine {
namespace {

using pelmar::testing::infoReply;
using pelmar::testing::reply;

// One row of the class table: the modem's AT+FCLASS=? and AT+FTM=? lists, then the fax class and
// best rate the engine should take from them.
struct ClassCase {
    const char* classes;
    const char* rates;
    char faxClass;
    int bestRate;
};

// Runs the same test body once for each ClassCase given by the instantiation below.
class FaxClassTable : public EngineTest, public ::testing::WithParamInterface<ClassCase> {};

// Only class 1 is a usable result; any other class read from the list must fail initialisation and
// close the port again.
TEST_P(FaxClassTable, ReadsTheClassAndRateLists) {
    const ClassCase& c = GetParam();
    // The lists are wrapped by infoReply, so each case only states the bare text the modem
    // reports.
    modem_.on("AT+FCLASS=?", reply(infoReply({c.classes})));
    modem_.on("AT+FTM=?", reply(infoReply({c.rates})));
    Engine& e = engine();
    bool ready = e.initModem({});
    EXPECT_EQ(e.state().profile.faxClass, c.faxClass);
    // Class '0' marks a list in which no class 1 was found, so readiness, rate and the AT+FCLASS=1
    // command are checked only for class '1'.
    if (c.faxClass == '1') {
        EXPECT_TRUE(ready) << e.lastError();
        EXPECT_EQ(e.state().profile.bestFaxRate, c.bestRate);
        EXPECT_TRUE(modem_.waitForCommand("AT+FCLASS=1", std::chrono::seconds(1)));
        EXPECT_TRUE(e.state().portOpen);
        // Ending silently here is what lets the port checks after the branch hold for the
        // successful cases too.
        e.endSession(kEndSilent);
    } else {
        // On an unknown class, initModem itself must close the port and report the abnormal end;
        // the test ends nothing.
        EXPECT_FALSE(ready);
        EXPECT_EQ(host_.lastStatus(), "ABNORMAL TERMINATION");
        EXPECT_NE(std::find(host_.statuses.begin(), host_.statuses.end(), "UNKNOWN FAX CLASS"),
                  host_.statuses.end());
    }
    // Both branches reach this point, so the port must be closed whether initialisation succeeded
    // and was ended or failed.
    EXPECT_FALSE(e.state().portOpen);
    EXPECT_TRUE(portIsFree());
}

// Parentheses ("(0,1,2,8)") and sub-classes ("1.0") still count as class 1, while "2.0" and "10"
// do not. A list with no usable rate, such as "(3)", leaves 48, the same value the refused
// question below gives.
INSTANTIATE_TEST_SUITE_P(
    Lists, FaxClassTable,
    ::testing::Values(ClassCase{"0,1,2", "24,48,72,73,74,96,97,98,121,122,145,146", '1', 145},
                      ClassCase{"1,2", "3,24,48,72,96", '1', 96},
                      ClassCase{"(0,1,2,8)", "(3)", '1', 48},
                      ClassCase{"0,1.0,8", "24,48,72,121", '1', 121},
                      ClassCase{"0,2,2.0", "", '0', 48}, ClassCase{"0,10", "", '0', 48}),
    [](const auto& info) { return "Classes_" + pelmar::testing::testName(info.param.classes); });

// A modem that refuses AT+FTM=? has listed no rates, whatever digits came before its ERROR.
TEST_F(EngineTest, ARefusedRateQuestionIsNotReadForRates) {
    modem_.on("AT+FCLASS=?", reply(infoReply({"0,1,8"})));
    modem_.on("AT+FTM=?", reply("\r\n24,48,72,96,145\r\nERROR\r\n"));
    Engine& e = engine();
    ASSERT_TRUE(e.initModem({})) << e.lastError();
    // 48 is the rate kept when no rate list could be read, even though 145 appeared before the
    // ERROR.
    EXPECT_EQ(e.state().profile.bestFaxRate, 48);
    e.endSession(kEndSilent);
}

// The init command's flow-control text depends on the profile's family (5 gives &H3, 4 gives \Q3),
// and S7 takes hangUpIn unless shortCarrierWait asks for 10.
TEST_F(EngineTest, FlowControlTextFollowsFamilyAndVoiceCommandSet) {
    modem_.on("AT+FCLASS=?", reply(infoReply({"0,1,8"})));
    EngineSettings s = settings();
    s.hangUpIn = 45;
    s.deviceName = "ZyXEL U-1496E";
    Engine& e = engine(s);
    // The family is set directly because initModem uses the profile as it already stands rather
    // than identifying the modem again.
    e.state().profile.family = 5;  // as identified at program start, with the "+V" set
    EXPECT_TRUE(e.initModem({.shortCarrierWait = false}));
    EXPECT_TRUE(modem_.waitForCommand("AT&D2&H3S7=45", std::chrono::seconds(1)));
    e.endSession(kEndSilent);
    e.state().profile.family = 4;
    // The scripted modem must answer this exact family-4 command with OK, or the second initModem
    // would fail.
    modem_.on("AT&D2\\Q3S7=10", reply("\r\nOK\r\n"));
    // shortCarrierWait replaces the configured 45 with 10, so the S7 value does not come from
    // hangUpIn here.
    EXPECT_TRUE(e.initModem({.shortCarrierWait = true}));
    EXPECT_TRUE(modem_.waitForCommand("AT&D2\\Q3S7=10", std::chrono::seconds(1)));
    e.endSession(kEndSilent);
    // "HangUpIn" 0 leaves S7 as the modem has it.
    s.hangUpIn = 0;
    // A fresh engine built from the changed settings, so hangUpIn 0 is read at initialisation.
    Engine& keeping = engine(s);
    keeping.state().profile.family = 4;
    modem_.on("AT&D2\\Q3", reply("\r\nOK\r\n"));
    EXPECT_TRUE(keeping.initModem({}));
    EXPECT_TRUE(modem_.waitForCommand("AT&D2\\Q3", std::chrono::seconds(1)));
    keeping.endSession(kEndSilent);
}

// Each command after the port is open is silenced in turn; the failure must still close the port,
// clear the initialising flag and report an abnormal end.
TEST_F(EngineTest, EveryFailureAfterOpeningEndsTheSessionAndFreesThePort) {
    // The first command is the init string for the default settings; the second selects class 1
    // after the class list has been read.
    for (const char* command : {"AT&D2&K3S7=58", "AT+FCLASS=1"}) {
        SCOPED_TRACE(command);
        modem_.on("AT+FCLASS=?", reply(infoReply({"0,1,2"})));
        // Silence makes the engine wait in vain for this one command, while every other command
        // keeps its scripted reply.
        modem_.on(command, pelmar::testing::silence());
        Engine& e = engine();
        EXPECT_FALSE(e.initModem({}));
        EXPECT_FALSE(e.state().portOpen);
        EXPECT_FALSE(e.state().initialising);
        EXPECT_TRUE(portIsFree());
        // back() is used because endCodes grows across the two loop rounds on the same host.
        EXPECT_EQ(host_.endCodes.back(), kEndAbnormal);
        // The next initialisation opens the port again instead of skipping it.
        modem_.on(command, reply("\r\nOK\r\n"));
        EXPECT_TRUE(e.initModem({}));
        e.endSession(kEndSilent);
    }
}

TEST_F(EngineTest, AModemThatAnswersNothingIsAFailureNotAnIdentification) {
    // Every command without a script of its own gets no reply at all.
    modem_.otherwise(pelmar::testing::silence());
    modem_.on("AT&F", pelmar::testing::silence());
    // A reply that carries no result code must not count as an answer or as an identification.
    modem_.on("ATQ0V1E0X4", reply("\x01\x02\xfe garbage \x7f\r\n"));
    EngineSettings s = settings();
    Engine& e = engine(s);
    EXPECT_FALSE(e.identifyAtProgramStart());
    // The error names the device path, so the user can tell which port stayed silent.
    EXPECT_EQ(e.lastError(), "the modem does not answer on " + modem_.devicePath().string());
    EXPECT_EQ(host_.lastStatus(), "ABNORMAL TERMINATION");
    // Nothing more is said to a modem that never answered: no hang-up, no reset at the end.
    EXPECT_EQ(modem_.commands(), (std::vector<std::string>{"AT&F", "ATQ0V1E0X4"}));
    // The failure status is shown in red.
    EXPECT_EQ(host_.lastColour, StatusColour::red);
    EXPECT_TRUE(portIsFree());
}

TEST_F(EngineTest, BadPortsGiveAClearStatusAndLeaveNothingOpen) {
    // A regular file passed as a port: it opens, but it is not a serial device.
    pelmar::testing::writeFile(temp_ / "plain", "not a device");
    // holder keeps the fixture's device open under the lock folders, so the last case finds it
    // busy.
    line::SerialPort holder;
    ASSERT_TRUE(holder.open(modem_.devicePath(), lockFolders()).ok());
    // Every word of the reason follows the language, the system's reasons included.
    struct Case {
        std::filesystem::path device;
        std::string detail;
        std::string russianDetail;
    };
    // Four failures: a path that does not exist, a plain file, a character device that is not
    // serial, and a device held by another process.
    for (const Case& c : {Case{"/dev/no-such-modem", "No such file", "нет такого файла"},
                          Case{temp_ / "plain", "not a serial device", "не последовательное"},
                          Case{"/dev/null", "not a serial device", "не последовательное"},
                          Case{modem_.devicePath(), "in use by process", "занят процессом"}}) {
        SCOPED_TRACE(c.device);
        EngineSettings s = settings();
        s.portDevice = c.device;
        // Each bad port is tried in both languages; the status and the system's own reason must
        // both follow the language setting.
        for (bool english : {true, false}) {
            s.english = english;
            Engine& e = engine(s);
            EXPECT_FALSE(e.identifyAtProgramStart());
            EXPECT_EQ(host_.lastStatus(), english ? "COMM PORT ERROR" : "ОШИБКА COMM ПОРТА");
            EXPECT_NE(e.lastError().find(english ? c.detail : c.russianDetail), std::string::npos)
                << e.lastError();
            EXPECT_FALSE(e.state().portOpen);
            EXPECT_FALSE(e.state().initialising);
            // Besides the engine's flag, the line's port object itself must be closed after a
            // failed open.
            EXPECT_FALSE(line_.port().isOpen());
        }
    }
}

// Each end code decides the status text, the sound and whether a journal record is written; the
// kind comes from the sending flag.
TEST_F(EngineTest, SessionEndCodesShowTheirTextsSoundsAndJournalRecords) {
    struct Case {
        int code;
        bool sending;
        int pages;
        const char* english;
        const char* russian;
        const char* sound;
        std::optional<SessionOutcome> outcome;  // nothing for no record
        SessionKind kind;
    };
    // A cancelled reception writes a record only when pages were received; PORT CLOSED writes
    // none. Both still play Complete.wav.
    const Case cases[] = {
        {kEndCompleted, true, 2, "END OF SESSION", "СЕАНС ЗАВЕРШЕН", "Complete.wav",
         SessionOutcome::completed, SessionKind::faxSent},
        {kEndCancelledOrCompleted, false, 1, "SESSION CANCELLED", "ПРИНУДИТЕЛЬНОЕ ЗАВЕРШЕНИЕ",
         "Complete.wav", SessionOutcome::cancelled, SessionKind::faxReceived},
        {kEndCancelledOrCompleted, false, 0, "SESSION CANCELLED", "ПРИНУДИТЕЛЬНОЕ ЗАВЕРШЕНИЕ",
         "Complete.wav", std::nullopt, SessionKind::faxReceived},
        {kEndNoReplyInTime, true, 0, "WAIT TIME IS OVER", "ИСТЕКЛО ВРЕМЯ ОЖИДАНИЯ", "Error.wav",
         SessionOutcome::failed, SessionKind::faxSent},
        {kEndAbnormal, true, 0, "ABNORMAL TERMINATION", "АВАРИЙНОЕ ЗАВЕРШЕНИЕ", "Error.wav",
         SessionOutcome::failed, SessionKind::faxSent},
        {kEndPortClosed, false, 0, "PORT CLOSED", "ПОРТ ЗАКРЫТ", "Complete.wav", std::nullopt,
         SessionKind::faxSent},
    };
    // The record's moment is the process clock's, not the machine's.
    const LocalDateTime moment{2031, 2, 3, 4, 5, 6};
    // The journal's moment must come from this manual clock, so every record compares equal to the
    // fixed moment.
    ManualClock clock(moment);
    setProcessClock(&clock);
    // The destructor resets the process clock even when an ASSERT leaves the test early, so later
    // tests do not see the manual clock.
    struct Restore {
        ~Restore() { setProcessClock(nullptr); }
    } restore;
    for (const Case& c : cases) {
        for (bool english : {true, false}) {
            SCOPED_TRACE(std::to_string(c.code) + (english ? " en" : " ru"));
            EngineSettings s = settings();
            s.english = english;
            Engine& e = engine(s);
            // A session must be open for endSession to end, so the port alone is opened.
            ASSERT_TRUE(e.initModem({.openOnly = true}));
            e.state().sending = c.sending;
            // The PORT CLOSED case sets neither flag, so it is neither a sending nor a receiving
            // session.
            e.state().receiving = !c.sending && c.code != kEndPortClosed;
            e.state().session.pages = c.pages;
            e.state().session.remoteIdentity = "REMOTE";
            // The journal accumulates across iterations on the same host, so the count before
            // ending is the baseline for "one more" or "none".
            size_t records = host_.journal.size();
            // Cleared so that back() is this session's sound and a missing sound fails the ASSERT
            // below.
            host_.sounds.clear();
            e.endSession(c.code);
            EXPECT_EQ(host_.lastStatus(), english ? c.english : c.russian);
            ASSERT_FALSE(host_.sounds.empty());
            EXPECT_EQ(host_.sounds.back(), c.sound);
            if (c.outcome) {
                // The same data in either language: the words are the journal's business.
                ASSERT_EQ(host_.journal.size(), records + 1);
                EXPECT_EQ(host_.journal.back().outcome, *c.outcome);
                EXPECT_EQ(host_.journal.back().kind, c.kind);
                EXPECT_EQ(host_.journal.back().pages, c.pages);
                EXPECT_EQ(host_.journal.back().remoteIdentity, "REMOTE");
                EXPECT_EQ(host_.journal.back().moment, moment);
            } else {
                EXPECT_EQ(host_.journal.size(), records);
            }
            EXPECT_TRUE(portIsFree());
        }
    }
}

}  // namespace
}  // namespace pelmar::engine

namespace pelmar::engine {
namespace {

// With serialMode off the engine opens line device 0, takes its modem at 19200, and closing the
// session must release the line as well.
TEST_F(EngineTest, TelephonyWayOpensTheLineDeviceAndHandsItsModemToTheSession) {
    modem_.on("AT+FCLASS=?", pelmar::testing::reply(pelmar::testing::infoReply({"0,1,2"})));
    EngineSettings s = settings();
    s.serialMode = false;
    s.lineDevice = 0;
    Engine& e = engine(s);
    ASSERT_TRUE(e.initModem({})) << e.lastError();
    // The first status names the telephony way instead of a comm port.
    EXPECT_EQ(host_.statuses.front(), "INITIALIZING TAPI");
    EXPECT_TRUE(line_.isLineOpen());
    EXPECT_EQ(line_.speed(), 19200);
    e.endSession(kEndPortClosed);
    EXPECT_EQ(host_.lastStatus(), "PORT CLOSED");
    EXPECT_FALSE(line_.isLineOpen());
    EXPECT_TRUE(portIsFree());

    s.lineDevice = 3;  // no such line device
    Engine& missing = engine(s);
    EXPECT_FALSE(missing.initModem({}));
    // A line device that does not exist fails initialisation with a red "TAPI ERROR" and leaves no
    // line open.
    EXPECT_EQ(host_.lastStatus(), "TAPI ERROR");
    EXPECT_EQ(host_.lastColour, StatusColour::red);
    EXPECT_FALSE(line_.isLineOpen());
}

// The trace opens with a header (date line, device name, modem type) before the first command, and
// closes with the ATZ reset and an End line.
TEST_F(EngineTest, SessionStartAndEndLinesOpenAndCloseTheTrace) {
    modem_.on("AT+FCLASS=?", pelmar::testing::reply(pelmar::testing::infoReply({"0,1,2"})));
    EngineSettings s = settings();
    s.deviceName = "ACME Modem";
    s.english = true;
    Engine& e = engine(s);
    ASSERT_TRUE(e.initModem({}));
    e.endSession(kEndSilent);
    // Every timestamp is the same because the fixture's trace time is fixed.
    EXPECT_TRUE(host_.traced.starts_with(
        "12 Dec 2026, Saturday. Start: 12:00:00\r\n\r\nACME Modem\r\nModem type: 0\r\n"
        "12:00:00.000 > AT&F\r\n12:00:00.000 < OK\r\n"))
        << host_.traced;
    EXPECT_TRUE(
        host_.traced.ends_with("12:00:00.000 > ATZ\r\n12:00:00.000 < OK\r\nEnd: 12:00:00\r\n"));
    // The session's first sound is the bell played at initialisation.
    EXPECT_EQ(host_.sounds.front(), "Bell.wav");
    // With no port name set, the status shows the default name COMM1.
    EXPECT_EQ(host_.statuses.front(), "INITIALIZING: COMM1");

    // A port named by its device is shown by that name.
    s.portName = "/dev/ttyACM0";
    Engine& named = engine(s);
    ASSERT_TRUE(named.initModem({}));
    named.endSession(kEndSilent);
    EXPECT_NE(std::find(host_.statuses.begin(), host_.statuses.end(), "INITIALIZING: /dev/ttyACM0"),
              host_.statuses.end());
}

}  // namespace
}  // namespace pelmar::engine
