// The date window: a month calendar that pops up beside the form that asked for a date. A click
// on a date hands it over and closes the window; losing the focus (a click elsewhere, Esc)
// closes it without a date.
#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QPoint>
#include <QWidget>
#include <functional>

namespace pelmar::console {

class MonthCalendar : public QWidget {
    Q_OBJECT
  public:
    // `english` picks the month and weekday names; `shown` is the date first marked.
    MonthCalendar(QWidget* owner, bool english, QDate shown);
    QCalendarWidget* calendar() const { return calendar_; }

  signals:
    void datePicked(QDate date);

  private:
    QCalendarWidget* calendar_;
};

// Opens the date window at `globalPos` (kept on the screen); `picked` runs only when a date
// was clicked. The window deletes itself when it closes.
MonthCalendar* askForDate(QWidget* owner, QPoint globalPos, bool english, QDate shown,
                          std::function<void(QDate)> picked);

}  // namespace pelmar::console
