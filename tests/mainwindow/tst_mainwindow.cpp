// The real main window over a fixture database: its load, the site tree and
// the current site, the toolbar and menus, the busy state of a run and a
// close during one.
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/LinkViewState.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/grid/DataGrid.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/runtime/VbError.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Desktop.h"
#include "platform/system/Help.h"
#include "records/Records.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace vb;

namespace {

// A double quote ends a string literal in a database criterion, and a single & marks a mnemonic in
// Qt menu and label text, so this name shows whether a site name passes through lookups, tree and
// title unchanged.
const QString kQuoted = QStringLiteral("Say \"Hi\" & Co");
const QString kLong = QStringLiteral("Gärtnerei Müller – Blumen & Pflanzen für Sie");

// The program folder with a database of three sites: one with links of
// every status, one with a double quote in its name, one without links.
void prepareProgramFolder(bool withSites)
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    const QString db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    // QFile::copy() refuses to overwrite an existing target, so this copy depends on freshHome()
    // having left no database at the path.
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), db);
    // QFile::copy() gives the copy the permissions of its source. A read-only source would
    // otherwise leave a database that the inserts below could not write to.
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel.hlp")), App::PathOf(QStringLiteral("Tandrel.hlp")));
    if (!withSites)
        return;
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
    // The order of these three inserts is the order the tree is expected in: kLong, kQuoted, "No
    // Links", which is not alphabetical. Tests that fall back to the first node expect kLong for
    // this reason, and those that use topLevelItem(2) mean "No Links".
    fixtures::addSiteWithLinks(d, kLong);
    fixtures::addSiteWithLinks(d, kQuoted);
    dao::Recordset s = d.OpenRecordset(QStringLiteral("tblSites"));
    s.AddNew();
    s.setValue(QStringLiteral("SiteID"), QStringLiteral("No Links"));
    // These two flags are the reverse of what selectSite() expects for the sites with links (true
    // and false), so a switch of site that failed to read them again would be noticed.
    s.setValue(QStringLiteral("TestForMyLinkAtRecipSite"), false);
    s.setValue(QStringLiteral("TestForRecipImageAtMySite"), true);
    s.Update();
    s.Close();
    d.Close();
    ws.Close();
}

// Writes straight to the settings store. To influence the load it has to be called before start(),
// since the window takes up its saved site, pane positions and icon size there. Only the value may
// hold characters beyond Latin-1, as kQuoted and kLong are passed through it.
void setting(const char *section, const char *key, const QString &value)
{
    SaveSetting(App::ProductName(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// A link test that records what the window looks like while it runs.
struct RunProbe {
    // Called from inside CheckLinks(), while the window is still busy. It may stay empty, and the
    // run then does nothing but count itself.
    std::function<void(frmMain &)> during;
    int runs = 0;
    bool throwInside = false;
};
// Points at the test object's m_probe, set again by init(). The factory in MainCommands builds a
// ProbeRun without arguments, so the run can reach the probe only through a global.
RunProbe *g_probe = nullptr;
frmMain *g_parent = nullptr;

// Takes the place of the real link test behind MainCommands::newLinkTest. CheckLinks() hands
// g_parent to the callback by reference, so the window has to call setParent() before it starts
// the run.
class ProbeRun : public LinkTestRun {
public:
    void setStatusLog(QPlainTextEdit *box) override { m_box = box; }
    void setParent(frmMain *parent) override { g_parent = parent; }
    void CheckLinks() override
    {
        // Counted before anything can throw, so the throwing row of busyStateAroundARun() also
        // sees one run.
        ++g_probe->runs;
        if (g_probe->during)
            g_probe->during(*g_parent);
        // Thrown only after the callback, so a failing run is observed in the same busy state as
        // one that ends normally.
        if (g_probe->throwInside)
            throw VbError(3021);
    }
    QPlainTextEdit *m_box = nullptr;
};

// Finds the window by its form name and gives null when no such form is loaded, which start()
// checks after Main().
frmMain *mainWindow() { return qobject_cast<frmMain *>(Forms::byName(QStringLiteral("frmMain"))); }

QStringList nodeTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

} // namespace

// QTest calls init() and cleanup() around each test function and each data row. init() prepares
// folder, settings, hooks and commands but does not start the program, so a test can still add
// settings or replace commands before it calls start().
class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadFillsTreeAndSelectsSavedSite();
    void savedSiteChoice_data();
    void savedSiteChoice();
    void firstStartWithoutSites();
    void selectSite_data();
    void selectSite();
    void selectMissingSiteKeepsCurrent();
    void menusAndToolbarIdle();
    void busyStateAroundARun_data();
    void busyStateAroundARun();
    void stopIsNotLostAndNextRunClearsIt();
    void cancelledCheckStartsNothing();
    void closeDuringRunWaitsForIt();
    void logoContinuesAcrossRuns();
    void iconSizes();
    void tipsToggleAndEmptyLog();
    void rightClickKeepsCurrentSite();
    void treeRefusedWhileBusy();
    void closeStoresGeometryAndState();

private:
    void start(bool withSites = true);
    ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
    // Reset by init(). Tests set its callback before they trigger the link test, and may replace
    // it between two runs.
    RunProbe m_probe;
    // The answer that the installed rule check gives. False acts as a user who cancels before the
    // link test starts.
    bool m_checkAnswer = true;
    int m_checks = 0;
    int m_quits = 0;
    QStringList m_opened;
};

void tst_MainWindow::init()
{
    prepareProgramFolder(true);
    // Unloading the window stores settings, as closeStoresGeometryAndState() shows, so nothing
    // written by the close of an earlier test may remain when the values below are set.
    QFile::remove(settingsFilePath(App::ProductName()));
    // A stored last entry keeps the load from counting as a first start, which would open a help
    // topic. firstStartWithoutSites() removes the settings file again to get that behaviour.
    setting("General", "LastEntry", QStringLiteral("2026-12-01 10:00:00"));
    setting("General", "ShowTips", QStringLiteral("No"));
    setting("General", "AutoBackup", QStringLiteral("No"));
    // These globals outlive the window, and cleanup() leaves gbExiting set, so each test has to
    // begin by putting them back.
    gbExiting = gbRestarting = gbRestartNeeded = gbStopRequested = false;
    gsCurrentSite.clear();
    m_probe = RunProbe();
    g_probe = &m_probe;
    m_checkAnswer = true;
    m_checks = 0;
    m_quits = 0;
    m_opened.clear();
    m_dialogs = new ScriptedDialogs;
    m_help = new sys::RecordingHelp;
    // Records the address and reports success, so the tests can compare what would have been
    // opened.
    sys::setUrlOpener([this](const QUrl &u) {
        m_opened << u.toString();
        return true;
    });
    Forms::setQuitHook([this] { ++m_quits; });
    setEndNowHook([] {});
    // Only the link test and its rule check are installed. Menu items whose command is left empty,
    // such as the mail run, are then expected to be disabled; a test that needs another command
    // adds it to a copy from mainCommands().
    MainCommands c;
    c.newLinkTest = [] { return std::make_unique<ProbeRun>(); };
    c.checkTestRules = [this](QWidget *) {
        ++m_checks;
        return m_checkAnswer;
    };
    setMainCommands(c);
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
}

// The order matters: the windows go first, then the database handles they use, then the scripted
// dialogs and help that they may still call while closing, and last the hooks.
void tst_MainWindow::cleanup()
{
    gbExiting = true;
    for (QWidget *w : Forms::all())
        Forms::Unload(w);
    // Objects released with deleteLater() are destroyed only when this event is delivered. Sending
    // it here ends them while the database and the dialogs still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    delete m_help;
    delete m_dialogs;
    // The opener and the quit hook capture this test object, so they must not stay installed
    // beyond the test.
    sys::setUrlOpener(nullptr);
    Forms::setQuitHook(nullptr);
    setEndNowHook(nullptr);
    setMainCommands({});
    Screen::setMousePointer(vbDefault);
}

// Runs the program's own Main(). With false it prepares the folder a second time, because init()
// has already filled it with the three sites.
void tst_MainWindow::start(bool withSites)
{
    if (!withSites)
        prepareProgramFolder(false);
    Main();
    QVERIFY(mainWindow());
}

void tst_MainWindow::loadFillsTreeAndSelectsSavedSite()
{
    // The second node is saved on purpose: a load that ignored the setting would select the first
    // one, and the checks below would fail.
    setting("General", "Site", kQuoted);
    start();
    frmMain *w = mainWindow();
    QVERIFY(w->isVisible());
    QVERIFY(w->loadFinished());
    QVERIFY(!Forms::byName(QStringLiteral("frmSplash")));
    // One node per site in the order of the sites recordset, key and text
    // the SiteID.
    QCOMPARE(nodeTexts(w->SiteList), (QStringList{kLong, kQuoted, QStringLiteral("No Links")}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(w->SiteList->topLevelItem(i)->data(0, Qt::UserRole).toString(), w->SiteList->topLevelItem(i)->text(0));
    QCOMPARE(w->selectedNode()->text(0), kQuoted);
    QCOMPARE(gsCurrentSite, kQuoted);
    QCOMPARE(w->windowTitle(), QStringLiteral("Pairweave Ultrel    [Site: ") + kQuoted + u']');
    // The saved "hide" box is on: Inactive and Declined links are not in view.
    QVERIFY(w->HideInactiveDeclined->isChecked());
    // Each site with links has six of them. The hide box takes out two, which leaves four;
    // selectSite() later turns the box off and expects all six.
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ 4 link(s) in current view ]"));
    QCOMPARE(giStatusFilter, qint16(-1));
    QVERIFY(glCurrentLinkID > 0);
    QVERIFY(m_dialogs->shown().isEmpty());
    QVERIFY(m_help->requests().isEmpty()); // not a first start
    QVERIFY(!gSettings.LastEntry.startsWith(QStringLiteral("2026-12-01")));
}

// The saved name is matched exactly, letter case included: "no links" does not find "No Links" and
// falls back to the first node, just as a deleted site does.
void tst_MainWindow::savedSiteChoice_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("current");
    QTest::newRow("exact name") << "No Links" << "No Links";
    QTest::newRow("other letter case: first node") << "no links" << kLong;
    QTest::newRow("gone: first node") << "Deleted Site" << kLong;
    QTest::newRow("none saved: first node") << "" << kLong;
}

void tst_MainWindow::savedSiteChoice()
{
    QFETCH(QString, saved);
    setting("General", "Site", saved);
    start();
    QTEST(gsCurrentSite, "current");
    // The tree's selection and the global current site are set separately, so both are checked to
    // agree after a fallback too.
    QCOMPARE(mainWindow()->selectedNode()->text(0), gsCurrentSite);
}

void tst_MainWindow::firstStartWithoutSites()
{
    // Removes the last entry that init() stored, which makes this a first start. ShowTips went
    // with the file and has to be written again.
    QFile::remove(settingsFilePath(App::ProductName()));
    setting("General", "ShowTips", QStringLiteral("No"));
    start(false);
    frmMain *w = mainWindow();
    QCOMPARE(w->SiteList->topLevelItemCount(), 0);
    QCOMPARE(w->windowTitle(), QStringLiteral("Pairweave Ultrel"));
    QVERIFY(gsCurrentSite.isEmpty());
    // The first start opens the getting-started topic and records itself.
    QCOMPARE(m_help->requests().size(), 1);
    QCOMPARE(m_help->requests().first().context, 202);
    QVERIFY(!gSettings.LastEntry.isEmpty());
    // Centred at the designed size, or as wide as the captions need in
    // this platform's fonts.
    const int minimum = pixelsToTwips(w->minimumWidth() + w->frameGeometry().width() - w->width(), Screen::logicalDpiX());
    QCOMPARE(gSettings.WindowWidth.toInt(), qMax(9480, minimum));
    QCOMPARE(gSettings.WindowHeight, QStringLiteral("6555"));
    // The expected position is computed from the designed width, even when the captions forced a
    // wider window. On a screen 28800 twips wide it is (28800 - 9480) / 2 = 9660. The tolerance of
    // 15 twips is one pixel at 96 dpi.
    const int left = (Screen::Width() - 9480) / 2;
    QVERIFY(qAbs(pixelsToTwips(w->frameGeometry().left(), Screen::logicalDpiX()) - left) <= 15);
    // Commands that need a site say so and do nothing more.
    MainCommands c = mainCommands();
    int reports = 0;
    // A counting report is installed so that zero calls means the window itself refused for want
    // of a site, and not that there was no command to call.
    c.siteReport = [&reports](QWidget *) { ++reports; };
    setMainCommands(c);
    w->ServicesMenuElement_Click(7);
    QCOMPARE(reports, 0);
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("There are no sites available."));
    QCOMPARE(iconOf(m_dialogs->shown().last().style), int(vbInformation));
}

void tst_MainWindow::selectSite_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<int>("inView");
    QTest::addColumn<bool>("rule1");
    QTest::addColumn<bool>("rule4");
    QTest::newRow("first site") << kLong << 4 << true << false;
    QTest::newRow("name with a quote") << kQuoted << 4 << true << false;
    QTest::newRow("site without links") << "No Links" << 0 << false << true;
}

void tst_MainWindow::selectSite()
{
    QFETCH(QString, site);
    QFETCH(int, inView);
    start();
    frmMain *w = mainWindow();
    // Kept for the site without links, whose empty view must leave the current link ID as it was.
    const qint32 before = glCurrentLinkID;
    w->selectNode(w->nodeByKey(site));
    w->SelectSite(site);
    QCOMPARE(gsCurrentSite, site);
    QCOMPARE(w->windowTitle(), QStringLiteral("Pairweave Ultrel    [Site: ") + site + u']');
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ %1 link(s) in current view ]").arg(inView));
    QTEST(gbTestMyLinkAtRecipSite, "rule1");
    QTEST(gbTestRecipImageAtMySite, "rule4");
    if (inView == 0)
        QCOMPARE(glCurrentLinkID, before); // an empty view keeps the current link
    // The same site again reads everything anew and sorts again.
    w->SelectSite(site);
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ %1 link(s) in current view ]").arg(inView));
    if (inView > 0)
        QCOMPARE(w->LastSortColumn, giSortColumn == 14 ? qint16(14) : giSortColumn);
    QVERIFY(m_dialogs->shown().isEmpty());

    // The hide box off, the tab of all links: Inactive and Declined show too.
    w->HideInactiveDeclined->setChecked(false);
    w->SelectSite(site);
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ %1 link(s) in current view ]").arg(inView ? 6 : 0));
}

void tst_MainWindow::selectMissingSiteKeepsCurrent()
{
    setting("General", "Site", kQuoted);
    start();
    frmMain *w = mainWindow();
    const QString caption = w->windowTitle();
    const QString label = w->lblLinksInView->text();
    // The name holds an apostrophe and double quotes, the two characters that delimit strings in a
    // criterion. The lookup must still end in a plain "not found", with one message and nothing in
    // the window changed.
    w->SelectSite(QStringLiteral("Nobody's \"site\""));
    QCOMPARE(m_dialogs->shown().size(), 1);
    // Compared character by character, including the blanks before the line breaks and the name's
    // own quotes inside the quoted name.
    QCOMPARE(m_dialogs->shown().first().text,
             QStringLiteral("Settings for site \"Nobody's \"site\"\" could not be retrieved.\r\n\r\n"
                            "If this problem persists, exit Pairweave and restart \r\n"
                            "the program.  If it still persists, try repairing the \r\n"
                            "database by selecting the Repair Database option in \r\n"
                            "the Tools menu."));
    QCOMPARE(iconOf(m_dialogs->shown().first().style), int(vbExclamation));
    QCOMPARE(m_dialogs->shown().first().title, QStringLiteral("Pairweave"));
    QCOMPARE(gsCurrentSite, kQuoted);
    QCOMPARE(w->selectedNode()->text(0), kQuoted);
    QCOMPARE(w->windowTitle(), caption);
    QCOMPARE(w->lblLinksInView->text(), label);
}

void tst_MainWindow::menusAndToolbarIdle()
{
    start();
    frmMain *w = mainWindow();
    struct Item {
        QAction *a;
        const char *text;
        bool enabled;
    };
    const Item items[] = {
        {w->ServicesMenuElement[0], "&Preview E-mail", false}, // the mail run is not installed here
        {w->ServicesMenuElement[1], "&Send E-mail", false},
        {w->ServicesMenuElement[2], "&Test Links", true},
        {w->ServicesMenuElement[8], "Print Set&up...", true},
        {w->ServicesMenuElement[10], "E&xit", true},
        {w->ToolsMenuElement[6], "Modifiy &Link Categories", false},
        {w->HelpMenuElement[0], "&Contents", true},
        {w->HelpMenuElement[4], "Show &Tip of the Day at Statup", true},
        {w->HelpMenuElement[11], "&About Pairweave Ultrel", true},
    };
    for (const Item &i : items) {
        // The texts are compared whole, so the & that marks each mnemonic is part of the
        // expectation.
        QCOMPARE(i.a->text(), QString::fromUtf8(i.text));
        QCOMPARE(i.a->isEnabled(), i.enabled);
    }
    QCOMPARE(w->HelpMenuElement[0]->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(!w->HelpMenuElement[4]->isChecked()); // ShowTips "No"
    // Indexed like the buttons, which count from 1, so entry 0 only fills the place. A null entry
    // stands for a position without an action: 4 is the link test, 5 has none, 6 is Stop.
    const char *tips[] = {nullptr, "Preview E-Mail", "Send E-mail", nullptr, "Test Links", nullptr,
                          "Stop sending e-mails or testing links", nullptr, "E-mail Templates", "Program Options",
                          nullptr, "Help for main screen"};
    for (int i = 1; i <= 11; ++i) {
        if (!tips[i]) {
            QVERIFY(!w->BigToolBarButtons[size_t(i)]);
            continue;
        }
        QCOMPARE(w->BigToolBarButtons[size_t(i)]->toolTip(), QString::fromLatin1(tips[i]));
        QCOMPARE(w->BigToolBar->widgetForAction(w->BigToolBarButtons[size_t(i)])->accessibleName(),
                 QString::fromLatin1(tips[i]));
        QVERIFY(!w->BigToolBarButtons[size_t(i)]->icon().isNull());
    }
    QVERIFY(!w->BigToolBarButtons[6]->isEnabled()); // Stop only while busy
    QVERIFY(w->BigToolBarButtons[4]->isEnabled());
    QVERIFY(w->BigToolBarButtons[11]->isEnabled());
    // Help for the main screen, and the maker's pages.
    w->BigToolBar_ButtonClick(11);
    QCOMPARE(m_help->requests().last().context, 108);
    w->PWVOnline_Click(1);
    w->PWVOnline_Click(2);
    w->Logo_Click();
    // Each arg() fills the lowest marker still left, so version 1.2.3 would ask for rel123.htm.
    // The list also checks that the three calls opened one address each, in this order.
    QCOMPARE(m_opened, (QStringList{QStringLiteral("http://www.pairweave.example/support.htm"),
                                    QStringLiteral("http://www.pairweave.example/updates/rel%1%2%3.htm")
                                        .arg(App::Major()).arg(App::Minor()).arg(App::Revision()),
                                    QStringLiteral("http://www.pairweave.example/")}));
}

void tst_MainWindow::busyStateAroundARun_data()
{
    QTest::addColumn<bool>("throws");
    QTest::newRow("run ends normally") << false;
    QTest::newRow("run throws") << true;
}

// Both rows share the same final checks, so the busy state has to be undone on the way out of an
// exception as well, and the exception must not leave the menu handler.
void tst_MainWindow::busyStateAroundARun()
{
    QFETCH(bool, throws);
    // Repair installed, so that its item is enabled when idle and only the
    // run disables it.
    int repairs = 0;
    MainCommands c = mainCommands();
    c.repairDatabase = [&repairs] { ++repairs; };
    setMainCommands(c);
    start();
    frmMain *w = mainWindow();
    QVERIFY(w->ToolsMenuElement[3]->isEnabled());
    m_probe.throwInside = throws;
    // Stop, pane, tools and logo start with the opposite of what is expected during a run, so a
    // callback that never ran cannot pass for a correct busy state.
    struct Seen {
        bool stop = false, test = false, preview = false, pane = true, tools = true, logo = false;
        int pointer = 0;
        int mode = 0;
    } seen;
    m_probe.during = [&seen](frmMain &m) {
        seen.stop = m.BigToolBarButtons[6]->isEnabled();
        // Joined with "or" because the link test can be started from the toolbar and from the
        // menu: one of them left enabled is enough to fail.
        seen.test = m.BigToolBarButtons[4]->isEnabled() || m.ServicesMenuElement[2]->isEnabled();
        seen.preview = m.ServicesMenuElement[0]->isEnabled();
        seen.pane = m.TopRightPane->isEnabled();
        seen.tools = m.ToolsMenuElement[3]->isEnabled();
        seen.logo = m.LogoTimer->isActive();
        seen.pointer = Screen::mousePointer();
        seen.mode = m.gridLinkList->selectType();
        // A second run asked for meanwhile is refused, and so is a repair.
        m.ServicesMenuElement_Click(2);
        m.ToolsMenuElement_Click(3);
    };
    const bool pathBefore = w->ServicesMenuElement[8]->isEnabled();
    w->ServicesMenuElement_Click(2);
    // Still one check and one run although the callback asked for a second, so the refusal comes
    // even before the rules are checked.
    QCOMPARE(m_checks, 1);
    QCOMPARE(m_probe.runs, 1);
    QVERIFY(seen.stop);
    QVERIFY(!seen.test);
    QVERIFY(!seen.preview);
    QVERIFY(!seen.pane);
    QVERIFY(!seen.tools);
    QCOMPARE(repairs, 0);
    QCOMPARE(seen.pointer, int(vbArrowHourglass));
    QCOMPARE(seen.mode, int(grid::SelectSingleRow));
    QVERIFY(seen.logo);
    // Everything comes back as it was.
    QVERIFY(!w->BigToolBarButtons[6]->isEnabled());
    QVERIFY(w->BigToolBarButtons[4]->isEnabled());
    QVERIFY(w->ServicesMenuElement[2]->isEnabled());
    QVERIFY(!w->ServicesMenuElement[0]->isEnabled()); // was disabled before, stays so
    QCOMPARE(w->ServicesMenuElement[8]->isEnabled(), pathBefore);
    QVERIFY(w->TopRightPane->isEnabled());
    QVERIFY(w->ToolsMenuElement[3]->isEnabled());
    QVERIFY(!w->LogoTimer->isActive());
    QCOMPARE(w->logoPicture(), 1);
    QCOMPARE(Screen::mousePointer(), int(vbDefault));
    // The grid is limited to single-row selection during the run and must get its multi-row mode
    // back afterwards.
    QCOMPARE(w->gridLinkList->selectType(), int(grid::SelectMultiRow));
    QVERIFY(!w->busy().running());
}

void tst_MainWindow::stopIsNotLostAndNextRunClearsIt()
{
    start();
    frmMain *w = mainWindow();
    bool stopSeen = false;
    // A failed QVERIFY in such a callback returns from the lambda, not from the test function: the
    // run goes on, and the test is marked as failed.
    m_probe.during = [&](frmMain &m) {
        m.BigToolBarButtons[6]->trigger();
        QVERIFY(!m.BigToolBarButtons[6]->isEnabled());
        // Another toolbar command during the run leaves the stop standing.
        m.BigToolBar_ButtonClick(11);
        stopSeen = gbStopRequested;
    };
    w->BigToolBar_ButtonClick(4);
    QVERIFY(stopSeen);
    QVERIFY(gbStopRequested); // stays set after the run
    bool clearedAtStart = false;
    // Replaces the first callback. It reads the flag inside the second run, where the stop left
    // over from the first must already be gone, or that run would end at once.
    m_probe.during = [&](frmMain &) { clearedAtStart = !gbStopRequested; };
    w->ServicesMenuElement_Click(2);
    QVERIFY(clearedAtStart);
    QCOMPARE(m_probe.runs, 2);
}

void tst_MainWindow::cancelledCheckStartsNothing()
{
    start();
    frmMain *w = mainWindow();
    m_checkAnswer = false;
    w->ServicesMenuElement_Click(2);
    QCOMPARE(m_checks, 1);
    QCOMPARE(m_probe.runs, 0);
    QVERIFY(!w->LogoTimer->isActive());
    // No frame was advanced, so the cancelled check came before the busy state with its logo was
    // entered.
    QCOMPARE(w->logoFrame(), 0);
    QVERIFY(w->BigToolBarButtons[4]->isEnabled());
}

// A close during a run is refused and turned into a stop request. The window closes by itself once
// the run has ended, and only then are the database closed and the settings stored.
void tst_MainWindow::closeDuringRunWaitsForIt()
{
    start();
    // A QPointer becomes null when the window is deleted, which happens while this test is still
    // looking at it.
    QPointer<frmMain> w = mainWindow();
    // Stays at -1 if the callback never got that far. Otherwise it is 1 while the settings file
    // written by init() still exists, and 0 if it is gone.
    int savesDuringRun = -1;
    m_probe.during = [&](frmMain &m) {
        QVERIFY(!Forms::Unload(&m, vbFormControlMenu));
        QVERIFY(gbStopRequested);
        QVERIFY(Forms::isLoaded(&m));
        QVERIFY(gDB.isOpen()); // nothing the run uses went away
        savesDuringRun = QFileInfo::exists(settingsFilePath(App::ProductName())) ? 1 : 0;
        // Changed after the refused close. Finding this value in the settings at the end shows
        // that they were stored by the later close, not by the first attempt.
        gsCurrentSite = QStringLiteral("Remembered at the close");
    };
    w->ServicesMenuElement_Click(2);
    QCOMPARE(savesDuringRun, 1);
    // Polls while events are processed, because the postponed close may need the event loop after
    // the run has returned.
    QTRY_VERIFY(!Forms::isLoaded(w));
    QVERIFY(!gDB.isOpen());
    QCOMPARE(GetSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("Site")),
             QStringLiteral("Remembered at the close"));
    QTRY_COMPARE(m_quits, 1);
}

void tst_MainWindow::logoContinuesAcrossRuns()
{
    start();
    frmMain *w = mainWindow();
    m_probe.during = [](frmMain &m) {
        // The timer's handler is called directly, so the frame count does not depend on how long
        // the run takes. The counter goes on from 5 to 10 in the second run, although the resting
        // picture is shown in between.
        for (int i = 0; i < 5; ++i)
            m.LogoTimer_Timer();
    };
    w->ServicesMenuElement_Click(2);
    QCOMPARE(w->logoFrame(), 5);
    QCOMPARE(w->logoPicture(), 1); // frame 1 shows between runs
    w->ServicesMenuElement_Click(2);
    QCOMPARE(w->logoFrame(), 10);
}

void tst_MainWindow::iconSizes()
{
    setting("Interface", "IconSize", QStringLiteral("0"));
    start();
    frmMain *w = mainWindow();
    const double dpi = Screen::logicalDpiX();
    QList<int> strip;
    for (int size : {0, 1, 2}) {
        w->ToolbarPopupMenuSub_Click(size);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w->ToolbarPopupMenuSub[size_t(i)]->isChecked(), i == size);
        QCOMPARE(gSettings.IconSize, qint16(size));
        const int toolbar = pixelsToTwips(w->BigToolBar->sizeHint().height(), dpi);
        // The strip is the toolbar's height plus 105 twips, and the left pane begins where it
        // ends. A toolbar of 40 pixels at 96 dpi is 600 twips, so both values would be 705.
        QCOMPARE(w->geometryTwips().TopToolbar.height, toolbar + 105);
        QCOMPARE(w->geometryTwips().TopLeftPane.top, toolbar + 105);
        strip << w->geometryTwips().TopToolbar.height;
    }
    QVERIFY(strip[0] < strip[1]);
    QVERIFY(strip[1] < strip[2]);
    // An unknown size changes neither the checks nor the pictures.
    w->ToolbarPopupMenuSub_Click(7);
    // Index 2 is still checked from the last pass of the loop above.
    QVERIFY(w->ToolbarPopupMenuSub[2]->isChecked());
}

void tst_MainWindow::tipsToggleAndEmptyLog()
{
    start();
    frmMain *w = mainWindow();
    w->HelpMenuElement[4]->trigger();
    QVERIFY(w->HelpMenuElement[4]->isChecked());
    QCOMPARE(gSettings.ShowTips, QStringLiteral("Yes"));
    w->HelpMenuElement[4]->trigger();
    QVERIFY(!w->HelpMenuElement[4]->isChecked());
    QCOMPARE(gSettings.ShowTips, QStringLiteral("No"));

    for (int i = 0; i < 3; ++i)
        w->ResultButtons_Click(i);
    QCOMPARE(m_dialogs->shown().size(), 3);
    for (const ShownDialog &d : m_dialogs->shown())
        QCOMPARE(d.text, QStringLiteral("The results log is empty."));
    w->txtResults->setText(QStringLiteral("a line"));
    // With text in the log the third button empties it without asking, so the count of dialogs
    // stays at the three from the empty log.
    w->ResultButtons[2]->click();
    QVERIFY(w->txtResults->Text().isEmpty());
    QCOMPARE(m_dialogs->shown().size(), 3);

    w->chkShowURL->click();
    QCOMPARE(gSettings.ShowURL, qint16(1));
}

void tst_MainWindow::rightClickKeepsCurrentSite()
{
    start();
    frmMain *w = mainWindow();
    // The node "No Links", which is not the current site, because without a saved site the load
    // selected the first node.
    QTreeWidgetItem *other = w->SiteList->topLevelItem(2);
    const QPoint p = w->SiteList->visualItemRect(other).center();
    // The popup menu opens on the release; close it at once.
    QTimer::singleShot(50, [w] {
        // The timer is armed before the mouse events, since a menu shown with exec() keeps its
        // caller waiting until it closes. The second branch covers a menu that is not the active
        // popup.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        else
            w->SitesMenu->close();
    });
    QTest::mousePress(w->SiteList->viewport(), Qt::RightButton, {}, p);
    QTest::mouseRelease(w->SiteList->viewport(), Qt::RightButton, {}, p);
    QCOMPARE(w->selectedNode()->text(0), gsCurrentSite);
    QCOMPARE(gsCurrentSite, kLong);
    QVERIFY(!w->SitesMenuElement[7]->isVisible());
    // A left click makes the clicked site current.
    QTest::mouseClick(w->SiteList->viewport(), Qt::LeftButton, {}, p);
    QCOMPARE(gsCurrentSite, QStringLiteral("No Links"));
}

void tst_MainWindow::treeRefusedWhileBusy()
{
    start();
    frmMain *w = mainWindow();
    QString during;
    m_probe.during = [&](frmMain &m) {
        const QPoint p = m.SiteList->visualItemRect(m.SiteList->topLevelItem(1)).center();
        QTest::mouseClick(m.SiteList->viewport(), Qt::LeftButton, {}, p);
        // Taken right after the click and before HighLightLink(), so it tells the refused click
        // apart from the change that the run makes itself.
        during = gsCurrentSite;
        // The run itself still makes each link's site current.
        m.HighLightLink(QStringLiteral("No Links"), 12345);
    };
    w->ServicesMenuElement_Click(2);
    QCOMPARE(during, kLong);
    QCOMPARE(gsCurrentSite, QStringLiteral("No Links"));
    QCOMPARE(w->selectedNode()->text(0), QStringLiteral("No Links"));
}

void tst_MainWindow::closeStoresGeometryAndState()
{
    setting("Interface", "PaneTop", QStringLiteral("3000"));
    setting("Interface", "PaneLeft", QStringLiteral("2500"));
    start();
    frmMain *w = mainWindow();
    QCOMPARE(w->geometryTwips().imgHorzSplitter.top, 3000);
    QCOMPARE(w->geometryTwips().imgVertSplitter.left, 2500);
    // Making the window higher moves the splitter by half the change.
    const int before = w->geometryTwips().imgHorzSplitter.top;
    const double dpi = Screen::logicalDpiY();
    w->resize(w->width(), w->height() + 100);
    // At 96 dpi 100 pixels are 1500 twips, so a splitter at 3000 should come to rest at 3000 + 750
    // = 3750. The check polls, because the resize may reach the layout only after events are
    // processed.
    const int change = pixelsToTwips(100, dpi);
    QTRY_COMPARE(w->geometryTwips().imgHorzSplitter.top, before + change / 2);
    // Minimized before the close, so the stored pane positions must be those of the window before
    // it was minimized. PaneLeft stays at 2500, because only the height was changed.
    w->showMinimized();
    Forms::Unload(w);
    QCOMPARE(GetSetting(App::ProductName(), QStringLiteral("Interface"), QStringLiteral("WindowState")), QStringLiteral("1"));
    QCOMPARE(GetSetting(App::ProductName(), QStringLiteral("Interface"), QStringLiteral("PaneTop")), QString::number(before + change / 2));
    QCOMPARE(GetSetting(App::ProductName(), QStringLiteral("Interface"), QStringLiteral("PaneLeft")), QStringLiteral("2500"));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
