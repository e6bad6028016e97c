#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace vb {

// Mouse pointer values of the runtime.
enum MousePointer : int {
    vbDefault = 0,
    vbArrow = 1,
    vbHourglass = 11,       // Qt::WaitCursor
    vbArrowHourglass = 13,  // Qt::BusyCursor
};

constexpr int TwipsPerInch = 1440;

// Twips and pixels at a given resolution in dots per inch; on screen at
// 96 dpi one pixel is 15 twips. Rounded to the nearest whole value.
int twipsToPixels(int twips, double dpi);
int pixelsToTwips(int pixels, double dpi);
double twipsPerPixel(double dpi);
QSize twipsToPixels(QSize twips, double dpi);
QRect twipsToPixels(const QRect &twips, double dpi);
// The client size in pixels of a window whose outer size is designed in
// twips: the frame the window system draws is taken off, or a usual title
// bar and border while it has not drawn one.
QSize clientSizeForOuter(const QWidget &window, QSize outerTwips);

// The screen as the runtime shows it: the program-wide mouse pointer and
// the size in twips of the primary screen.
namespace Screen {

// Sets the one pointer the program shows over all its windows. Setting it
// again replaces it; vbDefault gives every widget its own cursor back.
void setMousePointer(int pointer);
int mousePointer();

// The primary screen's logical resolution (96 when there is no screen).
double logicalDpiX();
double logicalDpiY();
double TwipsPerPixelX();
double TwipsPerPixelY();
// The primary screen's available area in twips.
int Width();
int Height();

} // namespace Screen
} // namespace vb
