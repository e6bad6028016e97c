/*
 * Paints the two woven rings, alone as an icon or beside the product's name as a logo. Both pixmap
 * makers start from a transparent pixmap made by blank and call paintRings, which leaves the
 * painter's state as it found it so that the logo can go on drawing. Measures are mostly fractions
 * of the size, so the picture scales as a whole.
 */
#include "mainwindow/ProductArt.h"

#include "mainwindow/Presentation.h"
#include "platform/runtime/App.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace art {

namespace {
const QColor kBlue(0x20, 0x5c, 0xa8);
const QColor kGreen(0x3c, 0x9a, 0x3c);
// Computed during static initialisation, which works because vbColor uses nothing but its
// argument.
const QColor kInk = presentation::vbColor(0x00400000);

QPixmap blank(QSize size, qreal dpr)
{
    // Rounding up keeps a fractional ratio from cutting the last pixel: 33 at 1.25 is 41.25 and
    // becomes 42.
    QPixmap pm(QSize(qCeil(size.width() * dpr), qCeil(size.height() * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    return pm;
}

void ring(QPainter &p, QPointF centre, qreal radius, qreal width, const QColor &colour)
{
    // A light edge keeps the crossing readable where one ring passes over
    // the other.
    p.setBrush(Qt::NoBrush);
    // At 1.6 times the width, the white shows as a rim of 0.3 widths on either side of the colour.
    p.setPen(QPen(Qt::white, width * 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, radius, radius);
}
} // namespace

void paintRings(QPainter &p, const QRectF &square)
{
    // In an oblong rectangle the shorter side counts and the mark is centred.
    const qreal s = std::min(square.width(), square.height());
    const QPointF origin = square.center() - QPointF(s / 2, s / 2);
    const qreal radius = 0.28 * s, width = 0.1 * s, offset = 0.13 * s;
    const QPointF a = origin + QPointF(0.5 * s - offset, 0.5 * s);
    const QPointF b = origin + QPointF(0.5 * s + offset, 0.5 * s);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Green first, so blue covers it at both crossings until the lower one is redone.
    ring(p, b, radius, width, kGreen);
    ring(p, a, radius, width, kBlue);
    // Woven: the green ring comes back over the blue one at the lower crossing.
    const qreal cy = std::sqrt(radius * radius - offset * offset);
    const QPointF lower = origin + QPointF(0.5 * s, 0.5 * s + cy);
    // The clip limits the second green ring to the lower crossing. With s 100 the centres are at x
    // 37 and 63, the crossings at y 25.2 and 74.8, and the clip reaches 14 each way, so the upper
    // one stays blue.
    p.setClipRect(QRectF(lower - QPointF(width * 1.4, width * 1.4), QSizeF(width * 2.8, width * 2.8)));
    ring(p, b, radius, width, kGreen);
    p.restore();
}

QPixmap programIcon(int size, qreal dpr)
{
    QPixmap pm = blank(QSize(size, size), dpr);
    QPainter p(&pm);
    paintRings(p, QRectF(0, 0, size, size));
    return pm;
}

QPixmap productLogo(QSize size, qreal dpr)
{
    QPixmap pm = blank(size, dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal h = size.height();
    paintRings(p, QRectF(0, 0, h, h));

    // The name fills the room beside the rings, never wider than it.
    const QString name = vb::App::ProductName();
    const QRectF room(h * 1.08, 0, size.width() - h * 1.12, h);
    QFont f = presentation::designFont(QStringLiteral("Arial"), 10, true);
    // A pixel size replaces the 10 points passed above and ties the text to the logo's height: 60
    // starts at 30. The loop below stops at 8 whatever the name's length.
    f.setPixelSize(qMax(8, int(h * 0.5)));
    while (f.pixelSize() > 8 && QFontMetricsF(f).horizontalAdvance(name) > room.width())
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(kInk);
    const QFontMetricsF fm(f);
    // Centres the capitals rather than the whole line: h 60 with capitals 22 high puts the
    // baseline at 41, so they span 19 to 41.
    const qreal baseline = room.top() + (h + fm.capHeight()) / 2;
    p.drawText(QPointF(room.left(), baseline), name);
    // A rule under the name in the rings' colours.
    const qreal y = baseline + fm.descent() + h * 0.06;
    const qreal w = fm.horizontalAdvance(name);
    p.setPen(QPen(kBlue, qMax(1.0, h * 0.04), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(room.left(), y), QPointF(room.left() + w * 0.6, y));
    p.setPen(QPen(kGreen, qMax(1.0, h * 0.04), Qt::SolidLine, Qt::RoundCap));
    // The start is moved on by 0.05 h because the round caps reach past the line ends and would
    // otherwise overlap.
    p.drawLine(QPointF(room.left() + w * 0.6 + h * 0.05, y), QPointF(room.left() + w, y));
    return pm;
}

} // namespace art
