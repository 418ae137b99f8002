// The transmission moment of an export: a date picker set to today and a time picker set to
// now. Enter or OK keeps them; Esc or the close box keeps each record's own. Forwarding a
// record as a task asks the fax number too, above the pickers.
#pragma once

#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QTimeEdit>
#include <string>

#include "pelmar/journal/task_export.h"
#include "ui_text.h"

namespace pelmar::journal::ui {

// The picker's display form for a stored date form: "dd.mm.yyyy" → "dd.MM.yyyy",
// "mm-dd-yyyy" → "MM-dd-yyyy" (a lower-case "mm" would mean minutes to the picker).
QString pickerDateFormat(std::string_view dateForm);

class DateTimeDialog : public QDialog {
    Q_OBJECT
  public:
    DateTimeDialog(Language language, const std::string& dateForm, QWidget* parent = nullptr);
    // With a field for the number to send to, filled with `number`.
    DateTimeDialog(Language language, const std::string& dateForm, const QString& number,
                   QWidget* parent = nullptr);
    ExportMoment moment() const;
    // The number field; none without one.
    QLineEdit* numberField() const { return number_; }
    QDateEdit* datePicker() const { return date_; }
    QTimeEdit* timePicker() const { return time_; }

  private:
    QString format_;
    QDateEdit* date_;
    QTimeEdit* time_;
    QLineEdit* number_ = nullptr;
};

}  // namespace pelmar::journal::ui
