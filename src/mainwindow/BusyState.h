#pragma once

#include <QList>
#include <QPointer>
#include <functional>

class QAction;
class QWidget;

// The state the main window is in while a run is under way. A run enters
// it through a Run object, so that the window comes back exactly as it was
// however the run ends (normally, stopped, or by an error thrown through
// it).
//
// Every run (a preview and the harvest too) disables the items and buttons
// of the commands a run refuses. A visible one (a link test, a send run)
// also enables Stop, disables the link pane, shows the arrow with
// hourglass, makes the grid single-row and starts the logo.
class BusyState {
public:
    struct Controls {
        QAction *stop = nullptr;
        // The commands a run refuses: disabled in every run, each given
        // back its own state afterwards.
        QList<QAction *> refusedActions;
        QList<QWidget *> refusedWidgets;
        // Disabled only while a visible run is under way.
        QList<QWidget *> widgets;
        // The grid's row selection: single row while busy.
        std::function<void(bool single)> singleRowSelection;
        std::function<void()> startLogo;
        std::function<void()> stopLogo;
        // After the run, before the commands come back: the grid shows the
        // link view as the run left it.
        std::function<void()> afterRun;
    };

    explicit BusyState(Controls controls) : m_c(std::move(controls)) {}

    bool running() const { return m_depth > 0; }
    bool visible() const { return m_visible; }

    class Run {
    public:
        Run(BusyState &state, bool visible);
        ~Run();
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;

    private:
        BusyState &m_state;
        bool m_entered = false;
    };

private:
    void enter(bool visible);
    void leave();

    Controls m_c;
    int m_depth = 0;
    bool m_visible = false;
    void disableRefused();
    void restoreRefused();

    QList<QPair<QPointer<QAction>, bool>> m_savedActions;
    QList<QPair<QPointer<QWidget>, bool>> m_savedRefusedWidgets;
    QList<QPair<QPointer<QWidget>, bool>> m_savedWidgets;
};
