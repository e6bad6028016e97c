/*
 * Ownership is kept solely as the transient parent of native window handles. setOwner writes that
 * link, ownerOf reads it and searches the top-level widgets for the handle's widget, and topOwner
 * repeats ownerOf. centredOn stands apart and is plain rectangle arithmetic.
 */
#include "platform/runtime/Owner.h"

#include <QApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QWindow>

namespace vb {

void setOwner(QWidget *window, QWidget *owner)
{
    if (!window)
        return;
    // Changing the flags hides a widget that is already showing, so a window that is a dialog
    // already is left alone.
    if (window->windowType() != Qt::Dialog)
        window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    QWidget *top = owner ? owner->window() : nullptr;
    if (!top || top == window)
        return;
    // The hint lives on the native windows, which are made here if they do
    // not exist yet.
    window->winId();
    top->winId();
    if (QWindow *w = window->windowHandle())
        w->setTransientParent(top->windowHandle());
}

QWidget *ownerOf(const QWidget *window)
{
    const QWindow *w = window ? window->windowHandle() : nullptr;
    const QWindow *parent = w ? w->transientParent() : nullptr;
    if (!parent)
        return nullptr;
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (candidate->windowHandle() == parent)
            return candidate;
    return nullptr;
}

QWidget *topOwner(QWidget *window)
{
    // Bounded, so that an ownership cycle cannot hang the caller.
    for (int depth = 0; window && depth < 32; ++depth) {
        QWidget *owner = ownerOf(window);
        if (!owner)
            break;
        window = owner;
    }
    return window;
}

QPoint centredOn(const QRect &over, const QSize &size, const QRect &area)
{
    int x = over.left() + (over.width() - size.width()) / 2;
    int y = over.top() + (over.height() - size.height()) / 2;
    // With an area 1920 wide from 0 and a window 400 wide, x = 1700 becomes 1520. The outer qMax
    // wins when the window is wider than the area.
    x = qMax(area.left(), qMin(x, area.right() + 1 - size.width()));
    y = qMax(area.top(), qMin(y, area.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace vb
