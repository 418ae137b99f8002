// The answering machine dialog's rules and its commit.
#include "pelmar/console/answering_machine_form.h"

#include "pelmar/platform/pin_rules.h"

namespace pelmar::console {
namespace {

// The form starts on a whole minute.
LocalDateTime withoutSeconds(LocalDateTime moment) {
    moment.second = 0;
    return moment;
}

// Goes through epoch seconds so that month and year changes are handled. For example, 31 December
// 23:30 becomes 1 January 23:30.
LocalDateTime dayLater(const LocalDateTime& moment) {
    return dateTimeFromSeconds(secondsSinceEpoch(moment) + 24 * 3600);
}

}  // namespace

// The period defaults to the current minute through the same time a day later. The stored period
// replaces it only when answering is on and both ends are stored.
AnsweringMachineForm openAnsweringMachineForm(const Settings& settings, const LocalDateTime& now) {
    AnsweringMachineForm form;
    form.on = settings.get(setting::ARMOn);
    form.faxAndVoice = settings.get(setting::GetUseVoice) != 0;
    form.remoteControl = settings.get(setting::EnableAM) != 0;
    form.callerId = settings.get(setting::CallerID) != 0;
    form.start = withoutSeconds(now);
    form.stop = dayLater(form.start);
    if (form.on) {
        const auto begin = settings.get(setting::AnswerPeriodBegin);
        const auto end = settings.get(setting::AnswerPeriodEnd);
        if (begin && end) {
            form.start = *begin;
            form.stop = *end;
        }
    }
    return form;
}

// Digits are taken as HHMM: first 0–2, the first two at most 23, the third 0–5, the fourth any.
// For example, "2" then "4" refuses the 4, since 24 > 23. A fifth digit or a non-digit is refused,
// and nothing is stored.
bool TimeKeying::key(char digit) {
    if (digit < '0' || digit > '9' || complete()) return false;
    const int value = digit - '0';
    switch (digits_.size()) {
        case 0:
            if (value > 2) return false;
            break;
        case 1:
            if ((digits_[0] - '0') * 10 + value > 23) return false;
            break;
        case 2:
            if (value > 5) return false;
            break;
        default:
            break;  // any minute units digit keeps the minute within 59
    }
    digits_.push_back(digit);
    return true;
}

std::optional<TimeOfDay> TimeKeying::time() const {
    if (!complete()) return std::nullopt;
    return TimeOfDay{(digits_[0] - '0') * 10 + (digits_[1] - '0'),
                     (digits_[2] - '0') * 10 + (digits_[3] - '0'), 0};
}

// Digits fill the "__:__" template, and the last two skip the colon. For example, "123" shows
// "12:3_".
std::string TimeKeying::shown() const {
    std::string text = "__:__";
    for (size_t i = 0; i < digits_.size(); ++i) text[i < 2 ? i : i + 1] = digits_[i];
    return text;
}

// A stop date picked before the start date is raised to the start date.
CalendarDate pickedStopDate(const CalendarDate& picked, const CalendarDate& start) {
    return picked < start ? start : picked;
}

// A mistyped PIN is reported before a missing one. The period is checked only when answering is
// on.
FormProblem checkAnsweringMachineForm(const AnsweringMachineForm& form, const LocalDateTime& now) {
    if (!form.pin.empty() && !isAcceptablePin(form.pin)) return FormProblem::badPin;
    // An emptied field would silently keep the old PIN: the owner must see what is in force.
    if (form.remoteControl && form.pin.empty()) return FormProblem::pinNeeded;
    if (form.on) {
        if (form.stop <= form.start) return FormProblem::stopNotAfterStart;
        if (form.stop <= now) return FormProblem::stopInPast;
    }
    return FormProblem::none;
}

std::string formProblemText(FormProblem problem, bool english) {
    switch (problem) {
        case FormProblem::none: return {};
        case FormProblem::stopNotAfterStart:
            return english ? "The stop must be after the start" : "Стоп должен быть позже старта";
        case FormProblem::stopInPast:
            return english ? "The stop is already past" : "Время стопа уже прошло";
        case FormProblem::pinNeeded:
            return english ? "Remote control needs a PIN code of 4 to 8 digits"
                           : "Для дистанционного управления нужен PIN код из 4–8 цифр";
        case FormProblem::badPin:
            return english ? "The PIN code must be 4 to 8 digits" : "PIN код должен состоять из 4–8 цифр";
        case FormProblem::callInProgress:
            return english ? "Not saved: a call is in progress. Close the window again after the call"
                           : "Не сохранено: идёт звонок. Закройте окно ещё раз после звонка";
    }
    return {};
}

// A call in progress refuses before any check and writes nothing.
FormProblem commitAnsweringMachineForm(const Settings& settings, const AnsweringMachineForm& form,
                                       const LocalDateTime& now, bool callInProgress,
                                       Status* writeFailure) {
    if (callInProgress) return FormProblem::callInProgress;
    const FormProblem problem = checkAnsweringMachineForm(form, now);
    if (problem != FormProblem::none) return problem;
    Status status = Status::success();
    // Every write is still tried after a failure; only the first failure is kept.
    auto keep = [&status](Status step) {
        if (status.ok() && !step.ok()) status = std::move(step);
    };
    if (form.on) {
        keep(settings.set(setting::AnswerPeriodBegin, form.start));
        keep(settings.set(setting::AnswerPeriodEnd, form.stop));
    } else {
        // Only the end is cleared when answering is off; the stored begin stays.
        keep(settings.clear(setting::AnswerPeriodEnd));
    }
    keep(settings.set(setting::ARMOn, form.on));
    keep(settings.set(setting::GetUseVoice, form.faxAndVoice ? 1 : 0));
    keep(settings.set(setting::CallerID, form.callerId ? 1 : 0));
    keep(settings.set(setting::EnableAM, form.remoteControl ? 1 : 0));
    // An empty PIN leaves the stored one in force.
    if (!form.pin.empty()) keep(settings.setPin(form.pin));
    if (writeFailure) *writeFailure = status;
    // Returns none even if a write failed. That failure reaches the caller only through a non-null
    // writeFailure.
    return FormProblem::none;
}

}  // namespace pelmar::console
