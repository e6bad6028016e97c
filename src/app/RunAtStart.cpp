#include "app/RunAtStart.h"

#include "mainwindow/frmMain.h"
#include "platform/runtime/Forms.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace {
// A link test asks first which links lack a links page; unattended, the
// answer is to go on with the test.
void continuePastTheRuleCheck()
{
    auto *answer = new QTimer(qApp);
    QObject::connect(answer, &QTimer::timeout, answer, [answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("frmCheckTestRules"))
            return;
        if (auto *go = modal->findChild<QPushButton *>(QStringLiteral("Command1_0")))
            go->click();
        answer->deleteLater();
    });
    answer->start(50);
}
} // namespace

void runAtStartIfAsked()
{
    const QString given = qEnvironmentVariable("PW_RUN_AT_START").trimmed();
    const QString name = given.toLower();
    if (name.isEmpty())
        return;
    // File menu items by name.
    struct Item {
        const char *name;
        int index;
    };
    static const Item items[] = {{"send", 1}, {"test", 2}};
    int index = -1;
    for (const Item &i : items)
        if (name == QLatin1String(i.name))
            index = i.index;
    QTimer::singleShot(0, qApp, [index, given] {
        auto *w = qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
        if (!w)
            return;
        if (index == 2)
            continuePastTheRuleCheck();
        QAction *item = index >= 0 ? w->ServicesMenuElement[size_t(index)] : w->findChild<QAction *>(given);
        // Through the menu item, as the user would choose it: a command
        // that is not installed stays disabled and runs nothing.
        if (item && item->isEnabled())
            item->trigger();
        if (vb::Forms::isLoaded(w))
            vb::Forms::Unload(w);
    });
}
