// The answering machine dialog over the form's rules (answering_machine_form.h).
#include "answering_machine_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

#include "month_calendar.h"
#include "pelmar/platform/pin_rules.h"

namespace pelmar::console {
namespace {

// Half period of the keyed time field's blinking.
constexpr int kBlinkMs = 300;
// Scaled by the switch's logical DPI in eventFilter, so at 144 DPI the fax-only part is 24 × 144 /
// 96 = 36 pixels wide.
constexpr int kFaxOnlyWidth = 24;  // the switch's left part at 96 DPI

QString say(bool english, const char* en, const char* ru) {
    return QString::fromUtf8(english ? en : ru);
}

QDate qdate(const LocalDateTime& m) { return QDate(m.year, m.month, m.day); }

// Two digits each with a leading zero, so 9:05 becomes "09:05".
QString timeText(const LocalDateTime& m) {
    return QStringLiteral("%1:%2").arg(m.hour, 2, 10, QChar('0')).arg(m.minute, 2, 10, QChar('0'));
}

}  // namespace

// The form is read from the settings once, at the clock's local time. Every control edits only
// form_, and nothing reaches the settings before commit.
AnsweringMachineDialog::AnsweringMachineDialog(const Settings& settings, const Clock& clock,
                                               bool english, std::function<bool()> callInProgress,
                                               QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      clock_(clock),
      english_(english),
      callInProgress_(std::move(callInProgress)),
      form_(openAnsweringMachineForm(settings, clock.localNow())) {
    setWindowTitle(say(english, "ANSWERING MACHINE", "АВТООТВЕТЧИК"));
    auto* grid = new QGridLayout(this);
    auto label = [this](const char* en, const char* ru) {
        return new QLabel(say(english_, en, ru), this);
    };
    startDate_ = new QPushButton(this);
    stopDate_ = new QPushButton(this);
    startTime_ = new QPushButton(this);
    stopTime_ = new QPushButton(this);
    startTimeText_ = new QLabel(this);
    stopTimeText_ = new QLabel(this);
    grid->addWidget(label("Start:  Date", "Старт:  Дата"), 0, 0);
    grid->addWidget(startDate_, 0, 1);
    grid->addWidget(label("Time", "Время"), 0, 2);
    grid->addWidget(startTimeText_, 0, 3);
    grid->addWidget(startTime_, 0, 4);
    grid->addWidget(label("Stop:   Date", "Стоп:   Дата"), 1, 0);
    grid->addWidget(stopDate_, 1, 1);
    grid->addWidget(label("Time", "Время"), 1, 2);
    grid->addWidget(stopTimeText_, 1, 3);
    grid->addWidget(stopTime_, 1, 4);

    voiceSwitch_ = new QWidget(this);
    auto* switchRow = new QHBoxLayout(voiceSwitch_);
    switchRow->setContentsMargins(0, 0, 0, 0);
    voiceText_ = new QLabel(voiceSwitch_);
    switchRow->addWidget(voiceText_);
    // The dialog takes the switch's mouse releases, so the click position chooses the mode.
    voiceSwitch_->installEventFilter(this);
    voiceSwitch_->setMinimumWidth(160);
    grid->addWidget(voiceSwitch_, 2, 0, 1, 3);
    onOff_ = new QPushButton(say(english, "ON / OFF", "ВКЛ. / ВЫКЛ."), this);
    onOff_->setCheckable(true);
    onOff_->setToolTip(say(english, "Switch the answering machine on/off",
                           "Включить/выключить автоответчик"));
    grid->addWidget(onOff_, 2, 3, 1, 2);

    remote_ = new QCheckBox(say(english, "REMOTE ANSWERING MACHINE CONTROL:",
                                "ДИСТАНЦИОННОЕ УПРАВЛЕНИЕ АВТООТВЕТЧИКОМ:"), this);
    grid->addWidget(remote_, 3, 0, 1, 3);
    grid->addWidget(label("PIN code:", "PIN код:"), 4, 0);
    pin_ = new QLineEdit(this);
    pin_->setEchoMode(QLineEdit::Password);
    // The length is capped at kLongestPin and the validator admits digits only; an empty field
    // also passes.
    pin_->setMaxLength(static_cast<int>(kLongestPin));
    pin_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), pin_));
    grid->addWidget(pin_, 4, 1);
    callerId_ = new QCheckBox(say(english, "CALLER ID", "АОН"), this);
    grid->addWidget(callerId_, 4, 3, 1, 2);
    problem_ = new QLabel(this);
    problem_->setStyleSheet("color: red");
    grid->addWidget(problem_, 5, 0, 1, 5);
    close_ = new QPushButton(say(english, "Close", "Закрыть"), this);
    close_->setToolTip(say(english, "Close window", "Закрыть окно"));
    grid->addWidget(close_, 6, 4);

    // "..." stays on the time buttons except while a time is being keyed.
    startTime_->setText(say(english, "...", "..."));
    stopTime_->setText(say(english, "...", "..."));
    blinkTimer_.setInterval(kBlinkMs);
    connect(&blinkTimer_, &QTimer::timeout, this, &AnsweringMachineDialog::blink);
    connect(startTime_, &QPushButton::clicked, this, [this] { startKeying(false); });
    connect(stopTime_, &QPushButton::clicked, this, [this] { startKeying(true); });
    // Opens the calendar centred on the dialog, showing the current start or stop date; the picked
    // date goes to pickStartDate or pickStopDate.
    auto calendar = [this](bool stop) {
        const QPoint at = mapToGlobal(QPoint(width() / 2, height() / 2));
        askForDate(this, at, english_, qdate(stop ? form_.stop : form_.start),
                   [this, stop](QDate date) { stop ? pickStopDate(date) : pickStartDate(date); });
    };
    connect(startDate_, &QPushButton::clicked, this, [calendar] { calendar(false); });
    connect(stopDate_, &QPushButton::clicked, this, [calendar] { calendar(true); });
    connect(onOff_, &QPushButton::toggled, this, [this](bool on) { form_.on = on; });
    // The PIN field can be edited only while remote control is ticked.
    connect(remote_, &QCheckBox::toggled, this, [this](bool on) {
        form_.remoteControl = on;
        pin_->setEnabled(on);
    });
    connect(callerId_, &QCheckBox::toggled, this, [this](bool on) { form_.callerId = on; });
    connect(close_, &QPushButton::clicked, this, [this] {
        if (commit()) accept();
    });
    // Runs after all connections exist; its setChecked calls can emit toggled, which write the
    // same values back into form_.
    showValues();
}

QString AnsweringMachineDialog::dateText(const LocalDateTime& m) const {
    return QString::fromStdString(formatDate({m.year, m.month, m.day}, settings_.dateOrder()));
}

// A time field being keyed is left alone so its partial digits and blinking survive. For example,
// while the stop time is keyed only the start time text is refreshed.
void AnsweringMachineDialog::showValues() {
    startDate_->setText(dateText(form_.start));
    stopDate_->setText(dateText(form_.stop));
    if (!keying_ || keyingStop_) startTimeText_->setText(timeText(form_.start));
    if (!keying_ || !keyingStop_) stopTimeText_->setText(timeText(form_.stop));
    voiceText_->setText(form_.faxAndVoice ? say(english_, "FAX & VOICE", "ФАКС И ГОЛОС")
                                          : say(english_, "     ONLY        FAX", "ТОЛЬКО ФАКС"));
    onOff_->setChecked(form_.on);
    remote_->setChecked(form_.remoteControl);
    pin_->setEnabled(form_.remoteControl);
    callerId_->setChecked(form_.callerId);
}

void AnsweringMachineDialog::pickStartDate(QDate date) {
    form_.start.year = date.year();
    form_.start.month = date.month();
    form_.start.day = date.day();
    showValues();
}

// The picked date goes through pickedStopDate together with the start date, and its result is
// stored rather than the picked date. The time of day is not touched.
void AnsweringMachineDialog::pickStopDate(QDate date) {
    const CalendarDate start{form_.start.year, form_.start.month, form_.start.day};
    const CalendarDate kept = console::pickedStopDate({date.year(), date.month(), date.day()}, start);
    form_.stop.year = kept.year;
    form_.stop.month = kept.month;
    form_.stop.day = kept.day;
    showValues();
}

// Replaces any entry in progress. The button shows the prompt and the label shows the entry so
// far, and focus moves to the dialog so keyPressEvent gets the digits.
void AnsweringMachineDialog::startKeying(bool stop) {
    keying_.emplace();
    keyingStop_ = stop;
    (stop ? stopTime_ : startTime_)->setText(say(english_, "ENTER NEW TIME", "ВВЕДИТЕ НОВОЕ ВРЕМЯ"));
    blinkShown_ = true;
    (stop ? stopTimeText_ : startTimeText_)->setText(QString::fromStdString(keying_->shown()));
    blinkTimer_.start();
    setFocus();
}

// Every 300 ms the keyed field switches between its entry and blank; once keying_ is reset this
// does nothing.
void AnsweringMachineDialog::blink() {
    if (!keying_) return;
    blinkShown_ = !blinkShown_;
    (keyingStop_ ? stopTimeText_ : startTimeText_)
        ->setText(blinkShown_ ? QString::fromStdString(keying_->shown()) : QString());
}

// Digits go to the entry only while one is open. When it yields a time, hour and minute are set
// with seconds zeroed, blinking stops and the field is redrawn. Return and Enter commit like
// Close; other keys, Esc among them, get QDialog's handling.
void AnsweringMachineDialog::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (keying_ && text.size() == 1 && text[0].isDigit()) {
        keying_->key(text[0].toLatin1());
        QLabel* field = keyingStop_ ? stopTimeText_ : startTimeText_;
        field->setText(QString::fromStdString(keying_->shown()));
        if (const auto time = keying_->time()) {
            LocalDateTime& moment = keyingStop_ ? form_.stop : form_.start;
            moment.hour = time->hour;
            moment.minute = time->minute;
            moment.second = 0;
            blinkTimer_.stop();
            (keyingStop_ ? stopTime_ : startTime_)->setText("...");
            keying_.reset();
            showValues();
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (commit()) accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A release left of the scaled part chooses fax only, and at or past it fax and voice: at 96 DPI,
// x = 23 is fax only and x = 24 fax and voice. The release is consumed even when the choice is
// locked.
bool AnsweringMachineDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == voiceSwitch_ && event->type() == QEvent::MouseButtonRelease) {
        // Not while the machine is on and the modem is driven through its port.
        if (!(form_.on && settings_.get(setting::TAPICOM) > 0)) {
            const int leftPart = kFaxOnlyWidth * voiceSwitch_->logicalDpiX() / 96;
            form_.faxAndVoice = static_cast<QMouseEvent*>(event)->position().x() >= leftPart;
            showValues();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Since closing commits, a form with a problem keeps the dialog open with the problem shown.
void AnsweringMachineDialog::reject() {
    // The close box and Esc commit too: closing never drops what was set.
    if (commit()) QDialog::accept();
}

// The PIN is copied into form_ only for the commit and cleared afterwards. A form problem is
// reported before a failed write; either leaves the dialog open with its text in red. Without a
// callInProgress callback the in-call flag is false.
bool AnsweringMachineDialog::commit() {
    form_.pin = pin_->text().toStdString();
    Status written = Status::success();
    const FormProblem problem = commitAnsweringMachineForm(
        settings_, form_, clock_.localNow(), callInProgress_ && callInProgress_(), &written);
    form_.pin.clear();
    if (problem != FormProblem::none) {
        problem_->setText(QString::fromStdString(formProblemText(problem, english_)));
        return false;
    }
    if (!written.ok()) {
        problem_->setText(QString::fromStdString(describe(written, english_)));
        return false;
    }
    problem_->clear();
    // After a successful commit the PIN field is emptied as well.
    pin_->clear();
    setResult(QDialog::Accepted);
    return true;
}

}  // namespace pelmar::console
