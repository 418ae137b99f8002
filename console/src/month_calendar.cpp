/*
 * Builds the pop-up date window and places it on screen. The constructor wraps a QCalendarWidget
 * in a Qt::Popup widget that deletes itself when it closes. askForDate creates that window,
 * connects its datePicked signal to the caller's callback, keeps the position on the screen and
 * shows it. Both ways of choosing a date emit datePicked before close, so the callback runs while
 * the window still exists.
 */
#include "month_calendar.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace pelmar::console {

MonthCalendar::MonthCalendar(QWidget* owner, bool english, QDate shown)
    : QWidget(owner, Qt::Popup) {
    setObjectName(QStringLiteral("MView"));
    // Every close frees the window, with or without a date, so the pointer returned by askForDate
    // must not be used after the window has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    calendar_ = new QCalendarWidget(this);
    calendar_->setLocale(QLocale(english ? QLocale::English : QLocale::Russian));
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // An invalid date leaves the calendar on its default selection, today.
    if (shown.isValid())
        calendar_->setSelectedDate(shown);
    layout->addWidget(calendar_);
    // A click on a date, or Enter on the marked one, hands it over.
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
        emit datePicked(date);
        close();
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate date) {
        emit datePicked(date);
        close();
    });
    adjustSize();  // sized to its content
}

MonthCalendar* askForDate(QWidget* owner, QPoint globalPos, bool english, QDate shown,
                          std::function<void(QDate)> picked) {
    auto* window = new MonthCalendar(owner, english, shown);
    // The window is the connection's context, so the callback goes away with it; an empty
    // std::function is skipped.
    QObject::connect(window, &MonthCalendar::datePicked, window,
                     [picked = std::move(picked)](QDate date) {
                         if (picked)
                             picked(date);
                     });
    QPoint at = globalPos;
    if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        QRect room = screen->availableGeometry();
        at.setX(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - window->width())));
        at.setY(
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - window->height())));
    }
    window->move(at);
    window->show();
    // Gives the calendar the keyboard at once, so the arrow keys and Enter work without a click
    // first.
    window->calendar()->setFocus();
    return window;
}

}  // namespace pelmar::console
