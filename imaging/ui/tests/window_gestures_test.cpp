// Window gestures on real widgets: the rounded outline, picture buttons acting on release
// inside, a fresh press from a label, dragging by the top strip, and staying on top.
#include "pelmar/imaging/ui/window_gestures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "ui_test_support.h"

namespace pelmar::imaging::ui {
namespace {

// A 64 × 24 picture with centred white text; the two colours given per button keep its two
// pictures apart.
QImage picture(QColor colour, const QString& text) {
    QImage image(64, 24, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

TEST(WindowGesturesTest, RoundedOutlineHasTheStaircaseCorners) {
    // At radius 10 each corner takes 14 points, 56 for four, with straight edges joining
    // consecutive corners; at radius 5, 7 per corner give 28.
    const QPolygon outline = roundedOutline(100, 50, 10);
    ASSERT_EQ(outline.size(), 56);
    EXPECT_EQ(outline[0], QPoint(0, 10));
    EXPECT_EQ(outline[13], QPoint(10, 0));    // the top edge runs from (10,0) ...
    EXPECT_EQ(outline[14], QPoint(90, 0));    // ... to (90,0)
    EXPECT_EQ(outline[27], QPoint(100, 10));  // the right edge from (100,10) ...
    EXPECT_EQ(outline[28], QPoint(100, 40));  // ... to (100,40)
    EXPECT_EQ(outline[41], QPoint(90, 50));
    EXPECT_EQ(outline[42], QPoint(10, 50));
    EXPECT_EQ(outline[55], QPoint(0, 40));
    EXPECT_EQ(roundedOutline(40, 30, 5).size(), 28);

    QWidget window;
    window.resize(100, 50);
    // The mask cuts the corners (0, 0), (99, 0) and (0, 49) and keeps the edge midpoints and the
    // middle.
    RectRegion(&window, 100, 50);
    const QRegion mask = window.mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(99, 0)));
    EXPECT_FALSE(mask.contains(QPoint(0, 49)));
    EXPECT_TRUE(mask.contains(QPoint(50, 0)));
    EXPECT_TRUE(mask.contains(QPoint(0, 25)));
    EXPECT_TRUE(mask.contains(QPoint(50, 25)));
    // TRegion's mask keeps (6, 1), close to the corner, yet still cuts (0, 0).
    TRegion(&window, 100, 50);
    EXPECT_TRUE(window.mask().contains(QPoint(6, 1)));
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
}

TEST(WindowGesturesTest, PictureButtonsActOnlyOnReleaseInside) {
    QWidget window;
    window.resize(200, 100);
    auto* button =
        new PictureButton(picture(Qt::darkBlue, "Send"), picture(Qt::blue, "Send"), &window);
    button->move(20, 30);
    window.show();
    // Waiting for exposure so the mouse events below reach a shown widget.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The press at (10, 10) lies inside the 64 × 24 picture: the button goes down but does not
    // act.
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(clicked.count(), 0) << "pressing alone does nothing";
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // (150, 60) lies outside the button, so the release there does not act.
    QTest::mouseMove(button, QPoint(150, 60));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(clicked.count(), 1) << "released outside: no action";

    // A label lying on the button hands it a fresh press; the user's release completes it.
    Chngmsg(button, 0, 0);
    // Chngmsg put the button down with no press from the test; the release below completes it as
    // the second click.
    EXPECT_TRUE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(clicked.count(), 2);
    ChngmsgA(button, 0, 0);
    // ChngmsgA acts at once, with no release from the test.
    EXPECT_EQ(clicked.count(), 3);
    // A double click is a fresh press: released inside, it acts again.
    QTest::mouseDClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 4);
}

TEST(WindowGesturesTest, FramelessWindowIsDraggedByItsTopStripOnly) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 200, 120);
    makeDraggableByTopStrip(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();

    // (50, 5) lies in the top strip.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 5));
    // Built by hand so that the move carries the held left button.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 45), window.mapToGlobal(QPointF(80, 45)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(80, 45));
    // The window follows the pointer: (80, 45) − (50, 5) = (30, 40).
    EXPECT_EQ(window.pos(), start + QPoint(30, 40));

    const QPoint moved = window.pos();
    // (50, 60) lies below the strip, so the same kind of move leaves the window where it was.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 60));
    QMouseEvent below(QEvent::MouseMove, QPointF(90, 90), window.mapToGlobal(QPointF(90, 90)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &below);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(90, 90));
    EXPECT_EQ(window.pos(), moved) << "a press below the strip does not drag";
}

TEST(WindowGesturesTest, StayingOnTopKeepsTheGeometry) {
    QWidget window;
    window.setGeometry(120, 80, 240, 160);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect geometry = window.geometry();
    // In Qt, changing a shown window's flags hides it, so the test checks it is visible again with
    // the same geometry.
    SetWS(&window, 0);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.geometry(), geometry);
    // 1 clears the stay-on-top flag and again keeps the geometry.
    SetWS(&window, 1);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.geometry(), geometry);
}

TEST(WindowGesturesTest, ShapedWindowWithPictureButtonsScreenshot) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(260, 120);
    window.setStyleSheet(QStringLiteral("background: #2b3a4a;"));
    auto* title = new QLabel(QStringLiteral("Pelmar"), &window);
    title->setStyleSheet(QStringLiteral("color: #e0e0e0; font-weight: bold;"));
    title->move(16, 12);
    auto* send = new PictureButton(picture(QColor(0, 96, 160), "Send"),
                                   picture(QColor(0, 140, 220), "Send"), &window);
    send->move(24, 70);
    auto* stop = new PictureButton(picture(QColor(150, 40, 40), "Stop"),
                                   picture(QColor(200, 60, 60), "Stop"), &window);
    stop->move(170, 70);
    RectRegion(&window, 260, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Transparent ARGB so that pixels outside the mask keep alpha 0 under the clip.
    QImage shot(window.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    painter.setClipRegion(window.mask());
    // Draws the children and the window background, only inside the mask.
    window.render(&painter, QPoint(), QRegion(),
                  QWidget::DrawChildren | QWidget::DrawWindowBackground);
    painter.end();
    EXPECT_TRUE(shot.save(testing::screenshotPath(QStringLiteral("shaped-window.png"))));
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0) << "the cut corner stays empty";
    // (130, 5), near the top middle, lies inside the mask and is fully opaque.
    EXPECT_EQ(qAlpha(shot.pixel(130, 5)), 255);
}

}  // namespace
}  // namespace pelmar::imaging::ui
