// The main window's commands: the toolbar, the File, Sites, Links, Tools
// and Help menus, the busy state of a run, the logo and the results log's
// buttons.
#include "mainwindow/frmMain.h"

#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "core/Trap.h"
#include "mainwindow/CommandTable.h"
#include "mainwindow/MainCommands.h"
#include "platform/icons/Icons.h"
#include "platform/printer/Printer.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/system/Help.h"

#include "mainwindow/Presentation.h"
#include "mainwindow/frmAbout.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>

namespace {
// The table is a function-local static, so it exists on first use whatever order the program's
// static objects are built in. setMainCommands, mainCommands and the click handlers all reach this
// one instance.
MainCommands &commands()
{
    static MainCommands c;
    return c;
}

// Makes one menu entry; a caption of "-" gives a separator. The separator is named and numbered
// too, so an entry's index stays its position in the caption list: the line in the Sites menu is
// SitesMenuElement_4.
QAction *item(QMenu *menu, const QString &arrayName, int index, const char *caption)
{
    QAction *a = nullptr;
    if (qstrcmp(caption, "-") == 0) {
        a = menu->addSeparator();
    } else {
        a = menu->addAction(QString::fromUtf8(caption));
        // The mnemonic marker belongs in the caption only: "&Copy" gets the tooltip "Copy".
        QString plain = a->text();
        plain.remove(u'&');
        a->setToolTip(plain);
    }
    a->setObjectName(QStringLiteral("%1_%2").arg(arrayName).arg(index));
    return a;
}

} // namespace

// Replaces the whole table at once. The click handlers look the table up on each click, but the
// greying of menus and buttons does not follow by itself; enableInstalledCommands has to run
// afterwards.
void setMainCommands(MainCommands c) { commands() = std::move(c); }
const MainCommands &mainCommands() { return commands(); }

// Fills the member arrays that the click handlers and enableInstalledCommands address by number. A
// caption's position in its list is the number its handler switches on, so inserting or moving a
// caption means renumbering the handler's cases and the enabling code as well. SiteButtons and
// ResultButtons must be built before this is called, because their icons are set at the end.
void frmMain::buildMenus()
{
    ServicesMenu = menuBar()->addMenu(QStringLiteral("&File"));
    ServicesMenu->setObjectName(QStringLiteral("ServicesMenu"));
    // Separators use up numbers: 3, 6 and 9 are lines, which is why Exit is 10 in
    // ServicesMenuElement_Click.
    const char *file[] = {"&Preview E-mail", "&Send E-mail", "&Test Links", "-", "Import Links...", "Export Links...",
                          "-", "Site &Report", "Print Set&up...", "-", "E&xit"};
    for (int i = 0; i < 11; ++i) {
        ServicesMenuElement[size_t(i)] = item(ServicesMenu, QStringLiteral("ServicesMenuElement"), i, file[i]);
        // The index is captured by value; a reference to the loop variable would dangle by the
        // time the action fires.
        connect(ServicesMenuElement[size_t(i)], &QAction::triggered, this, [this, i] { ServicesMenuElement_Click(i); });
    }

    SitesMenu = menuBar()->addMenu(QStringLiteral("&Sites"));
    SitesMenu->setObjectName(QStringLiteral("SitesMenu"));
    const char *sites[] = {"&New...", "&Edit...", "&Copy", "&Rename", "-", "&Delete", "-", "<Ca&ncel>"};
    for (int i = 0; i < 8; ++i) {
        SitesMenuElement[size_t(i)] = item(SitesMenu, QStringLiteral("SitesMenuElement"), i, sites[i]);
        connect(SitesMenuElement[size_t(i)], &QAction::triggered, this, [this, i] { SitesMenuElement_Click(i); });
    }
    // The second separator and the cancel entry start hidden, so the menu ends at Delete (5). They
    // keep their slots, and the other numbers stay put.
    SitesMenuElement[6]->setVisible(false);
    SitesMenuElement[7]->setVisible(false);

    LinkMenu = menuBar()->addMenu(QStringLiteral("&Links"));
    LinkMenu->setObjectName(QStringLiteral("LinkMenu"));
    buildLinkMenu();

    ToolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    const char *tools[] = {"&E-mail Templates...", "-", "&Backup/Restore Database...", "&Repair Database...",
                           "&Compact Database...", "-", "Modifiy &Link Categories", "-", "&Set Program Options..."};
    for (int i = 0; i < 9; ++i) {
        ToolsMenuElement[size_t(i)] = item(ToolsMenu, QStringLiteral("ToolsMenuElement"), i, tools[i]);
        connect(ToolsMenuElement[size_t(i)], &QAction::triggered, this, [this, i] { ToolsMenuElement_Click(i); });
    }

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    // These numbers jump from 4 to 8, so each caption carries its own index instead of taking it
    // from its position. Nothing is put into slots 5 to 7 here; code that walks HelpMenuElement
    // has to allow for that.
    const std::pair<int, const char *> help[] = {{0, "&Contents"},
                                                 {1, "&Search For Help On..."},
                                                 {2, "&How To Use Help"},
                                                 {3, "-"},
                                                 {4, "Show &Tip of the Day at Statup"},
                                                 {8, "-"},
                                                 {9, "Pairweave Online"},
                                                 {10, "-"},
                                                 {11, "&About Pairweave Ultrel"}};
    for (const auto &[i, caption] : help) {
        // Entry 9 is a submenu. Its slot holds the submenu's own action, which is not connected to
        // HelpMenuElement_Click; the three pages inside report to PWVOnline_Click with 0 to 2.
        if (i == 9) {
            QMenu *online = HelpMenu->addMenu(QString::fromLatin1(caption));
            online->setObjectName(QStringLiteral("PWVOnlineMenu"));
            HelpMenuElement[9] = online->menuAction();
            HelpMenuElement[9]->setObjectName(QStringLiteral("HelpMenuElement_9"));
            const char *pages[] = {"Pairweave Home Page", "Product Support Page", "Check for Updates"};
            for (int k = 0; k < 3; ++k) {
                PWVOnline[size_t(k)] = item(online, QStringLiteral("PWVOnline"), k, pages[k]);
                connect(PWVOnline[size_t(k)], &QAction::triggered, this, [this, k] { PWVOnline_Click(k); });
            }
            continue;
        }
        // A plain int is captured because a lambda cannot capture a structured binding before
        // C++20.
        const int index = i;
        HelpMenuElement[size_t(i)] = item(HelpMenu, QStringLiteral("HelpMenuElement"), i, caption);
        connect(HelpMenuElement[size_t(i)], &QAction::triggered, this, [this, index] { HelpMenuElement_Click(index); });
    }
    HelpMenuElement[0]->setShortcut(QKeySequence(Qt::Key_F1));
    HelpMenuElement[4]->setCheckable(true);
    // The program title is known only at run time, so it replaces the caption from the list.
    HelpMenuElement[11]->setText(QStringLiteral("&About ") + gsProgramTitle);

    // This menu is not added to the menu bar. The window is its parent and deletes it.
    ToolbarPopupMenu = new QMenu(QStringLiteral("Toolbar Menu"), this);
    ToolbarPopupMenu->setObjectName(QStringLiteral("ToolbarPopupMenu"));
    const char *sizes[] = {"Display &Small Icons in Toolbar", "Display &Medium Icons in Toolbar",
                           "Display &Large Icons in Toolbar"};
    for (int i = 0; i < 3; ++i) {
        ToolbarPopupMenuSub[size_t(i)] = item(ToolbarPopupMenu, QStringLiteral("ToolbarPopupMenuSub"), i, sizes[i]);
        ToolbarPopupMenuSub[size_t(i)]->setCheckable(true);
        connect(ToolbarPopupMenuSub[size_t(i)], &QAction::triggered, this, [this, i] { ToolbarPopupMenuSub_Click(i); });
    }

    // Each button carries the name of its icon in the dynamic property "iconName", set where the
    // button is built. Separators have no icon to look up.
    for (QAction *a : SiteButtons->actions())
        if (!a->isSeparator())
            a->setIcon(icons::icon(a->property("iconName").toString()));
    for (QPushButton *b : ResultButtons) {
        b->setIcon(icons::icon(b->property("iconName").toString()));
        b->setIconSize(QSize(16, 16));
    }
}

// Greys each command whose table entry is empty. The menu item and the toolbar button for the same
// command are set together, so a new command needs a line for both. The numbers are the ones
// buildMenus handed out.
void frmMain::enableInstalledCommands()
{
    const MainCommands &c = commands();
    const bool mail = bool(c.newMailRun);
    // A link test needs two entries, the rule check and the maker of the test object, since
    // runLinkTest calls both. ServicesMenuElement_Click tests the same pair.
    const bool test = bool(c.newLinkTest) && bool(c.checkTestRules);
    for (QAction *a : {BigToolBarButtons[1], BigToolBarButtons[2], ServicesMenuElement[0], ServicesMenuElement[1]})
        a->setEnabled(mail);
    BigToolBarButtons[4]->setEnabled(test);
    ServicesMenuElement[2]->setEnabled(test);
    ServicesMenuElement[4]->setEnabled(bool(c.importLinks));
    ServicesMenuElement[5]->setEnabled(bool(c.exportLinks));
    ServicesMenuElement[7]->setEnabled(bool(c.siteReport));
    ToolsMenuElement[0]->setEnabled(bool(c.mailEditor));
    BigToolBarButtons[8]->setEnabled(bool(c.mailEditor));
    ToolsMenuElement[2]->setEnabled(bool(c.backupRestore));
    ToolsMenuElement[3]->setEnabled(bool(c.repairDatabase));
    ToolsMenuElement[4]->setEnabled(bool(c.compactDatabase));
    ToolsMenuElement[6]->setEnabled(bool(c.categories));
    ToolsMenuElement[8]->setEnabled(bool(c.options));
    BigToolBarButtons[9]->setEnabled(bool(c.options));
    // Button 2, which clears the log, needs nothing from the table and is left alone.
    ResultButtons[0]->setEnabled(bool(c.saveTextbox));
    ResultButtons[1]->setEnabled(bool(c.printTextbox));
    enableLinkCommands();
}

// Outside a run nothing is refused; the command table is asked only while one is on. The namespace
// has to be spelled out because this method hides the free function of the same name.
bool frmMain::refusedWhileRunning(commandtable::Menu menu, int item) const
{
    return m_busy->running() && commandtable::refusedWhileRunning(menu, item);
}

// Gives null for a number outside the menu's array, so callers must test the result. The Help menu
// has no value in commandtable::Menu and cannot be reached this way.
QAction *frmMain::menuItem(commandtable::Menu menu, int item) const
{
    using commandtable::Menu;
    // The lambda is generic because the menu arrays differ in length; each is checked against its
    // own size.
    const auto at = [item](const auto &items) {
        return item >= 0 && item < int(items.size()) ? items[size_t(item)] : nullptr;
    };
    switch (menu) {
    case Menu::File: return at(ServicesMenuElement);
    case Menu::Sites: return at(SitesMenuElement);
    case Menu::Links: return at(LinkMenuElement);
    case Menu::Tools: return at(ToolsMenuElement);
    }
    return nullptr;
}

// Calls the click handler directly and not through the QAction, so a greyed menu item does not
// stop the command here. That is why the handlers test refusedWhileRunning and the table entries
// again themselves.
void frmMain::runMenuItem(const commandtable::Command &command)
{
    using commandtable::Menu;
    switch (command.menu) {
    case Menu::File: ServicesMenuElement_Click(command.item); break;
    case Menu::Sites: SitesMenuElement_Click(command.item); break;
    case Menu::Links: LinkMenuElement_Click(command.item); break;
    case Menu::Tools: ToolsMenuElement_Click(command.item); break;
    }
}

void frmMain::BigToolBar_ButtonClick(int Button)
{
    core::Trap quiet = core::Trap::quiet();
    // The stop flag is cleared by the runs themselves when they start, so a
    // Stop is never lost to another toolbar command.
    commandtable::Command runs{};
    // Buttons that double a menu item are found in kToolbarButtons, which fills in the menu and
    // item to run. Only Stop (6) and help (11) are left for the switch below.
    if (commandtable::itemOf(commandtable::kToolbarButtons, Button, runs)) {
        runMenuItem(runs);
        return;
    }
    switch (Button) {
    case 11: quiet(1, [] { frmResources::instance().ShowHelpContext(108); }); break;
    case 6:
        // Stop only raises the shared flag; it does not end the run from here. The button is
        // greyed at once, so one press counts as one request.
        gbStopRequested = true;
        quiet(2, [] { vb::Screen::setMousePointer(vb::vbDefault); });
        BigToolBarButtons[6]->setEnabled(false);
        break;
    default: break;
    }
}

void frmMain::ServicesMenuElement_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    const MainCommands &c = commands();
    // This test has to come before the flag is cleared below. Otherwise a click refused during a
    // run would wipe out a Stop that the run has not yet seen.
    if (refusedWhileRunning(commandtable::Menu::File, Index))
        return;
    // Preview, send, link test and import start with a fresh flag. Export, the site report,
    // printer set-up and exit leave it as it is.
    if (Index == 0 || Index == 1 || Index == 2 || Index == 4)
        gbStopRequested = false;
    switch (Index) {
    case 0:
        if (c.newMailRun)
            runMail(true);
        break;
    case 1:
        if (c.newMailRun)
            runMail(false);
        break;
    case 2:
        if (c.newLinkTest && c.checkTestRules)
            runLinkTest();
        break;
    case 4:
    case 5:
    case 7:
        // Import, export and the report share the check that at least one site exists. The return
        // inside leaves only this lambda, not the handler.
        quiet(1, [&] {
            if (!rsSites.isOpen() || rsSites.RecordCount() == 0) {
                noSitesMessage();
                return;
            }
            if (Index == 4 && c.importLinks) {
                bool added = false;
                {
                    // The inner block ends the busy state before SelectSite reloads the current
                    // site. Because Run is a scoped object, the busy state also ends when the
                    // import throws.
                    BusyState::Run run(*m_busy, false);
                    added = c.importLinks(this);
                }
                if (added)
                    SelectSite(gsCurrentSite);
            } else if (Index == 5 && c.exportLinks) {
                c.exportLinks(gsCurrentSite);
            } else if (Index == 7 && c.siteReport) {
                c.siteReport(this);
            }
        });
        break;
    case 8:
        // The printer set-up form; the printer chosen there serves the
        // printouts that follow.
        quiet(2, [] { prn::PrinterSetup([] { frmResources::instance().ShowHelpContext(113); }); });
        break;
    case 10:
        quiet(3, [this] { vb::Forms::Unload(this); });
        break;
    default: break;
    }
}

// Asks the rule check first and enters the busy state only when it agrees.
void frmMain::runLinkTest()
{
    core::Trap quiet = core::Trap::quiet();
    const MainCommands &c = commands();
    // Starts as false, so a check that fails with an error counts as a refusal and no test is
    // started.
    bool go = false;
    quiet(1, [&] { go = c.checkTestRules(this); });
    if (!go)
        return;
    {
        BusyState::Run run(*m_busy, true);
        quiet(2, [&] {
            // The test object is made on the first run and kept for later ones. The log and the
            // parent are set again each time.
            if (!objHTTP)
                objHTTP = c.newLinkTest();
            objHTTP->setStatusLog(txtResults);
            objHTTP->setParent(this);
        });
        // objHTTP is still null when making it failed in the step before, hence the second test.
        quiet(3, [this] {
            if (objHTTP)
                objHTTP->CheckLinks();
        });
    }
}

// One routine serves both preview and sending, with the same mail object kept between runs. The
// block ends the busy state before the grid is bound again.
void frmMain::runMail(bool preview)
{
    core::Trap quiet = core::Trap::quiet();
    const MainCommands &c = commands();
    {
        // The second argument is true when mail is really sent and false for a preview; the link
        // test passes true and the import false.
        BusyState::Run run(*m_busy, !preview);
        quiet(1, [&] {
            if (!objMail)
                objMail = c.newMailRun();
            objMail->setStatusLog(txtResults);
            objMail->setParent(this);
        });
        quiet(2, [&] {
            if (objMail)
                objMail->SendMail(preview);
        });
    }
    if (preview)
        quiet(3, [this] { rebindLinkGrid(); });
}

// Numbers 1, 5 and 7 are separators and have no case. Backup, repair and compact may leave
// gbRestartNeeded set, so it is read after each of them returns.
void frmMain::ToolsMenuElement_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    const MainCommands &c = commands();
    if (refusedWhileRunning(commandtable::Menu::Tools, Index))
        return;
    switch (Index) {
    case 0:
        if (c.mailEditor)
            quiet(1, [&] { c.mailEditor(this); });
        break;
    case 2:
        if (c.backupRestore) {
            quiet(2, [&] { c.backupRestore(this); });
            if (gbRestartNeeded)
                quiet(3, [] { RestartProgram(QStringLiteral("Backup/Restore Completed")); });
        }
        break;
    case 3:
        if (c.repairDatabase) {
            // characterCount includes the closing paragraph mark, so one less is the end of the
            // text: 0 for an empty log, 3 for a log holding "abc". Whatever the repair writes
            // starts at this position.
            const int logEnd = txtResults->document()->characterCount() - 1;
            quiet(4, [&] { c.repairDatabase(); });
            if (gbRestartNeeded) {
                // The restart builds a new main window; what the repair wrote
                // to the results log (the rows it could not save) goes on
                // into the new window's log instead of vanishing with this one.
                QTextCursor written(txtResults->document());
                written.setPosition(logEnd);
                written.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
                // The text is copied into a local before the restart. After it, nothing here reads
                // a member of this window; only its address is compared.
                QString lines = written.selection().toPlainText();
                quiet(5, [] { RestartProgram(QStringLiteral("Repair Completed")); });
                auto *next = qobject_cast<frmMain *>(vb::Forms::byName(QStringLiteral("frmMain")));
                if (next && next != this && !lines.isEmpty()) {
                    // When the old log already had text, the copied part starts with the line
                    // break that ended its last line: "abc" followed by a new line "def" gives
                    // "\ndef". In an empty log that break would leave a blank first line, so it is
                    // dropped.
                    if (next->txtResults->document()->isEmpty() && lines.startsWith(u'\n'))
                        lines.remove(0, 1);
                    clsStatusLog log;
                    log.setStatusLog(next->txtResults);
                    log.LogItem(lines, -1);
                }
            }
        }
        break;
    case 4:
        if (c.compactDatabase) {
            quiet(6, [&] { c.compactDatabase(); });
            if (gbRestartNeeded)
                quiet(7, [] { RestartProgram(QStringLiteral("Compact Completed")); });
        }
        break;
    case 6:
        if (c.categories) {
            quiet(8, [&] { c.categories(this); });
            // The categories are loaded before the grid is bound again, so the grid is not filled
            // while the old list is still in place.
            if (gbCategoriesChanged) {
                quiet(9, [this] { LoadCategories(); });
                quiet(10, [this] { rebindLinkGrid(); });
            }
        }
        break;
    case 8:
        if (c.options)
            quiet(11, [&] { c.options(this); });
        break;
    default: break;
    }
}

// Numbers 3, 8 and 10 are separators and 9 is the submenu with its own handler, so none of them
// has a case. The tip setting is stored as the text "Yes" or "No", not as a number like ShowURL.
void frmMain::HelpMenuElement_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    switch (Index) {
    case 0: quiet(1, [] { frmResources::instance().ShowHelpCommand(sys::cdlHelpContents); }); break;
    case 1: quiet(2, [] { frmResources::instance().ShowHelpCommand(sys::cdlHelpPartialKey); }); break;
    case 2: quiet(3, [] { frmResources::instance().ShowHelpCommand(sys::cdlHelpHelpOnHelp); }); break;
    case 4:
        // The action checks itself when triggered; the setting follows the
        // new state.
        gSettings.ShowTips = HelpMenuElement[4]->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No");
        break;
    case 11:
        quiet(4, [this] { frmAbout::showModal(this); });
        break;
    default: break;
    }
}

// The two parts are joined as they are, with no slash added between them. An empty page gives the
// home page itself.
static QString makerPage(const QString &page)
{
    return presentation::homePageAddress() + page;
}

void frmMain::PWVOnline_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [Index] {
        switch (Index) {
        case 0: OpenWebBrowser(makerPage(QString())); break;
        case 1: OpenWebBrowser(makerPage(QStringLiteral("support.htm"))); break;
        case 2:
            // The page for updates is picked from the running program's own version numbers.
            OpenWebBrowser(makerPage(mainlayout::updatesPage(vb::App::Major(), vb::App::Minor(), vb::App::Revision())));
            break;
        default: break;
        }
    });
}

// Opens the same page as the first entry of the online submenu.
void frmMain::Logo_Click()
{
    core::Trap quiet = core::Trap::quiet();
    quiet(1, [] { OpenWebBrowser(makerPage(QString())); });
}

void frmMain::LogoTimer_Timer()
{
    // A result of 0 or less means this tick changes nothing, and the picture on show stays.
    const int picture = mainlayout::logoTick(m_logoFrame);
    if (picture > 0)
        showLogoPicture(picture);
}

// The empty log is caught once for all three buttons, so neither saving, printing nor clearing is
// tried on it.
void frmMain::ResultButtons_Click(int Index)
{
    core::Trap quiet = core::Trap::quiet();
    const MainCommands &c = commands();
    if (txtResults->document()->isEmpty()) {
        vb::MsgBox(QStringLiteral("The results log is empty."), vb::vbInformation);
        return;
    }
    switch (Index) {
    case 0:
        if (c.saveTextbox)
            quiet(1, [&] { c.saveTextbox(QStringLiteral("Results Log"), txtResults); });
        break;
    case 1:
        if (c.printTextbox)
            quiet(2, [&] { c.printTextbox(QStringLiteral("Results Log"), txtResults); });
        break;
    // Clearing also drops the undo history, so the text cannot be brought back, and there is no
    // question first.
    case 2: txtResults->clear(); break;
    default: break;
    }
}

// While gbLoading is set, a change of the box comes from the program filling in the window, not
// from the user, and must not be written back to the settings.
void frmMain::chkShowURL_Click()
{
    if (gbLoading)
        return;
    gSettings.ShowURL = chkShowURL->isChecked() ? 1 : 0;
}
