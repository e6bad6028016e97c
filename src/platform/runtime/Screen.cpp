/*
 * Converts between twips and pixels, and keeps the program-wide mouse pointer and the primary
 * screen's measures. The pointer is remembered in a file-level variable and shown through a single
 * entry on Qt's override cursor stack. Screen measures go through primary() and fall back to 96
 * dpi and a size of 0 when it finds no screen.
 */
#include "platform/runtime/Screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace vb {

int twipsToPixels(int twips, double dpi)
{
    // At 96 dpi 100 twips are 6.67 pixels and give 7, which convert back to 105 twips, so a round
    // trip need not return the starting value.
    return int(std::lround(double(twips) * dpi / TwipsPerInch));
}

int pixelsToTwips(int pixels, double dpi)
{
    return int(std::lround(double(pixels) * TwipsPerInch / dpi));
}

double twipsPerPixel(double dpi) { return TwipsPerInch / dpi; }

QSize twipsToPixels(QSize twips, double dpi)
{
    return {twipsToPixels(twips.width(), dpi), twipsToPixels(twips.height(), dpi)};
}

QSize clientSizeForOuter(const QWidget &window, QSize outerTwips)
{
    QSize frame = window.frameGeometry().size() - window.geometry().size();
    // A hidden or frameless window has no frame to measure, so the style's figures stand in: a
    // border of 2 and a title bar of 24 take off 4 by 28 pixels.
    if (!window.isVisible() || frame.height() <= 0) {
        const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QSize(2 * border, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border);
    }
    return twipsToPixels(outerTwips, window.logicalDpiX()) - frame;
}

QRect twipsToPixels(const QRect &twips, double dpi)
{
    // Width and height are rounded by themselves, not derived from the edges, so equal sizes stay
    // equal wherever the rectangles lie.
    return {twipsToPixels(twips.x(), dpi), twipsToPixels(twips.y(), dpi), twipsToPixels(twips.width(), dpi),
            twipsToPixels(twips.height(), dpi)};
}

namespace Screen {

namespace {
int g_pointer = vbDefault;
// Whether one override cursor of ours is on Qt's stack.
bool g_overridden = false;

Qt::CursorShape shapeOf(int pointer)
{
    switch (pointer) {
    case vbHourglass: return Qt::WaitCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}

QScreen *primary()
{
    // The cast also fails for a console-only application object, which has no screens to ask.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}
} // namespace

void setMousePointer(int pointer)
{
    g_pointer = pointer;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (pointer == vbDefault) {
        // Restoring without an entry of our own would pop a cursor that other code had set.
        if (g_overridden)
            QGuiApplication::restoreOverrideCursor();
        g_overridden = false;
        return;
    }
    // Replacing the entry instead of pushing another means that one restore is enough, however
    // often the pointer changed.
    if (g_overridden) {
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(pointer)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(pointer)));
        g_overridden = true;
    }
}

int mousePointer() { return g_pointer; }

double logicalDpiX()
{
    QScreen *s = primary();
    return s ? s->logicalDotsPerInchX() : 96.0;
}

double logicalDpiY()
{
    QScreen *s = primary();
    return s ? s->logicalDotsPerInchY() : 96.0;
}

double TwipsPerPixelX() { return twipsPerPixel(logicalDpiX()); }
double TwipsPerPixelY() { return twipsPerPixel(logicalDpiY()); }

int Width()
{
    QScreen *s = primary();
    return s ? pixelsToTwips(s->availableGeometry().width(), logicalDpiX()) : 0;
}

int Height()
{
    QScreen *s = primary();
    return s ? pixelsToTwips(s->availableGeometry().height(), logicalDpiY()) : 0;
}

} // namespace Screen
} // namespace vb
