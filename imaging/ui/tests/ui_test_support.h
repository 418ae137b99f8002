// Helpers of the UI tests: environment variables for a test's lifetime, screenshots, and
// driving a modal dialog while it runs.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "pelmar/testing/scoped_env.h"

namespace pelmar::imaging::ui::testing {

using pelmar::testing::ScopedEnv;

inline QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(PELMAR_SCREENSHOT_DIR));
    return QStringLiteral(PELMAR_SCREENSHOT_DIR "/") + name;
}

// Runs the event loop until the condition holds or the time is up; whether it held.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Runs `drive` on the first visible top-level widget of type T once it shows (polling the
// event loop), as a modal dialog's exec() is running.
template <typename T>
void whenShown(std::function<void(T*)> drive) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, drive] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* typed = qobject_cast<T*>(widget);
            if (typed && typed->isVisible()) {
                timer->stop();
                timer->deleteLater();
                drive(typed);
                return;
            }
        }
    });
    timer->start(10);
}

}  // namespace pelmar::imaging::ui::testing
