#pragma once

class QPoint;
class QRect;
class QSize;
class QWidget;

namespace vb {

// Makes a window an owned window of another: a dialog window that the
// window manager keeps with its owner (transient for the owner's window:
// above it, raised with it, no task-bar entry of its own). The window stays
// a top-level widget without a parent widget, so that disabling the owner,
// as the record classes do while a sheet is open, leaves it enabled. Call it
// before the window is first shown; a null owner only makes it a dialog
// window.
void setOwner(QWidget *window, QWidget *owner);

// The window a window is transient for (the top-level window of its parent
// widget, or the owner setOwner gave); nullptr when none.
QWidget *ownerOf(const QWidget *window);

// The window at the root of a window's owners: the main window for every
// window the program opens; the window itself when it has no owner.
QWidget *topOwner(QWidget *window);

// Where a window of the given outer size stands centred on another, kept
// inside the screen area (its top left corner first) so that its title bar
// can be reached.
QPoint centredOn(const QRect &over, const QSize &size, const QRect &area);

} // namespace vb
