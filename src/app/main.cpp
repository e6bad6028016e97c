#include "app/Commands.h"
#include "app/RunAtStart.h"
#include "app/StartReport.h"
#include "core/frmBackupRestore.h"
#include "core/modPairweave.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(vb::App::ProductName());
    QApplication::setApplicationVersion(QStringLiteral(PW_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    setProgramWindows({&frmSplash::showSplash, &frmMain::load, &frmBackupRestore::showModal});
    setMainCommands(programCommands());
    Main();
    if (vb::Forms::Count() == 0)
        return 0;
    if (qEnvironmentVariableIsSet("PW_EXIT_AFTER_START"))
        reportStartAndQuit();
    runAtStartIfAsked();
    return vb::RunMainLoop();
}
