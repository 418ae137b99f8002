/*
 * Paints one panel key with a QPainter. The key gets a fixed shadow and a shaded rounded body that
 * shifts by a pixel when pressed. A non-empty caption is drawn at the largest bold size that fits,
 * and an empty caption draws a vector picture chosen by the key. lookOf sets the colours,
 * fittedFont and captionRoom size the caption, and drawPicture holds the pictures.
 */
#include "panel_drawing.h"

#include <QPainterPath>
#include <QtMath>

namespace pelmar::console {

namespace {

// Captions of the dial pad are large, the mode keys' small.
constexpr int kDigitPixels = 15;
// Pixel sizes that fittedFont starts from; kSmallestPixels is the floor it falls back to.
constexpr int kCaptionPixels = 10;
constexpr int kSmallestPixels = 6;

// The two colours of a key: its body, and its caption or picture ink.
struct KeyLook {
    QColor face;
    QColor text;
};

// START, STOP and DIAL have their own colours, dial-pad keys are near white, and every other key
// is grey.
KeyLook lookOf(Key key) {
    switch (key) {
        case Key::start:
            return {QColor(58, 146, 72), Qt::white};
        case Key::stop:
            return {QColor(186, 58, 48), Qt::white};
        case Key::dial:
            return {QColor(54, 98, 168), Qt::white};
        case Key::b0:
        case Key::b1:
        case Key::b2:
        case Key::b3:
        case Key::b4:
        case Key::b5:
        case Key::b6:
        case Key::b7:
        case Key::b8:
        case Key::b9:
        case Key::star:
        case Key::hash:
        case Key::comma:
        case Key::wait:
            return {QColor(246, 246, 242), QColor(30, 30, 34)};
        default:
            return {QColor(206, 209, 214), QColor(30, 30, 34)};
    }
}

// The dial-pad keys are those that add a dial character, plus the modifier key, which adds none
// itself.
bool isPadKey(Key key) {
    return dialCharacter(key, false).has_value() || key == Key::modifier;
}

// The pictures of the keys that have no caption, drawn in the key's text colour.
void drawPicture(QPainter& p, Key key, const QRectF& area, const QColor& ink) {
    const QPointF c = area.center();
    // For a 34×30 key, s is 9, so most pictures are about 18 pixels across.
    const qreal s = std::min(area.width(), area.height()) * 0.3;  // half the picture's size
    // save/restore keeps the pen, brush and font changes made here out of the painter that drawKey
    // goes on using.
    p.save();
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Filled arrowhead with its tip size ahead of `at` in the chosen direction and its base
    // 0.8·size behind it.
    auto triangle = [&](bool right, QPointF at, qreal size) {
        QPainterPath path;
        qreal dir = right ? 1 : -1;
        path.moveTo(at + QPointF(dir * size, 0));
        path.lineTo(at + QPointF(-dir * size * 0.8, -size));
        path.lineTo(at + QPointF(-dir * size * 0.8, size));
        path.closeSubpath();
        p.fillPath(path, ink);
    };
    switch (key) {
        case Key::previousPage:
        case Key::nextPage: {
            // A page with an arrow beside it.
            bool next = key == Key::nextPage;
            // The page is moved half a picture-unit away from the side the arrow is on, so the
            // page and the arrow stay centred as a pair.
            QRectF page(c.x() - s * 0.9 + (next ? -s * 0.5 : s * 0.5), c.y() - s, s * 1.3, s * 2);
            p.drawRect(page);
            triangle(next, QPointF(next ? page.right() + s * 0.7 : page.left() - s * 0.7, c.y()),
                     s * 0.55);
            break;
        }
        case Key::saveAs: {
            // A disk with its label and shutter.
            QRectF disk(c.x() - s, c.y() - s, 2 * s, 2 * s);
            p.drawRoundedRect(disk, 1.5, 1.5);
            // The filled strip at the top is the shutter, and the outlined box in the lower half
            // is the label.
            p.fillRect(QRectF(disk.left() + s * 0.45, disk.top(), s * 1.0, s * 0.7), ink);
            p.drawRect(QRectF(disk.left() + s * 0.35, c.y() + s * 0.15, s * 1.3, s * 0.85));
            break;
        }
        case Key::numbers: {
            // An open book.
            QPainterPath book;
            book.moveTo(c.x(), c.y() - s * 0.7);
            book.quadTo(c.x() - s * 0.6, c.y() - s * 1.0, c.x() - s * 1.2, c.y() - s * 0.8);
            book.lineTo(c.x() - s * 1.2, c.y() + s * 0.9);
            book.quadTo(c.x() - s * 0.6, c.y() + s * 0.7, c.x(), c.y() + s);
            book.quadTo(c.x() + s * 0.6, c.y() + s * 0.7, c.x() + s * 1.2, c.y() + s * 0.9);
            book.lineTo(c.x() + s * 1.2, c.y() - s * 0.8);
            book.quadTo(c.x() + s * 0.6, c.y() - s * 1.0, c.x(), c.y() - s * 0.7);
            book.lineTo(c.x(), c.y() + s);
            p.drawPath(book);
            break;
        }
        case Key::recordVoice:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 40, 36));
            // The record key is always a red dot, whatever ink the key's look gives.
            p.drawEllipse(c, s * 0.85, s * 0.85);
            break;
        case Key::playVoice: {
            // A loudspeaker with its sound.
            QPainterPath speaker;
            speaker.moveTo(c.x() - s * 1.1, c.y() - s * 0.35);
            speaker.lineTo(c.x() - s * 0.6, c.y() - s * 0.35);
            speaker.lineTo(c.x() - s * 0.05, c.y() - s * 0.9);
            speaker.lineTo(c.x() - s * 0.05, c.y() + s * 0.9);
            speaker.lineTo(c.x() - s * 0.6, c.y() + s * 0.35);
            speaker.lineTo(c.x() - s * 1.1, c.y() + s * 0.35);
            speaker.closeSubpath();
            p.fillPath(speaker, ink);
            for (qreal r : {s * 0.55, s * 1.0})
                p.drawArc(QRectF(c.x() + s * 0.1 - r, c.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
            break;
        }
        case Key::callerId:
        case Key::callerIdStop: {
            // The caller's number asked for ("№?") and the request stopped ("№" and a square).
            QFont f = p.font();
            // The sign is drawn at almost the whole picture's height.
            f.setPixelSize(qRound(s * 1.9));
            f.setBold(true);
            p.setFont(f);
            QRectF left(area.left(), area.top(), area.width() * 0.58, area.height());
            p.drawText(left, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("№"));
            // Only the stop variant uses this square; the request variant draws the question mark
            // instead.
            QRectF right(left.right() + 2, c.y() - s * 0.55, s * 1.1, s * 1.1);
            if (key == Key::callerId)
                p.drawText(QRectF(left.right() + 1, area.top(), area.width() * 0.4, area.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("?"));
            else
                p.fillRect(right, ink);
            break;
        }
        case Key::deliveryServerSetup: {
            // A gear wheel.
            p.setPen(QPen(ink, s * 0.45, Qt::SolidLine, Qt::FlatCap));
            for (int i = 0; i < 8; ++i) {
                qreal a = qDegreesToRadians(45.0 * i);
                p.drawLine(c + QPointF(qCos(a), qSin(a)) * s * 0.6,
                           c + QPointF(qCos(a), qSin(a)) * s * 1.1);
            }
            p.setPen(QPen(ink, 1.6));
            p.drawEllipse(c, s * 0.7, s * 0.7);
            p.drawEllipse(c, s * 0.25, s * 0.25);
            break;
        }
        case Key::back: {
            // The key that takes one character back.
            QPainterPath arrow;
            // Outline of a backspace key pointing left, with a cross drawn inside it.
            arrow.moveTo(c.x() - s * 1.6, c.y());
            arrow.lineTo(c.x() - s * 0.9, c.y() - s * 0.8);
            arrow.lineTo(c.x() + s * 1.5, c.y() - s * 0.8);
            arrow.lineTo(c.x() + s * 1.5, c.y() + s * 0.8);
            arrow.lineTo(c.x() - s * 0.9, c.y() + s * 0.8);
            arrow.closeSubpath();
            p.drawPath(arrow);
            p.drawLine(c + QPointF(-s * 0.2, -s * 0.4), c + QPointF(s * 0.6, s * 0.4));
            p.drawLine(c + QPointF(-s * 0.2, s * 0.4), c + QPointF(s * 0.6, -s * 0.4));
            break;
        }
        case Key::minimise:
            p.drawLine(c + QPointF(-s, s * 0.6), c + QPointF(s, s * 0.6));
            break;
        case Key::quit:
            p.drawLine(c + QPointF(-s * 0.7, -s * 0.7), c + QPointF(s * 0.7, s * 0.7));
            p.drawLine(c + QPointF(-s * 0.7, s * 0.7), c + QPointF(s * 0.7, -s * 0.7));
            break;
        default:
            break;
    }
    p.restore();
}

}  // namespace

QRectF captionRoom(const QRectF& keyArea) {
    // 3 pixels off each side and 2 off top and bottom, so a 64×30 key leaves 58×26 for the
    // caption.
    return keyArea.adjusted(3, 2, -3, -2);
}

QFont fittedFont(const QFont& base, const QString& caption, const QRectF& room, int maxPixels) {
    QFont font = base;
    font.setBold(true);
    // Tries every size from maxPixels down to 7 and returns the first at which the word-wrapped
    // caption fits both ways. If none fits, the 6-pixel font is returned even though the caption
    // may overflow.
    for (int pixels = maxPixels; pixels > kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        QRectF needed =
            QFontMetricsF(font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, caption);
        if (needed.width() <= room.width() && needed.height() <= room.height())
            return font;
    }
    font.setPixelSize(kSmallestPixels);
    return font;
}

void drawKey(QPainter& p, const PanelKey& key, bool pressed, const QString& caption,
             const QFont& base) {
    const KeyLook look = lookOf(key.key);
    // A half-pixel inset puts the 1-pixel outline on pixel centres, so it is drawn sharp.
    QRectF area = QRectF(key.area).adjusted(0.5, 0.5, -0.5, -0.5);
    // A key's shadow stays where it is; the key itself goes down when pressed.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    // The shadow is drawn before the pressed shift, so pressing moves the body toward its shadow.
    p.drawRoundedRect(area.translated(1.5, 1.5), 5, 5);
    if (pressed)
        area.translate(1, 1);
    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    // A pressed key is darker and flat, since lighter(100) and darker(100) leave the colour
    // unchanged. A released key shades from slightly lighter at the top to slightly darker at the
    // bottom.
    QColor face = pressed ? look.face.darker(125) : look.face;
    shade.setColorAt(0, face.lighter(pressed ? 100 : 112));
    shade.setColorAt(1, face.darker(pressed ? 100 : 108));
    p.setPen(QPen(QColor(70, 72, 78), 1));
    p.setBrush(shade);
    p.drawRoundedRect(area, 5, 5);
    if (caption.isEmpty()) {
        drawPicture(p, key.key, area, look.text);
        return;
    }
    const QRectF room = captionRoom(area);
    // Only single-character pad captions get the large size, so "MOD" and "МОД" start from the
    // caption size.
    p.setFont(fittedFont(base, caption, room,
                         isPadKey(key.key) && caption.size() == 1 ? kDigitPixels : kCaptionPixels));
    p.setPen(look.text);
    p.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, caption);
}

}  // namespace pelmar::console
