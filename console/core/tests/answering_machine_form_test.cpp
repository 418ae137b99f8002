// The answering machine dialog's rules on real settings files: time keying, the stop date, what
// a commit refuses, and that it writes the period and only the PIN's hash.
#include "pelmar/console/answering_machine_form.h"

#include <gtest/gtest.h>

#include "pelmar/platform/install_folder.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

// Each key string goes into a fresh TimeKeying, and the test checks both the masked display and
// the parsed time. A time exists only once four digits have been accepted. Refused keys leave the
// mask unchanged and do not use up a position.
TEST(AnsweringMachineForm, TimeKeyingRules) {
    struct Case {
        const char* keys;
        const char* shown;
        std::optional<TimeOfDay> time;
    } cases[] = {
        {"1830", "18:30", TimeOfDay{18, 30, 0}},
        {"2359", "23:59", TimeOfDay{23, 59, 0}},
        {"0000", "00:00", TimeOfDay{0, 0, 0}},
        {"3", "__:__", std::nullopt},          // hour tens above 2
        {"24", "2_:__", std::nullopt},         // hour 24
        {"2460", "20:__", std::nullopt},       // 24 and 26 refused, then 0 makes 20
        {"2369", "23:__", std::nullopt},       // minute tens 6 ignored, then 9 too
        {"23x5", "23:5_", std::nullopt},       // not a digit
        {"0735981", "07:35", TimeOfDay{7, 35, 0}},  // keys after the fourth are ignored
    };
    // A new TimeKeying is made for each case, so digits from one case cannot carry into the next.
    for (const Case& c : cases) {
        TimeKeying keying;
        for (char k : std::string_view(c.keys)) keying.key(k);
        EXPECT_EQ(keying.shown(), c.shown) << c.keys;
        EXPECT_EQ(keying.time(), c.time) << c.keys;
    }
}

// In both cases the result is the later of the two dates. A pick of 10 March against 15 March
// gives 15 March, and 1 April is kept as picked.
TEST(AnsweringMachineForm, PickedStopDateNeverBeforeTheStart) {
    EXPECT_EQ(pickedStopDate({2004, 3, 10}, {2004, 3, 15}), (CalendarDate{2004, 3, 15}));
    EXPECT_EQ(pickedStopDate({2004, 4, 1}, {2004, 3, 15}), (CalendarDate{2004, 4, 1}));
}

// Each test gets its own temporary installation and config folder, so commits write real settings
// files. now_ has 20 seconds to show that opening the form drops them.
class AnsweringMachineCommit : public ::testing::Test {
  protected:
    AnsweringMachineCommit() : settings_(dir_ / "home", UserConfig(dir_ / "config")) {
        EXPECT_TRUE(prepareInstallFolder(dir_ / "home").ok());
        EXPECT_TRUE(settings_.config().ensureFolder().ok());
    }
    testing::TempFolder dir_;
    Settings settings_;
    // This moment is passed to every open and commit, so "now" does not depend on the wall clock.
    const LocalDateTime now_{2026, 12, 14, 17, 45, 20};
};

TEST_F(AnsweringMachineCommit, RefusesBadPeriodsAndPins) {
    AnsweringMachineForm form = openAnsweringMachineForm(settings_, now_);
    // Opening the form rounds now down to the minute (17:45:20 becomes 17:45:00) and proposes a
    // stop exactly one day later.
    EXPECT_EQ(form.start, (LocalDateTime{2026, 12, 14, 17, 45, 0}));
    EXPECT_EQ(form.stop, (LocalDateTime{2026, 12, 15, 17, 45, 0}));
    form.on = true;

    struct Case {
        const char* name;
        void (*change)(AnsweringMachineForm&);
        FormProblem problem;
    } cases[] = {
        {"stop before start, same day",
         [](AnsweringMachineForm& f) { f.start = {2026, 12, 14, 18, 0, 0}; f.stop = {2026, 12, 14, 8, 0, 0}; },
         FormProblem::stopNotAfterStart},
        {"stop equal to start",
         [](AnsweringMachineForm& f) { f.stop = f.start; }, FormProblem::stopNotAfterStart},
        {"stop in the past",
         [](AnsweringMachineForm& f) { f.start = {2026, 12, 13, 18, 0, 0}; f.stop = {2026, 12, 14, 8, 0, 0}; },
         FormProblem::stopInPast},
        {"remote control with an empty PIN",
         [](AnsweringMachineForm& f) { f.remoteControl = true; }, FormProblem::pinNeeded},
        {"short PIN", [](AnsweringMachineForm& f) { f.remoteControl = true; f.pin = "123"; },
         FormProblem::badPin},
        {"PIN with a key", [](AnsweringMachineForm& f) { f.pin = "12#4"; }, FormProblem::badPin},
        {"18:00 to 08:00 next day",
         [](AnsweringMachineForm& f) { f.start = {2026, 12, 14, 18, 0, 0}; f.stop = {2026, 12, 15, 8, 0, 0}; },
         FormProblem::none},
    };
    // Each case starts from the armed base form. "PIN with a key" leaves remote control off and is
    // still refused, so the PIN's format is checked whatever the remote control flag is.
    for (const Case& c : cases) {
        // Each case changes a copy, so one case's changes never reach the next.
        AnsweringMachineForm changed = form;
        c.change(changed);
        EXPECT_EQ(commitAnsweringMachineForm(settings_, changed, now_, false), c.problem) << c.name;
        // A refusal must leave ARMOn unset, which shows that nothing was written. Every problem
        // must also have text for both values of the second argument.
        if (c.problem != FormProblem::none) {
            EXPECT_FALSE(settings_.get(setting::ARMOn)) << c.name << ": nothing written";
            EXPECT_FALSE(formProblemText(c.problem, true).empty());
            EXPECT_FALSE(formProblemText(c.problem, false).empty());
        }
    }
}

TEST_F(AnsweringMachineCommit, WritesThePeriodAndOnlyThePinsHash) {
    AnsweringMachineForm form = openAnsweringMachineForm(settings_, now_);
    form.on = true;
    form.start = {2026, 12, 14, 18, 0, 0};
    form.stop = {2026, 12, 15, 8, 0, 0};
    form.remoteControl = true;
    form.pin = "480915";
    form.faxAndVoice = false;

    // While a call runs nothing is saved, and the dialog says so.
    EXPECT_EQ(commitAnsweringMachineForm(settings_, form, now_, true), FormProblem::callInProgress);
    EXPECT_FALSE(settings_.get(setting::ARMOn));

    // The status starts as a failure, so a passing ok() proves the commit wrote its own result
    // into it.
    Status written = Status::failure("not set");
    ASSERT_EQ(commitAnsweringMachineForm(settings_, form, now_, false, &written), FormProblem::none);
    EXPECT_TRUE(written.ok()) << written.message();
    EXPECT_TRUE(settings_.get(setting::ARMOn));
    EXPECT_EQ(settings_.get(setting::AnswerPeriodBegin), form.start);
    EXPECT_EQ(settings_.get(setting::AnswerPeriodEnd), form.stop);
    // faxAndVoice=false is stored as GetUseVoice 0, and EnableAM is written as 1 alongside it.
    EXPECT_EQ(settings_.get(setting::GetUseVoice), 0);
    EXPECT_EQ(settings_.get(setting::EnableAM), 1);
    // The PIN can be confirmed only by pinMatches. The loop below checks every regular file under
    // the temporary folder and expects the digits to appear in none of them.
    EXPECT_TRUE(settings_.pinMatches("480915"));
    for (const auto& file : std::filesystem::recursive_directory_iterator(dir_.path()))
        if (file.is_regular_file()) {
            EXPECT_EQ(testing::readFile(file.path()).find("480915"), std::string::npos) << file.path();
        }

    // Opened again: the stored period, and an empty PIN field (the PIN is never shown).
    const AnsweringMachineForm reopened = openAnsweringMachineForm(settings_, now_);
    EXPECT_EQ(reopened.start, form.start);
    EXPECT_EQ(reopened.stop, form.stop);
    EXPECT_TRUE(reopened.pin.empty());
    EXPECT_FALSE(reopened.faxAndVoice);

    // Switched off: the stop is cleared, the PIN stays.
    AnsweringMachineForm off = reopened;
    // Remote control is switched off as well, so the commit does not fall into the empty-PIN
    // refusal with the reopened form's empty pin.
    off.on = false;
    off.remoteControl = false;
    ASSERT_EQ(commitAnsweringMachineForm(settings_, off, now_, false), FormProblem::none);
    EXPECT_FALSE(settings_.get(setting::ARMOn));
    // Switching off clears the stored stop, while the PIN hash survives, as the next line checks.
    EXPECT_FALSE(settings_.get(setting::AnswerPeriodEnd));
    EXPECT_TRUE(settings_.pinMatches("480915"));
}

}  // namespace
}  // namespace pelmar::console
