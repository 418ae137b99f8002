/*
 * Moves, shapes and drives top-level windows. TopStripDragger filters a widget's mouse events: a
 * left press in the top strip first asks the platform for a system move, and otherwise it moves
 * the window itself on each mouse move until release. roundedOutline mirrors one corner's
 * staircase to the other three corners, and RectRegion and TRegion set it as the window mask with
 * radius 10 or 5. The remaining functions send synthetic presses to a window, start a system move,
 * and toggle stay-on-top while keeping the geometry.
 */
#include "pelmar/imaging/ui/window_gestures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

namespace pelmar::imaging::ui {
namespace {

// Moves the window with the mouse when the platform offers no system move.
class TopStripDragger : public QObject {
  public:
    explicit TopStripDragger(QWidget* area) : QObject(area), area_(area) {}

    // Starts a drag from a press at a global position; true when the system took it over.
    bool begin(const QPointF& global) {
        QWidget* window = area_->window();
        // winId creates the native window, so windowHandle is not null even for a widget that has
        // never been shown.
        window->winId();  // make sure there is a native window to move
        if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove())
            return true;
        dragging_ = true;
        // Offset from the frame's top-left to the grab point, kept so moves keep that point under
        // the cursor; a press at (500, 300) on a frame at (400, 250) stores (100, 50).
        grabOffset_ = global.toPoint() - window->frameGeometry().topLeft();
        return false;
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != area_)
            return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton || !inTopStrip(mouse->position()))
                    return false;
                // The press is consumed even when the system takes over the move, so the area
                // itself never sees it.
                begin(mouse->globalPosition());
                return true;
            }
            case QEvent::MouseMove: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // Moves are handled only during our own drag and while the left button is still
                // held; otherwise they pass through.
                if (!dragging_ || !(mouse->buttons() & Qt::LeftButton))
                    return false;
                area_->window()->move(mouse->globalPosition().toPoint() - grabOffset_);
                return true;
            }
            case QEvent::MouseButtonRelease:
                // A release after a system move passes through, since dragging_ stays false in
                // that case.
                if (!dragging_)
                    return false;
                dragging_ = false;
                return true;
            default:
                return false;
        }
    }

  private:
    bool inTopStrip(const QPointF& local) const {
        // Units of the window: the strip scales with the window's logical size, not pixels.
        const QPoint inWindow = area_->mapTo(area_->window(), local.toPoint());
        // kDragStrip is measured from the window's top, so a press in a child widget counts only
        // when that point lies near the top of the window.
        return inWindow.y() >= 0 && inWindow.y() < kDragStrip;
    }

    QWidget* area_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

// One corner's staircase, top-left, going clockwise from the left edge to the top edge.
const QList<QPoint>& cornerSteps(int radius) {
    static const QList<QPoint> ten = {{0, 10}, {1, 9}, {1, 8}, {1, 7}, {2, 6}, {2, 5}, {3, 4},
                                      {4, 3},  {5, 2}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 0}};
    static const QList<QPoint> five = {{0, 5}, {1, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 1}, {5, 0}};
    // A radius of 10 or more gets the fourteen-point staircase; any smaller radius, including 0 or
    // a negative one, gets the seven-point one.
    return radius >= 10 ? ten : five;
}

void sendMouse(QWidget* window, QEvent::Type type, int x, int y) {
    const QPointF local(x, y);
    // A release carries no held buttons, while a press carries the left button both as the button
    // and in the buttons state.
    QMouseEvent event(type, local, window->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &event);
}

}  // namespace

PictureButton::PictureButton(QImage normal, QImage pressed, QWidget* parent)
    : QAbstractButton(parent), normal_(std::move(normal)), pressed_(std::move(pressed)) {
    setFixedSize(normal_.size());
    setAttribute(Qt::WA_Hover);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& picture = isDown()                             ? pressed_
                            : (underMouse() && !hover_.isNull()) ? hover_
                                                                 : normal_;
    painter.drawImage(QPoint(0, 0), picture);
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractButton::mouseDoubleClickEvent(event);
        return;
    }
    // A left double-click becomes a synthetic press at (0, 0) on the button itself instead of a
    // double-click event.
    pelmar::imaging::Chngmsg(this, 0, 0);
}

void makeDraggableByTopStrip(QWidget* area) {
    // The dragger is parented to the area, so it is deleted together with it.
    area->installEventFilter(new TopStripDragger(area));
}

QPolygon roundedOutline(int width, int height, int radius) {
    const QList<QPoint>& steps = cornerSteps(radius);
    QPolygon outline;
    // Top-left as listed; the other corners are its mirror images, each walked clockwise.
    for (const QPoint& p : steps)
        outline << p;
    // The top-right corner mirrors x to width - x and walks the steps in reverse to keep going
    // clockwise; with width 100 the last top-left point (10, 0) is followed by (90, 0).
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        outline << QPoint(width - it->x(), it->y());
    for (const QPoint& p : steps)
        outline << QPoint(width - p.x(), height - p.y());
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        outline << QPoint(it->x(), height - it->y());
    return outline;
}

}  // namespace pelmar::imaging::ui

namespace pelmar::imaging {

void Chngmsg(QWidget* window, int x, int y) {
    if (!window)
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    ui::sendMouse(window, QEvent::MouseButtonPress, x, y);
}

void ChngmsgA(QWidget* window, int x, int y) {
    if (!window)
        return;
    // The press handler may delete the window; QPointer becomes null then, so the release goes
    // only to a window that still exists.
    QPointer<QWidget> alive(window);
    Chngmsg(window, x, y);
    if (alive)
        ui::sendMouse(window, QEvent::MouseButtonRelease, x, y);
}

void Intmsg(QWidget* window, int mode) {
    if (!window)
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // Only mode 0 starts a system move; any other mode only releases the mouse grab.
    if (mode == 0) {
        window->window()->winId();
        if (QWindow* handle = window->window()->windowHandle())
            handle->startSystemMove();
    }
}

void RectRegion(QWidget* window, int width, int height) {
    if (window)
        window->setMask(QRegion(ui::roundedOutline(width, height, 10), Qt::WindingFill));
}

void TRegion(QWidget* window, int width, int height) {
    if (window)
        window->setMask(QRegion(ui::roundedOutline(width, height, 5), Qt::WindingFill));
}

void SetWS(QWidget* window, int flag) {
    if (!window)
        return;
    // flag 0 turns stay-on-top on and any other value turns it off; nothing happens when the
    // window already has that state.
    const bool onTop = flag == 0;
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const QRect geometry = window->geometry();
    const bool visible = window->isVisible();
    // Setting the flag hides the window, so the saved geometry is put back and a window that was
    // visible is shown again.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);  // hides the window
    window->setGeometry(geometry);
    if (visible)
        window->show();
}

}  // namespace pelmar::imaging
