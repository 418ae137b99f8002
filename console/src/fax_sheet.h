// The sheet that comes out of the top of the panel: the current page's viewer image, its
// bottom edge fixed, growing upward. The user pulls it out or pushes it back with the mouse
// (between a third of the page and the whole of it); during a reception it grows by one pixel
// per preview row as the page arrives.
#pragma once

#include <QImage>
#include <QWidget>

namespace pelmar::console {

class FaxSheet : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kLeft = 122;       // from the panel's left edge
    static constexpr int kWidth = 332;
    static constexpr int kBelowTop = 45;    // the bottom edge lies this far below the panel's top

    // bottomY: the sheet's bottom edge in the parent's coordinates.
    FaxSheet(int bottomY, QWidget* parent);

    // Shows a page image (a third of it out); a null image hides the sheet.
    void showPage(const QImage& page);
    // Starts an empty page for a reception, 1 pixel high.
    void startReception();
    // Paints a strip of preview rows (grey, 352 wide) at `firstRow` and grows by the rows.
    void addRows(int firstRow, int rows, const QByteArray& grey);
    // Turns the page by a half turn (the page going through the machine).
    void setUpsideDown(bool upsideDown);
    bool upsideDown() const { return upsideDown_; }

    int sheetHeight() const { return height(); }
    int pageHeight() const { return page_.height(); }
    void setSheetHeight(int height);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int minimumSheet() const { return std::max(1, page_.height() / 3); }

    int bottomY_;
    QImage page_;
    bool upsideDown_ = false;
    bool receiving_ = false;
    bool pulling_ = false;
    int pullStartY_ = 0;
    int pullStartHeight_ = 0;
};

}  // namespace pelmar::console
