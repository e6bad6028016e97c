#include "app/Commands.h"

#include "mail/clsMail.h"
#include "mail/frmMailEditor.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSiteReport.h"
#include "platform/runtime/Forms.h"
#include "web/clsHTTP.h"
#include "web/frmCheckTestRules.h"
#include "web/modFileIO.h"

#include <QPlainTextEdit>

namespace {
// The main window a results box belongs to.
frmMain *mainWindowOf(QWidget *w)
{
    if (auto *m = w ? qobject_cast<frmMain *>(w->window()) : nullptr)
        return m;
    return qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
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
    c.mailEditor = &frmMailEditor::load;
    return c;
}
