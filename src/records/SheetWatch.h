#pragma once

#include <QPointer>
#include <QString>

class PropertySheet;
class QWidget;

// What the record classes share of their sheet loops.
namespace records::detail {

// The loaded window of that name, nullptr when none is.
QWidget *loadedSheet(const QString &formName);
// The text of a sheet's hidden key box.
QString keyTextOf(QWidget *sheet, const QString &keyBoxName);
// New records the sheet has stored so far (0 for a window that is not a
// property sheet).
int recordsAddedBy(QWidget *sheet);

// Lets the pending window events run and waits for the next one that may
// matter to the loop: the sheet's key box, a save, its showing or hiding or
// its end. A short limit keeps the loop looking even when nothing signals.
void waitOnSheet(QWidget *sheet);

// Disables the owner window while a sheet is open and gives it back (enabled,
// with the focus) when it goes, however the record class's method ends.
class OwnerLock {
public:
    explicit OwnerLock(QWidget *owner);
    ~OwnerLock();
    void lock();
    void release();
    OwnerLock(const OwnerLock &) = delete;
    OwnerLock &operator=(const OwnerLock &) = delete;

private:
    QPointer<QWidget> m_owner;
    bool m_locked = false;
};

// The end of a sheet loop: a sheet still loaded (the loop was left after an
// error) or left hidden (its load ended early) is unloaded, so that the next
// call opens a fresh one.
void closeLeftoverSheet(const QString &formName);

} // namespace records::detail
