// The caller's keys on an answered call: the PIN buffer with its attempts, the menu's grammar
// and its time limits, and the lock kept in a real secrets file against guessers.
#include "pelmar/engine/remote_keys.h"

#include <gtest/gtest.h>

#include "pelmar/engine/remote_lockout.h"
#include "pelmar/platform/clock.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::engine {
namespace {

// Outcomes other than none, in order: G granted, F attempt failed, X call exhausted.
std::string outcomesOf(PinKeys& pin, std::string_view keys) {
    std::string seen;
    for (char k : keys) {
        switch (pin.key(k)) {
            case PinOutcome::none: break;
            case PinOutcome::granted: seen += 'G'; break;
            case PinOutcome::attemptFailed: seen += 'F'; break;
            case PinOutcome::callExhausted: seen += 'X'; break;
        }
    }
    return seen;
}

TEST(PinKeys, AttemptsAndMatches) {
    struct Case {
        const char* keys;
        const char* outcomes;
    } cases[] = {
        {"1234", "G"},
        {"55###1234", "FG"},              // "###" ends one attempt, then empties
        {"###1234", "G"},                 // nothing keyed yet: no attempt
        {"991234", ""},                   // the whole buffer must match, not its tail
        {"99123456", "F"},                // 8 digits without a match
        {"99123456" "1234", "FG"},
        {"12*1234", "FG"},                // "*" cannot clear digits for a free guess
        {"0000#1111#2222#1234", "FFX"},   // the right PIN after three failures does nothing
        {"0000#1111#2222#1234#1234", "FFX"},
    };
    for (const Case& c : cases) {
        PinKeys pin([](std::string_view digits) { return digits == "1234"; });
        EXPECT_EQ(outcomesOf(pin, c.keys), c.outcomes) << c.keys;
    }
}

TEST(PinKeys, ResetKeepsCallsApart) {
    PinKeys pin([](std::string_view digits) { return digits == "1234"; });
    EXPECT_EQ(outcomesOf(pin, "12"), "");
    pin.reset();  // hang-up: the next caller starts afresh
    EXPECT_EQ(outcomesOf(pin, "34"), "");
    EXPECT_EQ(outcomesOf(pin, "1#2#3#"), "FFX");
    EXPECT_FALSE(pin.collecting());
    pin.reset();
    EXPECT_TRUE(pin.collecting());
    EXPECT_EQ(outcomesOf(pin, "1234"), "G");
}

using Time = MenuKeys::Time;

TEST(MenuKeys, Grammar) {
    struct Case {
        const char* keys;
        std::optional<MenuCommand> command;  // of the last key
        bool unknown;                        // of the last key
    } cases[] = {
        {"101", MenuCommand{MenuCode::countBoth}, false},
        {"102", MenuCommand{MenuCode::countMessages}, false},
        {"103", MenuCommand{MenuCode::countFaxes}, false},
        {"104", MenuCommand{MenuCode::playAll}, false},
        {"110", MenuCommand{MenuCode::serverOff}, false},
        {"111", MenuCommand{MenuCode::powerOff}, false},
        {"1052#", MenuCommand{MenuCode::playOne, 2}, false},
        {"10612#", MenuCommand{MenuCode::deleteOne, 12}, false},
        {"1060#", MenuCommand{MenuCode::deleteOne, 0}, false},  // refused by the message rules
        {"105#", std::nullopt, false},     // no number: emptied, nothing done
        {"106#", std::nullopt, false},
        {"107", std::nullopt, true},       // unknown code: a short beep
        {"1061234", std::nullopt, true},   // a number longer than three digits
        {"10*101", MenuCommand{MenuCode::countBoth}, false},  // "*" empties
        {"107101", MenuCommand{MenuCode::countBoth}, false},  // after an unknown code, afresh
        {"1052*#", std::nullopt, false},   // "*" inside a number empties it: nothing played
    };
    const Time start{};
    for (const Case& c : cases) {
        MenuKeys menu(start);
        MenuStep last;
        for (char k : std::string_view(c.keys)) last = menu.key(k, start);
        EXPECT_EQ(last.command, c.command) << c.keys;
        EXPECT_EQ(last.unknown, c.unknown) << c.keys;
    }
}

TEST(MenuKeys, PausesEmptyAndSilenceEnds) {
    const Time start{};
    MenuKeys menu(start);
    menu.key('1', start);
    menu.key('0', start + std::chrono::seconds(9));
    EXPECT_EQ(menu.key('1', start + std::chrono::seconds(18)).command,
              MenuCommand{MenuCode::countBoth});  // 9 s gaps keep the digits

    menu.key('1', start + std::chrono::seconds(20));
    menu.key('0', start + std::chrono::seconds(21));
    EXPECT_FALSE(menu.idle(start + std::chrono::seconds(31)));  // 10 s: emptied
    EXPECT_EQ(menu.digits(), "");
    EXPECT_FALSE(menu.key('1', start + std::chrono::seconds(32)).command);

    EXPECT_FALSE(menu.idle(start + std::chrono::seconds(91)));
    EXPECT_TRUE(menu.idle(start + std::chrono::seconds(92)));  // 60 s without a key
}

TEST(RemoteLockout, FiveExhaustedCallsInAnHourLockForAnHour) {
    testing::TempFolder folder;
    const SecretStore secrets(folder / "secrets.ini");
    ManualClock clock(LocalDateTime{2026, 12, 13, 23, 30, 0});
    const RemoteLockout lockout(secrets, clock);

    // Four calls, then one more after the first left the hour: still not locked.
    for (int call = 0; call < 4; ++call) {
        EXPECT_FALSE(lockout.noteExhaustedCall());
        clock.advance(std::chrono::minutes(15));
    }
    clock.advance(std::chrono::minutes(1));  // 61 min after the first call
    EXPECT_FALSE(lockout.noteExhaustedCall());
    EXPECT_FALSE(lockout.locked());

    // The fifth within an hour locks, also for a lockout read afresh (another program).
    EXPECT_TRUE(lockout.noteExhaustedCall());
    EXPECT_TRUE(RemoteLockout(secrets, clock).locked());
    EXPECT_EQ(lockout.lockedUntil(), (LocalDateTime{2026, 12, 14, 1, 31, 0}));

    clock.advance(std::chrono::minutes(59));
    EXPECT_TRUE(lockout.locked());
    clock.advance(std::chrono::minutes(1));
    EXPECT_FALSE(lockout.locked());  // over at the hour, across midnight

    // A failed call after the lock starts a fresh count; the dialog's clear unlocks.
    EXPECT_FALSE(lockout.noteExhaustedCall());
    for (int call = 0; call < 4; ++call) lockout.noteExhaustedCall();
    EXPECT_TRUE(lockout.locked());
    EXPECT_TRUE(lockout.clear().ok());
    EXPECT_FALSE(lockout.locked());
    EXPECT_FALSE(secrets.get("RemoteFailedCalls").has_value());
}

}  // namespace
}  // namespace pelmar::engine
