#include "platform/runtime/Forms.h"

#include "platform/runtime/Events.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace vb {

namespace {

// Off unless asked for (QT_LOGGING_RULES="pairweave.forms.debug=true"): tells
// when an unload was put off, which a driver of the built program waits on.
Q_LOGGING_CATEGORY(lcForms, "pairweave.forms", QtWarningMsg)

// Catches the user's close of a form's window and turns it into an unload.
class CloseFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

struct Registry {
    QList<QPointer<QWidget>> forms;
    QSet<const QWidget *> unloading;
    std::function<void()> quitHook;
    bool quitCheckPending = false;
    // Unloads waiting for the program to come back to rest, with their modes.
    QList<QPair<QPointer<QWidget>, int>> atRest;
    bool atRestCheckPending = false;
    CloseFilter filter;

    void prune()
    {
        forms.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
    }
};

Registry &reg()
{
    static Registry r;
    return r;
}

void runQuitHook()
{
    if (reg().quitHook)
        reg().quitHook();
    else
        QCoreApplication::quit();
}

void scheduleQuitCheck();

void quitCheck()
{
    Registry &r = reg();
    r.quitCheckPending = false;
    r.prune();
    if (!r.forms.isEmpty())
        return;
    // A handler waiting in DoEvents has not returned yet; look again once
    // it has.
    if (eventsDepth() > 0) {
        // Still marked as pending, so that a schedule call during the 10 ms doesn't start a second
        // chain of checks.
        r.quitCheckPending = true;
        QTimer::singleShot(10, QCoreApplication::instance(), &quitCheck);
        return;
    }
    runQuitHook();
}

void scheduleQuitCheck()
{
    Registry &r = reg();
    if (r.quitCheckPending || !QCoreApplication::instance())
        return;
    r.quitCheckPending = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &quitCheck, Qt::QueuedConnection);
}

// How often a waiting unload looks whether the command under way has
// returned; short enough that the close follows at once to the eye.
constexpr int kAtRestPollMs = 20;

void atRestCheck()
{
    Registry &r = reg();
    r.atRestCheckPending = false;
    if (!AtRest()) {
        r.atRestCheckPending = true;
        QTimer::singleShot(kAtRestPollMs, QCoreApplication::instance(), &atRestCheck);
        return;
    }
    const auto due = std::exchange(r.atRest, {});
    for (const auto &[form, mode] : due)
        if (form && Forms::isLoaded(form))
            Forms::Unload(form, mode);
}

bool CloseFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    // While a form's handlers run, a close they cause goes to the widget as usual instead of
    // starting a second unload.
    if (!w || !Forms::isLoaded(w) || reg().unloading.contains(w))
        return false;
    event->setAccepted(Forms::Unload(w, vbFormControlMenu));
    return true;
}

// Removes a form's mark when its handlers are done, also when one throws.
struct UnloadingMark {
    const QWidget *form;
    explicit UnloadingMark(const QWidget *f) : form(f) { reg().unloading.insert(form); }
    ~UnloadingMark() { reg().unloading.remove(form); }
};

} // namespace

QWidget *Forms::Load(QWidget *form)
{
    if (!form || isLoaded(form))
        return form;
    Registry &r = reg();
    // Otherwise Qt would end the program by itself when the last window closes, before the quit
    // check could see a form loaded again.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setQuitOnLastWindowClosed(false);
    r.forms.append(form);
    form->installEventFilter(&r.filter);
    // A form deleted directly still leaves the registry.
    QObject::connect(form, &QObject::destroyed, [] {
        Registry &rr = reg();
        const auto before = rr.forms.size();
        rr.prune();
        if (before != rr.forms.size() && rr.forms.isEmpty())
            scheduleQuitCheck();
    });
    return form;
}

bool Forms::Unload(QWidget *form, int unloadMode)
{
    Registry &r = reg();
    if (!form)
        return false;
    if (r.unloading.contains(form))
        return true;
    if (!isLoaded(form))
        return false;

    // The handlers may delete the form, so guard is tested before each further use. The mark makes
    // a nested Unload of the same form return true without running them again.
    QPointer<QWidget> guard(form);
    bool cancel = false;
    {
        UnloadingMark mark(form);
        if (auto *hooks = dynamic_cast<FormHooks *>(form)) {
            hooks->Form_QueryUnload(cancel, unloadMode);
            if (!cancel && guard)
                hooks->Form_Unload(cancel);
        }
    }
    if (!guard)
        return true; // destroyed by a handler; the destroyed() slot tidied up
    if (cancel)
        return false;

    r.forms.removeAll(form);
    r.prune();
    form->removeEventFilter(&r.filter);
    form->hide();
    form->deleteLater();
    // The form has already left the list, so its later destruction changes no count and won't
    // trigger the check; it is queued here.
    if (r.forms.isEmpty())
        scheduleQuitCheck();
    return true;
}

void Forms::unloadAtRest(QWidget *form, int unloadMode)
{
    Registry &r = reg();
    if (!form || !QCoreApplication::instance())
        return;
    for (const auto &waiting : r.atRest)
        if (waiting.first == form)
            return;
    r.atRest.append({form, unloadMode});
    qCDebug(lcForms, "unload of %s put off until the command under way has returned", qPrintable(form->objectName()));
    if (r.atRestCheckPending)
        return;
    r.atRestCheckPending = true;
    QTimer::singleShot(kAtRestPollMs, QCoreApplication::instance(), &atRestCheck);
}

int Forms::Count()
{
    reg().prune();
    return int(reg().forms.size());
}

QWidget *Forms::Item(int index)
{
    // Pruned first, so that index counts only living forms.
    reg().prune();
    const auto &f = reg().forms;
    return index >= 0 && index < f.size() ? f.at(index).data() : nullptr;
}

QWidget *Forms::byName(const QString &name)
{
    for (const auto &p : reg().forms)
        if (p && p->objectName() == name)
            return p;
    return nullptr;
}

bool Forms::isLoaded(const QWidget *form)
{
    if (!form)
        return false;
    for (const auto &p : reg().forms)
        if (p == form)
            return true;
    return false;
}

QList<QWidget *> Forms::all()
{
    QList<QWidget *> out;
    for (const auto &p : reg().forms)
        if (p)
            out.append(p);
    return out;
}

void Forms::setQuitHook(std::function<void()> hook) { reg().quitHook = std::move(hook); }

} // namespace vb
