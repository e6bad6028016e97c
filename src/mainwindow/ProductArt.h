#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;

// The product's own pictures, drawn rather than shipped: two rings woven
// through each other (a pair of sites linked both ways), alone as the
// program icon and beside the name as the logo.
namespace art {

// The two woven rings filling a square.
void paintRings(QPainter &p, const QRectF &square);
// The program icon, size × size logical pixels at a device pixel ratio.
QPixmap programIcon(int size, qreal dpr = 1.0);
// The logo: rings, the product name and a rule, on a transparent ground.
QPixmap productLogo(QSize size, qreal dpr = 1.0);

} // namespace art
