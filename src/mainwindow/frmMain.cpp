#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "platform/runtime/App.h"

#include <QPlainTextEdit>

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    txtResults = new QPlainTextEdit(this);
    txtResults->setObjectName(QStringLiteral("txtResults"));
    txtResults->setReadOnly(true);
    setCentralWidget(txtResults);
    resize(632, 437);
}

void frmMain::load()
{
    auto *w = new frmMain;
    vb::Forms::Load(w);
    w->Form_Load();
}

void frmMain::Form_Load()
{
    core::Trap trap(QStringLiteral("frmMain"), QStringLiteral("Form_Load"));
    trap(1, [this] { setWindowTitle(gsProgramTitle); });
    trap(2, [&trap] {
        clsDAO objDAO;
        if (auto db = objDAO.OpenDB(gSettings.DataPath + MainDatabaseFileName()))
            gDB = *db;
        else
            trap.leave(); // already reported; a fatal answer has ended the program
    });
    if (trap.leaving()) {
        if (!gbExiting)
            ShutdownProgram(true);
        return;
    }
    trap(3, [] {
        clsDAO objDAO;
        objDAO.AddField(gDB, QStringLiteral("tblSites"), QStringLiteral("IPAddress"), dao::dbText, 25);
        objDAO.AddField(gDB, QStringLiteral("tblLinkList"), QStringLiteral("IPAddress"), dao::dbText, 25);
    });
    trap(4, [] {
        LoadMessageTypes();
        InitStatusNames();
    });
    trap(5, [this] { show(); });
    trap(6, [] {
        if (QWidget *splash = vb::Forms::byName(QStringLiteral("frmSplash")))
            vb::Forms::Unload(splash);
    });
    if (trap.leaving() && trap.answer() == 2)
        ShutdownProgram(true);
}

void frmMain::Form_Unload(bool &)
{
    ShutdownProgram(gbExiting);
}
