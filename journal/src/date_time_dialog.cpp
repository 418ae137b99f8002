/*
 * Builds the modal date and time picker used for exports and, with an extra number field, for
 * forwarding a record as a task. The stored date form is turned once into a picker format kept in
 * format_. format_ both displays the date and formats the value moment() returns, so the returned
 * date keeps the stored form.
 */
#include "date_time_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmar::journal::ui {

QString pickerDateFormat(std::string_view dateForm) {
    QString form =
        QString::fromUtf8(dateForm.data(), static_cast<qsizetype>(dateForm.size())).toLower();
    if (form.isEmpty())
        form = "dd.mm.yyyy";
    // A form of five or more characters that does not start with the month is taken to have it at
    // positions 3 and 4, after a two-character day and one separator.
    if (form.startsWith("mm"))
        form.replace(0, 2, "MM");
    else if (form.size() >= 5)
        form.replace(3, 2, "MM");
    return form;
}

DateTimeDialog::DateTimeDialog(Language language, const std::string& dateForm, QWidget* parent)
    : QDialog(parent), format_(pickerDateFormat(dateForm)) {
    setObjectName("DTPick");
    setWindowTitle(QString::fromUtf8(kMessageTitle));
    resize(245, 112);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        language("Select transmission date and time:", "Выберите дату и время отправки:"), this));

    auto* pickers = new QHBoxLayout;
    date_ = new QDateEdit(QDate::currentDate(), this);
    date_->setDisplayFormat(format_);
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(QTime::currentTime(), this);
    time_->setDisplayFormat("HH:mm");
    pickers->addWidget(date_);
    pickers->addWidget(time_);
    layout->addLayout(pickers);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

DateTimeDialog::DateTimeDialog(Language language, const std::string& dateForm,
                               const QString& number, QWidget* parent)
    : DateTimeDialog(language, dateForm, parent) {
    // The delegated constructor installed a QVBoxLayout, which this cast relies on. Indices 0 and
    // 1 put the number label and field above the prompt.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    number_ = new QLineEdit(number, this);
    number_->setObjectName("forwardNumber");
    // The field takes up to 40 characters including separators; forwardAsTask still limits the
    // stripped number to 30.
    number_->setMaxLength(40);
    layout->insertWidget(0, new QLabel(language("Fax number:", "Номер факса:"), this));
    layout->insertWidget(1, number_);
    resize(245, 160);
}

ExportMoment DateTimeDialog::moment() const {
    // The time is always five characters, "hh:mm", which is the form forwardAsTask requires.
    return ExportMoment{date_->date().toString(format_).toStdString(),
                        time_->time().toString("HH:mm").toStdString()};
}

}  // namespace pelmar::journal::ui
