/*
 * Shows a page image in a widget whose bottom edge stays at bottomY_, because setSheetHeight moves
 * only its top. showPage puts in a finished page scaled to the sheet width, while startReception
 * starts an empty page that addRows widens downward strip by strip. Outside a reception the mouse
 * handlers let the user drag the height between a third of the page and all of it. Mirroring on
 * both axes gives the half turn.
 */
#include "fax_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace pelmar::console {

namespace {
constexpr int kPreviewWidth = 352;  // preview rows as the receive worker paints them
}

FaxSheet::FaxSheet(int bottomY, QWidget* parent) : QWidget(parent), bottomY_(bottomY) {
    setCursor(Qt::OpenHandCursor);
    hide();
}

void FaxSheet::setSheetHeight(int height) {
    // Example: bottomY_ 400 and height 100 put the top at 300; a height below 1 becomes 1.
    height = std::max(1, height);
    setGeometry(kLeft, bottomY_ - height, kWidth, height);
}

void FaxSheet::showPage(const QImage& page) {
    receiving_ = false;
    if (page.isNull()) {
        page_ = QImage();
        hide();
        return;
    }
    // Width becomes 332 and the height follows the page's proportions.
    page_ = page.convertToFormat(QImage::Format_Grayscale8)
                .scaledToWidth(kWidth, Qt::SmoothTransformation);
    // The half turn is kept from one page to the next.
    if (upsideDown_)
        page_ = page_.mirrored(true, true);
    setSheetHeight(minimumSheet());
    show();
    raise();
    update();
}

void FaxSheet::startReception() {
    receiving_ = true;
    upsideDown_ = false;
    page_ = QImage(kWidth, 0, QImage::Format_Grayscale8);
    setSheetHeight(1);
    show();
    raise();
    update();
}

void FaxSheet::addRows(int firstRow, int rows, const QByteArray& grey) {
    // A strip needs rows × 352 bytes, e.g. 3520 for 10 rows; shorter data or strips outside a
    // reception are dropped.
    if (!receiving_ || rows <= 0 || grey.size() < qsizetype(rows) * kPreviewWidth)
        return;
    int needed = firstRow + rows;
    // The image grows to firstRow + rows, new rows white, old rows copied in.
    if (needed > page_.height()) {
        QImage grown(kWidth, needed, QImage::Format_Grayscale8);
        grown.fill(255);
        QPainter painter(&grown);
        painter.drawImage(0, 0, page_);
        page_ = grown;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(grey.constData());
    // This QImage reads grey's bytes in place and is only used while grey is alive; the 352-wide
    // rows are squeezed to 332.
    QImage strip(bytes, kPreviewWidth, rows, kPreviewWidth, QImage::Format_Grayscale8);
    QPainter painter(&page_);
    painter.drawImage(QRect(0, firstRow, kWidth, rows), strip);
    painter.end();
    // One pixel more per preview row: the sheet comes out as the page arrives.
    setSheetHeight(height() + rows);
    update();
}

void FaxSheet::setUpsideDown(bool upsideDown) {
    if (upsideDown == upsideDown_)
        return;
    upsideDown_ = upsideDown;
    if (!page_.isNull())
        page_ = page_.mirrored(true, true);
    update();
}

void FaxSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!page_.isNull())
        painter.drawImage(0, 0, page_);
    painter.setPen(QColor(150, 150, 150));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void FaxSheet::mousePressEvent(QMouseEvent* event) {
    // Only a finished page that is showing can be dragged.
    if (event->button() != Qt::LeftButton || receiving_ || page_.isNull())
        return;
    pulling_ = true;
    pullStartY_ = event->globalPosition().toPoint().y();
    pullStartHeight_ = height();
    setCursor(Qt::ClosedHandCursor);
}

void FaxSheet::mouseMoveEvent(QMouseEvent* event) {
    if (!pulling_)
        return;
    // Moving the mouse up makes moved positive: start height 200, up 50 gives 250, then clamped to
    // the third and the page height.
    int moved = pullStartY_ - event->globalPosition().toPoint().y();
    setSheetHeight(std::clamp(pullStartHeight_ + moved, minimumSheet(), page_.height()));
}

void FaxSheet::mouseReleaseEvent(QMouseEvent*) {
    pulling_ = false;
    setCursor(Qt::OpenHandCursor);
}

}  // namespace pelmar::console
