// The window chores every program of the suite shares: picture buttons that act on release,
// handing a button a fresh press from a label or a double click, dragging a frameless window
// by its top strip, staircase-rounded window corners, and keeping a window on top.
#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPolygon>
#include <QWidget>

namespace pelmar::imaging::ui {

// A button drawn from pictures: one for rest, one while pressed (and optionally one under the
// mouse). Like every QAbstractButton it acts (clicked) only when released inside.
class PictureButton : public QAbstractButton {
  public:
    explicit PictureButton(QImage normal, QImage pressed, QWidget* parent = nullptr);
    void setHoverPicture(QImage hover) { hover_ = std::move(hover); }
    QSize sizeHint() const override { return normal_.size(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A double click is a fresh press, so two quick clicks act twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QImage normal_;
    QImage pressed_;
    QImage hover_;
};

// The top strip (in units of the window) by which a frameless window is dragged.
inline constexpr int kDragStrip = 15;

// Lets the user drag a frameless window by the top kDragStrip units of `area` (the window or
// a picture covering it): the system's own move where the platform offers one, else by the
// mouse's movement. The filter belongs to `area`.
void makeDraggableByTopStrip(QWidget* area);

// The staircase outline of a rectangle (0, 0)–(width, height) whose corners are cut with
// radius 10 (RectRegion: 56 points) or 5 (TRegion: 28 points), clockwise from the left edge.
QPolygon roundedOutline(int width, int height, int radius);

}  // namespace pelmar::imaging::ui

namespace pelmar::imaging {

// Gives `window` a fresh left-button press at (x, y) (after letting go of any mouse grab), as
// from a label lying on a picture button or from its double click; ChngmsgA adds the release:
// a complete click.
void Chngmsg(QWidget* window, int x, int y);
void ChngmsgA(QWidget* window, int x, int y);
// Mode 0 starts dragging the window (as a press on its caption would); mode 1 only lets go of
// the mouse grab.
void Intmsg(QWidget* window, int mode);
// Shapes the window to the rounded outline (radius 10, or 5 for TRegion).
void RectRegion(QWidget* window, int width, int height);
void TRegion(QWidget* window, int width, int height);
// flag 0: keep the window above others; anything else: an ordinary window. Position and size
// stay as they are.
void SetWS(QWidget* window, int flag);

}  // namespace pelmar::imaging
