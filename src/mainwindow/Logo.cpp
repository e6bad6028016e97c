#include "mainwindow/Logo.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace logo {

QPixmap frame(int frame, int pixels)
{
    if (frame < 1 || frame > 16)
        frame = 1;
    const qreal dpr = 2.0; // crisp on high-resolution screens too
    QPixmap pm(QSize(pixels, pixels) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);

    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = pixels;
    const qreal pen = qMax<qreal>(1.5, s / 11.0);

    // Two rings side by side, overlapping in the middle: one link traded
    // for another.
    const QRectF left(s * 0.08, s * 0.25, s * 0.52, s * 0.52);
    const QRectF right(s * 0.40, s * 0.25, s * 0.52, s * 0.52);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x20, 0x4a, 0x87), pen));
    p.drawEllipse(left);
    p.setPen(QPen(QColor(0x4e, 0x9a, 0x06), pen));
    p.drawEllipse(right);
    // The left ring passes over the right one at the top, under it at the
    // bottom, so the two read as linked.
    p.setPen(QPen(QColor(0x20, 0x4a, 0x87), pen));
    p.drawArc(left, 0 * 16, 60 * 16);

    // The moving highlight: a short bright arc that travels around both
    // rings as the frames advance.
    const int step = (frame - 1) * (360 / 16);
    p.setPen(QPen(QColor(0xfc, 0xe9, 0x4f), pen * 0.7, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(left, (90 - step) * 16, 50 * 16);
    p.drawArc(right, (270 - step) * 16, 50 * 16);
    return pm;
}

QIcon windowIcon()
{
    QIcon icon;
    for (int px : {16, 24, 32, 48, 64})
        icon.addPixmap(frame(1, px));
    return icon;
}

} // namespace logo
