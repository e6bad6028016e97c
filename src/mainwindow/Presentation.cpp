/*
 * Gives small windows their texts, fonts, colours and twip arithmetic without keeping state of its
 * own. The parts meet in placeRow, which measures labels in pixels, turns the widths into twips,
 * lets flow push the starts along and converts the result back to pixels. The conversions ask the
 * screen for its dpi on each call, separately for the two directions.
 */
#include "mainwindow/Presentation.h"

#include "core/modPairweave.h"

#include "platform/runtime/Screen.h"

#include <QFontDatabase>
#include <QLabel>

#include <cmath>

namespace presentation {

QString versionText(int major, int minor) { return QString::number(major) + u'.' + QString::number(minor); }

QString buildText(int revision) { return QStringLiteral("%1").arg(revision, 3, 10, QLatin1Char('0')); }

QPoint centredOver(const QRect &owner, QSize box)
{
    // Halves are rounded away from zero, as the runtime rounds a position.
    const auto half = [](int space) { return int(std::lround(space / 2.0)); };
    // A box larger than its owner makes the space negative, and the rounding stays symmetric: 5
    // gives 3 and -5 gives -3.
    return {owner.left() + half(owner.width() - box.width()), owner.top() + half(owner.height() - box.height())};
}

Flow flow(const QList<Slot> &places, const QList<int> &needed)
{
    Flow f;
    for (qsizetype i = 0; i < places.size(); ++i) {
        // The start is taken before this control's own excess is added, so the excess moves only
        // later ones. Starts 0, 1000, 2000 with room 1000 and needs 1200, 900, 1500 give 0, 1200,
        // 2200; the spare 100 of the second is not won back, and growth ends at 700, the last
        // excess included.
        f.starts.append(places.at(i).start + f.growth);
        // A control without an entry in needed counts as fitting.
        const int need = i < needed.size() ? needed.at(i) : 0;
        f.growth += std::max(0, need - places.at(i).room);
    }
    return f;
}

QSize clientSize(QSize outer, QSize decoration, QPoint contentEnd, int margin)
{
    // Each direction is decided alone: outer width 5000 less 100 is 4900, but content ending at
    // 4950 with margin 100 makes it 5050.
    return {std::max(outer.width() - decoration.width(), contentEnd.x() + margin),
            std::max(outer.height() - decoration.height(), contentEnd.y() + margin)};
}

// Red is the lowest byte, so 0x00400000 is a dark blue of 64; the top byte is ignored.
QColor vbColor(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

QFont designFont(const QString &family, double points, bool bold, bool underline)
{
    QFont f;
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        f.setFamily(QStringLiteral("Liberation Sans"));
    else if (family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        f.setFamily(QStringLiteral("Liberation Mono"));
    else if (family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    else
        f.setFamily(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

int pxX(int twips) { return vb::twipsToPixels(twips, vb::Screen::logicalDpiX()); }
int pxY(int twips) { return vb::twipsToPixels(twips, vb::Screen::logicalDpiY()); }
QRect pxRect(int left, int top, int width, int height) { return {pxX(left), pxY(top), pxX(width), pxY(height)}; }
int twX(int pixels) { return vb::pixelsToTwips(pixels, vb::Screen::logicalDpiX()); }
int twY(int pixels) { return vb::pixelsToTwips(pixels, vb::Screen::logicalDpiY()); }

void placeRow(const QList<QLabel *> &row, const QList<int> &lefts, int top)
{
    // Each label starts where it was drawn unless the one before it needs
    // more room; a small gap keeps a right-aligned caption off its value.
    const int gap = 60;
    QList<Slot> places;
    QList<int> needed;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // The hint depends on the label's font and text, so both must be set before this call.
        const int natural = twX(row.at(i)->sizeHint().width());
        // The last label has no neighbour to bound it and gets just what it needs. lefts must hold
        // an entry for every label in row.
        const int room = i + 1 < lefts.size() ? lefts.at(i + 1) - lefts.at(i) : natural + gap;
        places.append({lefts.at(i), room});
        needed.append(natural + gap);
    }
    const Flow f = flow(places, needed);
    for (qsizetype i = 0; i < row.size(); ++i) {
        // The gap is kept out of the label itself: lefts 0 and 1000 with a first text of 1100 put
        // the second label at 1160 and leave the first 1100 wide.
        const int width = std::max(places.at(i).room, needed.at(i)) - gap;
        row.at(i)->setGeometry(pxX(f.starts.at(i)), pxY(top), pxX(width), row.at(i)->sizeHint().height());
    }
}

// Kept here and nowhere else; the program has no setting for them.
QLabel *captionLabel(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAccessibleName(text);
    l->setFont(font);
    return l;
}

QString homePageAddress()
{
    // The maker's web site is a setting; its home page is the site itself.
    QString site = gSettings.WebSite.isEmpty() ? QStringLiteral("http://www.pairweave.example/") : gSettings.WebSite;
    // The setting may be written with or without the closing slash; both give the same address.
    if (!site.endsWith(u'/'))
        site += u'/';
    return site;
}
QString supportMailbox() { return QStringLiteral("support@pairweave.example"); }

} // namespace presentation
