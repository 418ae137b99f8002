// Drawing the panel's keys: the key body in its released or pressed state, its caption fitted
// inside it (never clipped, in either language), or the picture of a key that has no caption.
#pragma once

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

#include "panel_keys.h"

namespace pelmar::console {

// The largest font (up to `maxPixels`, at least 6 pixels) at which the caption, broken at its
// blanks, fits inside `room`.
QFont fittedFont(const QFont& base, const QString& caption, const QRectF& room, int maxPixels);
// The room a caption has inside a key.
QRectF captionRoom(const QRectF& keyArea);

// A key of the panel as it is shown; `caption` empty draws the key's picture.
void drawKey(QPainter& painter, const PanelKey& key, bool pressed, const QString& caption,
             const QFont& base);

}  // namespace pelmar::console
