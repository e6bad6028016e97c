#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;

// What the small presentation windows (splash, About box) share: the
// version texts, the placing arithmetic in twips, the design fonts and
// colours, and where the product can be reached.
namespace presentation {

// "major.minor": 2 and 10 give "2.10".
QString versionText(int major, int minor);
// The revision with at least three digits: 5 gives "005", 1234 "1234".
QString buildText(int revision);

// Top-left (twips) of a window of outer size box centred over owner's
// outer rectangle (twips); a box larger than its owner sticks out evenly.
QPoint centredOver(const QRect &owner, QSize box);

// Controls laid out along one direction at their designed starts, each
// with the room the design gives it up to the next one. A control that
// needs more room than that pushes everything after it along by the
// difference, so text is never cut and never overlaps.
struct Slot {
    int start = 0;
    int room = 0;
};
struct Flow {
    QList<int> starts; // placed starts, in the order given
    int growth = 0;    // how far the last control was pushed
};
Flow flow(const QList<Slot> &places, const QList<int> &needed);

// Places labels side by side on one line at designed lefts (twips), each
// as wide as the design allows or its text needs.
void placeRow(const QList<QLabel *> &row, const QList<int> &lefts, int top);

// The client size (twips) of a window drawn at outer size: the window
// system's decoration is taken off, then the client grows to hold the
// content's right and bottom edges plus a margin.
QSize clientSize(QSize outer, QSize decoration, QPoint contentEnd, int margin);

// A colour written the runtime's way, &H00BBGGRR.
QColor vbColor(quint32 bgr);

// The fonts the windows were drawn with, on this platform: "Arial" is
// Liberation Sans, "Courier New" Liberation Mono, "MS Sans Serif" the
// system's sans.
QFont designFont(const QString &family, double points, bool bold = false, bool underline = false);
// A label named as its control, read out by its text, in a design font.
QLabel *captionLabel(QWidget *parent, const char *name, const QString &text, const QFont &font);

// Twips and pixels of the screen, through the runtime's conversion.
int pxX(int twips);
int pxY(int twips);
QRect pxRect(int left, int top, int width, int height);
int twX(int pixels);
int twY(int pixels);

// Where the product can be reached, shown in the About box.
QString homePageAddress();
QString supportMailbox();

} // namespace presentation
