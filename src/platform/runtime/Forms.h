#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace vb {

// Why a form is being unloaded, as its query-unload handler is told.
enum QueryUnloadMode : int {
    vbFormControlMenu = 0, // the user closed the window (close box, window menu)
    vbFormCode = 1,        // the program unloaded it
    vbAppWindows = 2,      // the desktop session is ending
    vbAppTaskManager = 3,  // another program asked it to close
};

// Handlers a form may implement (inherit next to its QWidget base). Setting
// cancel keeps the form loaded.
class FormHooks {
public:
    virtual ~FormHooks() = default;
    virtual void Form_QueryUnload(bool &cancel, int unloadMode) {}
    virtual void Form_Unload(bool &cancel) {}
};

// The program's loaded forms, in load order. A form is a top-level QWidget
// known by its objectName.
//
// Unloading runs the query-unload then the unload handler; when neither
// cancels, the form leaves the registry at once, is hidden, and is destroyed
// later from the event loop, so a handler that unloads its own form may go
// on using it until it returns. A user's close of the window goes through
// the same unload. When the last form has gone and control is back in the
// event loop with still no form loaded, the quit hook runs (by default
// QCoreApplication::quit()); a form loaded again meanwhile (a restart) keeps
// the program running.
class Forms {
public:
    // Registers a form (once; later calls do nothing). Returns the form.
    static QWidget *Load(QWidget *form);
    // Unloads a form: false when a handler cancelled or the form was not
    // loaded. An unload already under way for the form counts as done.
    static bool Unload(QWidget *form, int unloadMode = vbFormCode);
    // Unloads a form once the program is back at rest (vb::AtRest): for a
    // close that must wait until the command under way has returned. The
    // form's handlers run then and may put the unload off again. A second
    // request for a form already waiting changes nothing.
    static void unloadAtRest(QWidget *form, int unloadMode);

    static int Count();
    // The form at a position in load order; nullptr outside the range.
    static QWidget *Item(int index);
    // The first loaded form with that objectName; nullptr when none.
    static QWidget *byName(const QString &name);
    static bool isLoaded(const QWidget *form);
    static QList<QWidget *> all();

    // What happens when the last form is gone. nullptr restores the default.
    static void setQuitHook(std::function<void()> hook);
};

} // namespace vb
