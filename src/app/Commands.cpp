#include "app/Commands.h"

#include "core/frmBackupRestore.h"
#include "core/frmOptions.h"
#include "core/modDBFunctions.h"
#include "core/modPairweave.h"
#include "mail/clsMail.h"
#include "mail/frmMailEditor.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSiteReport.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/Forms.h"
#include "records/frmCategories.h"
#include "web/clsHTTP.h"
#include "web/frmCheckTestRules.h"
#include "web/modFileIO.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPointer>

namespace {
// The main window a results box belongs to.
frmMain *mainWindowOf(QWidget *w)
{
    if (auto *m = w ? qobject_cast<frmMain *>(w->window()) : nullptr)
        return m;
    return qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
}

frmMain *mainWindow() { return qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain"))); }

// The housekeeping commands close or rewrite what a link test or a mail
// run is using: refused while one is under way, as their Tools items are,
// also when they are reached other than through the menu.
bool refused(int toolsItem)
{
    frmMain *m = mainWindow();
    return m && m->refusedWhileRunning(commandtable::Menu::Tools, toolsItem);
}

// A maintenance command starts with no restart pending: the flag then tells
// whether this command closed the database.
void maintenance(int toolsItem, const std::function<void()> &command)
{
    if (refused(toolsItem))
        return;
    gbRestartNeeded = false;
    command();
}

} // namespace

MainCommands programCommands()
{
    MainCommands c;
    // Each layer adds its commands here as it arrives.
    c.siteReport = [](QWidget *owner) {
        if (frmMain *m = mainWindowOf(owner))
            frmSiteReport::showModal(m);
    };
    c.saveTextbox = [](const QString &title, QPlainTextEdit *box) {
        if (frmMain *m = mainWindowOf(box))
            m->SaveTextbox(title, box);
    };
    c.printTextbox = [](const QString &title, QPlainTextEdit *box) {
        if (frmMain *m = mainWindowOf(box))
            m->PrintTextbox(title, box);
    };
    c.importLinks = [](QWidget *owner) { return ImportLinks(owner); };
    c.exportLinks = [](const QString &site) { return ExportLinks(site); };
    c.newMailRun = &newMailRun;
    c.newLinkTest = [] { return std::make_unique<clsHTTP>(); };
    c.checkTestRules = &frmCheckTestRules::checkTestRules;
    c.options = [](QWidget *owner) {
        if (refused(8))
            return;
        QPointer<frmMain> main = qobject_cast<frmMain *>(owner);
        frmOptions::showModal(owner, [main](bool on) {
            if (main && main->HelpMenuElement[4])
                main->HelpMenuElement[4]->setChecked(on);
        });
    };
    c.backupRestore = [](QWidget *) { maintenance(2, &frmBackupRestore::showModal); };
    c.repairDatabase = [] {
        maintenance(3, [] {
            frmMain *m = mainWindow();
            Repairdatabase(m ? m->txtResults : nullptr);
        });
    };
    c.compactDatabase = [] { maintenance(4, &Compactdatabase); };
    c.mailEditor = &frmMailEditor::load;
    c.categories = [](QWidget *owner) { frmCategories::showModal(owner); };
    return c;
}
