#pragma once

// Small builders the record sheets share: labelled boxes whose accessible
// name is their label's text, picture buttons, and placing a window.

#include "platform/runtime/TextBox.h"
#include "platform/runtime/Screen.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace sheetwidgets {

inline QString plainText(QString caption)
{
    caption.remove(QLatin1Char('&'));
    return caption;
}

inline QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

template <class Box>
Box *box(QWidget *parent, const QString &name, int maxLength, QLabel *caption)
{
    auto *b = new Box(parent);
    b->setObjectName(name);
    b->setMaxLength(maxLength);
    if (caption) {
        caption->setBuddy(b);
        b->setAccessibleName(plainText(caption->text()).remove(QLatin1Char(':')));
    }
    return b;
}

// A multi-line box with a vertical scroll bar, a few lines high.
inline vb::TextBox *memo(QWidget *parent, const QString &name, int maxLength, QLabel *caption, int lines = 3)
{
    auto *b = box<vb::TextBox>(parent, name, maxLength, caption);
    b->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    b->setTabChangesFocus(true);
    const int h = b->fontMetrics().lineSpacing() * lines + 2 * b->frameWidth() + 8;
    b->setMinimumHeight(h);
    b->setMaximumHeight(h + b->fontMetrics().lineSpacing());
    return b;
}

// Centres a window on the primary screen.
inline void centreOnScreen(QWidget *w)
{
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    }
}

// The designed outer size in twips, grown where this platform's fonts need
// more room than the design gave.
inline void sizeToDesign(QWidget *w, int widthTwips, int heightTwips)
{
    const QSize designed = vb::twipsToPixels(QSize(widthTwips, heightTwips), vb::Screen::logicalDpiX());
    w->resize(designed.expandedTo(w->minimumSizeHint()));
}

} // namespace sheetwidgets
