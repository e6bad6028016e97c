/*
 * Switches the main window's controls into the busy state and back, remembering each control's own
 * enabled state in between. Constructing a Run calls enter, which saves and disables; its
 * destructor calls leave, which restores from the saved lists. The commands a run refuses are
 * handled in every run, the remaining effects only in a visible one. Leaving undoes the steps
 * roughly in reverse, so the refused commands come back last.
 */
#include "mainwindow/BusyState.h"

#include "core/Trap.h"
#include "platform/runtime/Screen.h"

#include <QAction>
#include <QWidget>

namespace {
// A widget's own enabled state: a button inside a disabled pane, or in a
// window disabled under a sheet, is enabled in its own right all the same.
bool ownEnabled(const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
} // namespace

// A Run made while another is active does not enter, and its destructor then does nothing. The
// outer Run alone decides the visibility and when the state ends, so the saved lists are not
// overwritten with already disabled states.
BusyState::Run::Run(BusyState &state, bool visible) : m_state(state)
{
    if (m_state.running())
        return;
    m_entered = true;
    m_state.enter(visible);
}

BusyState::Run::~Run()
{
    if (m_entered)
        m_state.leave();
}

void BusyState::disableRefused()
{
    m_savedActions.clear();
    for (QAction *a : m_c.refusedActions) {
        // The state must be read before disabling. An action listed twice would be saved as true,
        // then false, and end up disabled after the restore.
        m_savedActions.append({a, a->isEnabled()});
        a->setEnabled(false);
    }
    m_savedRefusedWidgets.clear();
    for (QWidget *w : m_c.refusedWidgets) {
        m_savedRefusedWidgets.append({w, ownEnabled(w)});
        w->setEnabled(false);
    }
}

void BusyState::restoreRefused()
{
    // The saved pointers are QPointers, which turn null when their object is destroyed during the
    // run; those entries are skipped.
    for (const auto &[a, enabled] : m_savedActions)
        if (a)
            a->setEnabled(enabled);
    m_savedActions.clear();
    for (const auto &[w, enabled] : m_savedRefusedWidgets)
        if (w)
            w->setEnabled(enabled);
    m_savedRefusedWidgets.clear();
}

void BusyState::enter(bool visible)
{
    ++m_depth;
    m_visible = visible;
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [this, visible] {
        if (visible && m_c.stop)
            m_c.stop->setEnabled(true);
        disableRefused();
    });
    if (!visible)
        return;
    quiet(2, [] { vb::Screen::setMousePointer(vb::vbArrowHourglass); });
    quiet(3, [this] {
        m_savedWidgets.clear();
        for (QWidget *w : m_c.widgets) {
            m_savedWidgets.append({w, ownEnabled(w)});
            w->setEnabled(false);
        }
    });
    quiet(4, [this] {
        if (m_c.singleRowSelection)
            m_c.singleRowSelection(true);
    });
    quiet(5, [this] {
        if (m_c.startLogo)
            m_c.startLogo();
    });
}

void BusyState::leave()
{
    // Copied before the reset, since the steps below depend on it. The callbacks called from here
    // already see running() as false.
    const bool wasVisible = m_visible;
    m_depth = 0;
    m_visible = false;
    core::Trap quiet = core::Trap::quiet();
    if (wasVisible) {
        quiet(1, [this] {
            if (m_c.stopLogo)
                m_c.stopLogo();
        });
        quiet(2, [this] {
            if (m_c.singleRowSelection)
                m_c.singleRowSelection(false);
        });
        quiet(3, [this] {
            if (m_c.afterRun)
                m_c.afterRun();
        });
        quiet(4, [this] {
            for (const auto &[w, enabled] : m_savedWidgets)
                if (w)
                    w->setEnabled(enabled);
            m_savedWidgets.clear();
        });
        quiet(5, [] { vb::Screen::setMousePointer(vb::vbDefault); });
    }
    quiet(6, [this, wasVisible] {
        if (wasVisible && m_c.stop)
            m_c.stop->setEnabled(false);
        // Must follow the restore of m_savedWidgets. A widget in both lists was saved there as
        // disabled, because disableRefused had run first; its true state is in the refused list
        // and has to be applied last.
        restoreRefused();
    });
}
