#include "app/RunAtStart.h"

#include "mainwindow/frmMain.h"
#include "platform/runtime/Forms.h"

#include <QAction>
#include <QTimer>

void runAtStartIfAsked()
{
    const QString name = qEnvironmentVariable("PW_RUN_AT_START").trimmed().toLower();
    if (name.isEmpty())
        return;
    // File menu items by name; others may be added beside "send".
    struct Item {
        const char *name;
        int index;
    };
    static const Item items[] = {{"send", 1}};
    int index = -1;
    for (const Item &i : items)
        if (name == QLatin1String(i.name))
            index = i.index;
    QTimer::singleShot(0, [index] {
        auto *w = qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
        if (!w)
            return;
        // Through the menu item, as the user would choose it: a command
        // that is not installed stays disabled and runs nothing.
        if (index >= 0 && w->ServicesMenuElement[size_t(index)]->isEnabled())
            w->ServicesMenuElement[size_t(index)]->trigger();
        if (vb::Forms::isLoaded(w))
            vb::Forms::Unload(w);
    });
}
