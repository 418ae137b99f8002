// The answering machine dialog: the armed period (dates from the month calendar, times keyed
// digit by digit with a blinking field), fax only or fax and voice, on/off, remote control with
// its PIN, caller ID. Close, Enter and the close box commit; a refused commit keeps the dialog
// open and says why.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "pelmar/console/answering_machine_form.h"

namespace pelmar::console {

class AnsweringMachineDialog : public QDialog {
    Q_OBJECT
  public:
    // `callInProgress` is asked at commit: nothing is saved while a call runs.
    AnsweringMachineDialog(const Settings& settings, const Clock& clock, bool english,
                           std::function<bool()> callInProgress, QWidget* parent = nullptr);

    const AnsweringMachineForm& form() const { return form_; }
    // The last refusal shown, empty when none.
    QString problemText() const { return problem_->text(); }

    // The controls, for the console's look and the tests.
    QPushButton* startDateButton() const { return startDate_; }
    QPushButton* stopDateButton() const { return stopDate_; }
    QPushButton* startTimeButton() const { return startTime_; }
    QPushButton* stopTimeButton() const { return stopTime_; }
    QLabel* startTimeField() const { return startTimeText_; }
    QLabel* stopTimeField() const { return stopTimeText_; }
    QWidget* voiceSwitch() const { return voiceSwitch_; }
    QPushButton* onOffButton() const { return onOff_; }
    QCheckBox* remoteControlBox() const { return remote_; }
    QLineEdit* pinField() const { return pin_; }
    QCheckBox* callerIdBox() const { return callerId_; }
    QPushButton* closeButton() const { return close_; }

    // What a date picked in the calendar does (the calendar's hand-over).
    void pickStartDate(QDate date);
    void pickStopDate(QDate date);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool commit();
    void startKeying(bool stop);
    void blink();
    void showValues();
    QString dateText(const LocalDateTime& moment) const;

    const Settings& settings_;
    const Clock& clock_;
    bool english_;
    std::function<bool()> callInProgress_;
    AnsweringMachineForm form_;
    std::optional<TimeKeying> keying_;
    bool keyingStop_ = false;
    bool blinkShown_ = true;
    QTimer blinkTimer_;
    QPushButton *startDate_, *stopDate_, *startTime_, *stopTime_, *onOff_, *close_;
    QLabel *startTimeText_, *stopTimeText_, *voiceText_, *problem_;
    QWidget* voiceSwitch_;
    QCheckBox *remote_, *callerId_;
    QLineEdit* pin_;
};

}  // namespace pelmar::console
