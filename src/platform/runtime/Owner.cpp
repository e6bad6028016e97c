#include "platform/runtime/Owner.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace vb {

void setOwner(QWidget *window, QWidget *owner)
{
    if (!window)
        return;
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

} // namespace vb
