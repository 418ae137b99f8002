// The answering machine dialog's values and rules without the window: what it shows when it
// opens, keying a time digit by digit, the stop date a picked date becomes, what a commit
// refuses, and what it writes (the period, the switches, and the PIN only as its hash).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/settings.h"

namespace pelmar::console {

struct AnsweringMachineForm {
    LocalDateTime start;
    LocalDateTime stop;
    bool on = false;
    bool faxAndVoice = true;     // "GetUseVoice"
    bool remoteControl = false;  // "EnableAM"
    std::string pin;             // the field; never read back from the settings
    bool callerId = true;        // "CallerID"
};

// With the machine off: today now to tomorrow at the same time (seconds dropped); with it on,
// the stored period (a key that cannot be read falls back to the same defaults).
AnsweringMachineForm openAnsweringMachineForm(const Settings& settings, const LocalDateTime& now);

// Four digits in turn: hour tens 0-2, hour to 23, minute tens 0-5, minute to 59; a digit that
// breaks its rule is ignored.
class TimeKeying {
  public:
    // False when the digit was ignored.
    bool key(char digit);
    bool complete() const { return digits_.size() == 4; }
    // The keyed time with ":00" seconds once complete.
    std::optional<TimeOfDay> time() const;
    // What the field shows while keying: "1_:__", "12:3_".
    std::string shown() const;

  private:
    std::string digits_;
};

// A picked stop date before the start date becomes the start date.
CalendarDate pickedStopDate(const CalendarDate& picked, const CalendarDate& start);

enum class FormProblem {
    none,
    stopNotAfterStart,  // also on the same day
    stopInPast,
    pinNeeded,          // remote control on without a PIN of 4 to 8 digits in the field
    badPin,             // a PIN keyed that is not 4 to 8 digits
    callInProgress,     // nothing saved while a call runs
};

FormProblem checkAnsweringMachineForm(const AnsweringMachineForm& form, const LocalDateTime& now);
std::string formProblemText(FormProblem problem, bool english);

// Writes the period ("GetBDate"/"GetBTime", "GetEDate"/"GetETime"), "ARMOn", "GetUseVoice",
// "CallerID", "EnableAM" and a keyed PIN as its salted hash (Settings::setPin). Nothing is
// written when the form is refused or a call is in progress.
FormProblem commitAnsweringMachineForm(const Settings& settings, const AnsweringMachineForm& form,
                                       const LocalDateTime& now, bool callInProgress,
                                       Status* writeFailure = nullptr);

}  // namespace pelmar::console
