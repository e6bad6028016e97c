/*
 * Drives the main window's menu unattended: work is queued for the event loop, a polling timer
 * presses the rule check's button, and two menu items are triggered in turn.
 */
#include "app/TestHook.h"

#include "mainwindow/frmMain.h"
#include "platform/runtime/Forms.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

void testLinksThenExit()
{
    QTimer::singleShot(0, qApp, [] {
        auto *main = qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
        if (!main)
            return;
        auto *answer = new QTimer(qApp);
        QObject::connect(answer, &QTimer::timeout, answer, [answer] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != QLatin1String("frmCheckTestRules"))
                return;
            if (auto *go = modal->findChild<QPushButton *>(QStringLiteral("Command1_0")))
                go->click();
            answer->deleteLater();
        });
        // Must run before the trigger: a modal dialog holds trigger() up, while its own event loop
        // still fires this timer.
        answer->start(50);
        main->ServicesMenuElement[2]->trigger();
        main->ServicesMenuElement[10]->trigger();
    });
}
