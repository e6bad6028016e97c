/*
 * Holds the building blocks of the record classes' sheet loops. A loop disables its owner window
 * through OwnerLock, finds the sheet by form name on each pass, reads its key text and added
 * count, and then waits for its next signal. Looking the sheet up again by name matters because
 * the sheet can be gone after a wait.
 */
#include "records/SheetWatch.h"

#include "core/Trap.h"
#include "platform/runtime/Forms.h"
#include "records/PropertySheet.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace records::detail {

namespace {
// Upper bound of one wait; signals from the sheet normally end it sooner.
constexpr int kWatchLimitMs = 100;
} // namespace

QWidget *loadedSheet(const QString &formName) { return vb::Forms::byName(formName); }

QString keyTextOf(QWidget *sheet, const QString &keyBoxName)
{
    if (auto *ps = qobject_cast<PropertySheet *>(sheet))
        return ps->keyText();
    auto *box = sheet ? sheet->findChild<QLineEdit *>(keyBoxName) : nullptr;
    return box ? box->text() : QString();
}

int recordsAddedBy(QWidget *sheet)
{
    auto *ps = qobject_cast<PropertySheet *>(sheet);
    return ps ? ps->recordsAdded() : 0;
}

void waitOnSheet(QWidget *sheet)
{
    QEventLoop loop;
    if (auto *ps = qobject_cast<PropertySheet *>(sheet))
        QObject::connect(ps, &PropertySheet::sheetStateChanged, &loop, &QEventLoop::quit);
    if (sheet)
        QObject::connect(sheet, &QObject::destroyed, &loop, &QEventLoop::quit);
    // With no sheet this timer is what ends the wait. The loop is its context object, so a timer
    // still pending when the loop object dies does not fire.
    QTimer::singleShot(kWatchLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

OwnerLock::OwnerLock(QWidget *owner) : m_owner(owner) {}

OwnerLock::~OwnerLock() { release(); }

void OwnerLock::lock()
{
    if (m_owner)
        m_owner->setEnabled(false);
    m_locked = true;
}

void OwnerLock::release()
{
    if (!m_locked)
        return;
    // Cleared before the window is touched, so the destructor's call after an explicit release
    // returns early and does not take the focus a second time.
    m_locked = false;
    if (!m_owner)
        return;
    m_owner->setEnabled(true);
    m_owner->activateWindow();
    m_owner->setFocus();
}

void closeLeftoverSheet(const QString &formName)
{
    core::ignoreErrors([&] {
        if (QWidget *w = loadedSheet(formName))
            vb::Forms::Unload(w, vb::vbFormCode);
    });
}

} // namespace records::detail
