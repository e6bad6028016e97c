// The site operations of the real main window over a fixture database:
// new, copy, rename in place and by menu, delete, the keys and the double
// click, each checked in the tree, the caption, the link view and the
// database; failures forced in the middle of a rename or a delete.
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/LinkViewState.h"
#include "mainwindow/MainCommands.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/SingleInstance.h"
#include "platform/settings/SettingsStore.h"
#include "platform/system/Help.h"
#include "records/Records.h"
#include "records/SiteNames.h"
#include "records/UserScript.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

using namespace vb;

namespace {

const QString kTitle = QStringLiteral("Pairweave Ultrel");
// Message boxes carry the application's title.
const QString kAppTitle = QStringLiteral("Pairweave");
// With the eight characters of "Copy of " in front, this name grows to 8 + 45 = 53, past the 50
// that a site name may have. The test of the refused copy depends on that.
const QString kLong = QString(45, QLatin1Char('L'));
// Order and content both matter. The tests compare this list with the whole tree and work by
// position, "Shop" being first and "Copy (2) of Shop" third. The two copies already present make
// the next copy of "Shop" the third one.
const QStringList kSites{"Shop", "Copy of Shop", "Copy (2) of Shop", "Other", "Fifth", kLong};

QString dbPath() { return App::PathOf(QStringLiteral("Data/Tandrel.mdb")); }

// Sites with one link of each status; "Shop" and "Other" with categories.
void prepareProgramFolder(const QStringList &sites)
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    // QFile::copy does not overwrite, so the folder must not hold a database from an earlier test
    // when this runs.
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Data/Tandrel.mdb")), dbPath());
    // A copied file takes over the permissions of its source. Without write permission the fixture
    // rows below could not be added.
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel.hlp")),
        App::PathOf(QStringLiteral("Tandrel.hlp")));
    // The rows are written through a workspace of their own, which is closed again before start()
    // runs Main().
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(dbPath(), false, false, fixtures::kConnect);
    for (const QString &s : sites)
        fixtures::addSiteWithLinks(d, s);
    dao::Recordset c = d.OpenRecordset(QStringLiteral("tblCategory"));
    // "Shop" stands here twice on purpose: it gets two category rows and "Other" one, the counts
    // that the rename and delete tests expect.
    for (const char *site : {"Shop", "Shop", "Other"}) {
        c.AddNew();
        c.setValue(QStringLiteral("SiteID"), QString::fromLatin1(site));
        c.setValue(QStringLiteral("Category"), QStringLiteral("Cat of ") + QString::fromLatin1(site));
        c.Update();
    }
    c.Close();
    d.Close();
    ws.Close();
}

// Writes under the product name whose settings file init() removes, so a value set here lasts for
// one test. It has to be called before Main() to count at start-up.
void setting(const char *section, const char *key, const QString &value)
{
    SaveSetting(App::ProductName(), QString::fromLatin1(section), QString::fromLatin1(key), value);
}

// Gives null when the form is not loaded or is of another class; start() checks for that once, and
// the tests then use the pointer directly.
frmMain *mainWindow() { return qobject_cast<frmMain *>(Forms::byName(QStringLiteral("frmMain"))); }

// Reads the top level of the tree in its order. A node whose stored key is not its text comes out
// as a marker, so a comparison with the expected names fails at exactly that node.
QStringList nodeTexts(QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *n = tree->topLevelItem(i);
        // Key and text always agree.
        out << (n->data(0, Qt::UserRole).toString() == n->text(0) ? n->text(0) : QStringLiteral("<key differs>"));
    }
    return out;
}

// How many rows of a table have a field equal to a value (letter case
// counts here, so a rename that only changed case would show).
int countWhere(const QString &table, const QString &field, const QString &value)
{
    // Works through gDB, so it can be used only once Main() has run. The whole table is read and
    // compared here instead of in SQL, and names with quotes need no escaping. The count is asked
    // first because DAO raises an error when MoveFirst meets an empty recordset.
    int n = 0;
    dao::Recordset rs = gDB.OpenRecordset(table);
    if (rs.RecordCount() > 0)
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            if (rs.value(field).toString() == value)
                ++n;
    rs.Close();
    return n;
}

// Puts title, text and icon number into one string, so that a single comparison covers the whole
// box: a refused copy gives "Pairweave|Could not copy site.|0".
QString box(const ShownDialog &d)
{
    return QStringLiteral("%1|%2|%3").arg(d.title, d.text).arg(iconOf(d.style));
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row. A test calls start() for a
// fresh database and the real start-up, queues the answers to the boxes it expects, acts through
// the window, and then compares tree, caption and tables. The two pointers are created in init()
// and deleted in cleanup().
class tst_SiteOps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void copyNamesTheCopyAndOpensItsLabel();
    void copyWithTooLongNameWritesNothing();
    void renameChecks_data();
    void renameChecks();
    void renameFailureLeavesEverything();
    void renameByMenuInPlace();
    void deleteSelectsTheNodeBefore();
    void deleteOnlySite();
    void deleteFailureLeavesEverything();
    void newSiteByMenu_data();
    void newSiteByMenu();
    void keysAndDoubleClick();
    void commandsWithoutSites();

private:
    void start(const QStringList &sites = kSites);
    void select(const QString &site);
    void checkCurrent(const QString &site);
    ScriptedDialogs *m_dialogs = nullptr;
    sys::RecordingHelp *m_help = nullptr;
};

void tst_SiteOps::init()
{
    // The old file goes first, so that just the values set below are there when the program
    // starts.
    QFile::remove(settingsFilePath(App::ProductName()));
    setting("General", "LastEntry", QStringLiteral("2026-12-01 10:00:00"));
    setting("General", "ShowTips", QStringLiteral("No"));
    setting("General", "AutoBackup", QStringLiteral("No"));
    setting("General", "HideInactiveDeclined", QStringLiteral("0"));
    // This is the site that is current after the start, and the copy test uses it without
    // selecting anything. When the name is not in the database, as in deleteOnlySite(), the site
    // that exists becomes current instead.
    setting("General", "Site", QStringLiteral("Shop"));
    // These globals outlive a test. cleanup() leaves gbExiting set, so the next start would begin
    // in the exiting state without this line.
    gbExiting = gbRestarting = gbRestartNeeded = gbStopRequested = false;
    gsCurrentSite.clear();
    // An answer has to be queued here before the step that opens its box, because the box is
    // answered while that step is still running.
    m_dialogs = new ScriptedDialogs;
    m_help = new sys::RecordingHelp;
    // Empty hooks take the place of quitting and ending, so that such a request does not stop the
    // test process.
    Forms::setQuitHook([] {});
    setEndNowHook([] {});
    setMainCommands({});
    // Splash and main window are the real ones; the third entry is an empty function.
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, [] {}});
}

void tst_SiteOps::cleanup()
{
    // A box that no test had an answer for is reported here with its text, so a stray message
    // fails the test even if all its own comparisons passed.
    QStringList unexpected;
    for (const ShownDialog &d : m_dialogs->unexpected())
        unexpected << d.text;
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QStringLiteral(" | "))));
    // The flag is set before the forms are unloaded, and init() lowers it again for the next test.
    gbExiting = true;
    for (QWidget *w : Forms::all())
        Forms::Unload(w);
    // Objects passed to deleteLater() live until their event is delivered. Delivering it here
    // destroys them while the database is still open and the dialogs still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    // Assigning empty objects drops the handles of the closed database, so the next Main() starts
    // without them.
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    delete m_help;
    delete m_dialogs;
    Forms::setQuitHook(nullptr);
    setEndNowHook(nullptr);
    // renameChecks() changes this global and init() does not touch it. Left at 2, the next test
    // would count only part of the links in its view.
    giStatusFilter = -1;
}

// The folder must be ready before Main(), which opens the database in it. If no main window comes
// up, the texts of the boxes shown so far become the failure message and tell why.
void tst_SiteOps::start(const QStringList &sites)
{
    prepareProgramFolder(sites);
    Main();
    QStringList shown;
    for (const ShownDialog &d : m_dialogs->shown())
        shown << d.text;
    QVERIFY2(mainWindow(), qPrintable(shown.join(QStringLiteral(" | "))));
}

void tst_SiteOps::select(const QString &site)
{
    frmMain *w = mainWindow();
    // Marking the node and opening the site are separate calls, and both are made so that tree and
    // link view agree. The site must be in the tree already.
    w->selectNode(w->nodeByKey(site));
    w->SelectSite(site);
    QCOMPARE(gsCurrentSite, site);
}

// Checks that every place naming the current site agrees: the global, the node's text and key, the
// caption and the link count. The expected count covers links of every status, so this holds only
// while giStatusFilter is -1; with the filter at 2 the view shows one link of six and the
// comparison would fail.
void tst_SiteOps::checkCurrent(const QString &site)
{
    frmMain *w = mainWindow();
    QCOMPARE(gsCurrentSite, site);
    QVERIFY(w->selectedNode());
    QCOMPARE(w->selectedNode()->text(0), site);
    QCOMPARE(w->selectedNode()->data(0, Qt::UserRole).toString(), site);
    QCOMPARE(w->windowTitle(), kTitle + QStringLiteral("    [Site: ") + site + u']');
    QCOMPARE(w->lblLinksInView->text(),
        QStringLiteral("[ %1 link(s) in current view ]").arg(countWhere("tblLinkList", "SiteName", site)));
}

void tst_SiteOps::copyNamesTheCopyAndOpensItsLabel()
{
    start();
    frmMain *w = mainWindow();
    // No site is selected first: the copy is made of "Shop", which the settings made current.
    w->SitesMenuElement[2]->trigger();
    // "Copy of Shop" and "Copy (2) of Shop" are taken, so 3 is the first free number.
    const QString copy = QStringLiteral("Copy (3) of Shop");
    QCOMPARE(nodeTexts(w->SiteList), kSites + QStringList{copy});
    checkCurrent(copy);
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ 0 link(s) in current view ]")); // links are not copied
    QCOMPARE(countWhere("tblSites", "SiteID", copy), 1);
    QCOMPARE(countWhere("tblCategory", "SiteID", copy), 0);
    // The copy's label is open for its name; Enter renames it.
    auto *editor = w->SiteList->findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    editor->setText(QStringLiteral("Shop Two"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The rename may finish only when the event loop runs again, so this waits for the new name
    // instead of reading it at once.
    QTRY_COMPARE(gsCurrentSite, QStringLiteral("Shop Two"));
    QCOMPARE(nodeTexts(w->SiteList), kSites + QStringList{"Shop Two"});
    checkCurrent(QStringLiteral("Shop Two"));
    // The old name must be gone as well: the label renames the copy's row and does not add a
    // second one.
    QCOMPARE(countWhere("tblSites", "SiteID", copy), 0);
    QCOMPARE(countWhere("tblSites", "SiteID", "Shop Two"), 1);
    QVERIFY(m_dialogs->shown().isEmpty());
}

void tst_SiteOps::copyWithTooLongNameWritesNothing()
{
    start();
    frmMain *w = mainWindow();
    select(kLong);
    m_dialogs->answer(vbOK);
    // Called directly, not through the menu, because the return value is part of what is tested.
    QVERIFY(!w->CopySite());
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(box(m_dialogs->shown().first()), kAppTitle + QStringLiteral("|Could not copy site.|0"));
    QCOMPARE(nodeTexts(w->SiteList), kSites);
    // The refusal has to come before anything is written, so neither the tree nor the table may
    // know the 53-character name.
    QCOMPARE(countWhere("tblSites", "SiteID", QStringLiteral("Copy of ") + kLong), 0);
    checkCurrent(kLong);
}

// The message column steers the test: empty means that the rename succeeds, "-" that it is
// cancelled with no box, and other text is the message expected in the box.
void tst_SiteOps::renameChecks_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("tab");         // giStatusFilter while renaming
    QTest::addColumn<QString>("message"); // empty: renamed, or cancelled silently when label is empty
    const QString fifty = QString(50, QLatin1Char('x'));
    QTest::newRow("empty: cancelled without a word") << "" << -1 << "-";
    // This row and the next pin the limit from both sides: 51 characters are refused and 50
    // accepted.
    QTest::newRow("51 characters") << QString(51, QLatin1Char('x')) << -1 << sitenames::tooLongText();
    QTest::newRow("50 characters pass") << fifty << -1 << "";
    // The small letters and the trailing blank show that a label is compared with the reserved
    // name regardless of case and of blanks at its end.
    QTest::newRow("reserved in lower case with a blank") << "*new " << -1 << sitenames::reservedText();
    QTest::newRow("another site in other letter case") << "OTHER" << -1 << sitenames::inUseText();
    QTest::newRow("another site with trailing blanks") << "Other  " << -1 << sitenames::inUseText();
    // The check makes no exception for the site being renamed, so its own name counts as in use,
    // and so does a mere change of case in the next row.
    QTest::newRow("its own name unchanged") << "Shop" << -1 << sitenames::inUseText();
    QTest::newRow("its own name in other case") << "shop" << -1 << sitenames::inUseText();
    // The quotes would end a string in carelessly built SQL, and the dash and the check mark lie
    // outside Latin-1. The name must come back from the tables unchanged.
    QTest::newRow("quotes and non-ASCII") << "Shop \"Nº 1\" – ✓" << -1 << "";
    // With this filter the view holds one of the six links. The row shows that a rename reaches
    // the database rows and not just the links in view.
    QTest::newRow("from the Active tab every status follows") << "Shop Renamed" << 2 << "";
}

void tst_SiteOps::renameChecks()
{
    QFETCH(QString, label);
    QFETCH(int, tab);
    QFETCH(QString, message);
    start();
    frmMain *w = mainWindow();
    // The filter is set before the site is selected, so that the link view is filled under it.
    giStatusFilter = qint16(tab);
    select(QStringLiteral("Shop"));
    const bool renamed = message.isEmpty();
    if (!renamed && message != QLatin1String("-"))
        m_dialogs->answer(vbOK);
    bool cancel = false;
    // The handler is called without an open editor. The node's new text found below therefore
    // comes from the handler itself and not from the tree's own editing.
    w->SiteList_AfterLabelEdit(cancel, label);
    QCOMPARE(cancel, !renamed);
    if (!renamed) {
        QCOMPARE(m_dialogs->shown().size(), message == QLatin1String("-") ? 0 : 1);
        if (message != QLatin1String("-"))
            QCOMPARE(box(m_dialogs->shown().first()), kAppTitle + u'|' + message + QStringLiteral("|48"));
        QCOMPARE(nodeTexts(w->SiteList), kSites);
        checkCurrent(QStringLiteral("Shop"));
        QCOMPARE(countWhere("tblLinkList", "SiteName", "Shop"), 6);
        return;
    }
    QVERIFY(m_dialogs->shown().isEmpty());
    QStringList sites = kSites;
    sites[0] = label;
    QCOMPARE(nodeTexts(w->SiteList), sites);
    // checkCurrent() is not used here, since it expects all links in the view and the row with
    // filter 2 shows one.
    QCOMPARE(gsCurrentSite, label);
    QCOMPARE(w->windowTitle(), kTitle + QStringLiteral("    [Site: ") + label + u']');
    // The site, all six links and both categories carry the new name.
    QCOMPARE(countWhere("tblSites", "SiteID", label), 1);
    QCOMPARE(countWhere("tblLinkList", "SiteName", label), 6);
    QCOMPARE(countWhere("tblCategory", "SiteID", label), 2);
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Shop"), 0);
    QCOMPARE(countWhere("tblCategory", "SiteID", "Shop"), 0);
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ %1 link(s) in current view ]").arg(tab == 2 ? 1 : 6));
    // The tab of all links then shows every link under the new name, and
    // the node finds the renamed site.
    giStatusFilter = -1;
    // Changing the filter variable alone does not refill the view; selecting the same site again
    // does.
    w->SelectSite(w->selectedNode()->text(0));
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ 6 link(s) in current view ]"));
    QCOMPARE(w->nodeByKey(label), w->selectedNode());
}

// ABORT in SQLite undoes only the statement that failed and leaves earlier updates in the
// transaction. Finding six links and two categories still under "Shop" thus proves that the
// program rolled the rest back.
void tst_SiteOps::renameFailureLeavesEverything()
{
    start();
    frmMain *w = mainWindow();
    select(QStringLiteral("Shop"));
    // The site row is written last, after the links and the categories.
    gDB.Execute(QStringLiteral(
        "CREATE TRIGGER failRename BEFORE UPDATE OF SiteID ON tblSites BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    m_dialogs->answerWindow([](QDialog &) {}); // the error report
    bool cancel = false;
    w->SiteList_AfterLabelEdit(cancel, QStringLiteral("Shop Moved"));
    // Cancel tells the tree to drop the typed text, so that the label stays in step with the
    // unchanged database.
    QVERIFY(cancel);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().kind, DialogKind::Window);
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Shop"), 6);
    QCOMPARE(countWhere("tblCategory", "SiteID", "Shop"), 2);
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Shop Moved"), 0);
    QCOMPARE(countWhere("tblCategory", "SiteID", "Shop Moved"), 0);
    QCOMPARE(countWhere("tblSites", "SiteID", "Shop"), 1);
    QCOMPARE(nodeTexts(w->SiteList), kSites);
    checkCurrent(QStringLiteral("Shop"));
    // A transaction left open would take in all later writes, so the depth must be back at zero.
    QCOMPARE(gWorkspace.transactionDepth(), 0);
}

void tst_SiteOps::renameByMenuInPlace()
{
    start();
    frmMain *w = mainWindow();
    select(QStringLiteral("Other"));
    w->SitesMenuElement[3]->trigger();
    auto *editor = w->SiteList->findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("Other"));
    // The apostrophe is there to show that the name survives as a value in the updates of all
    // three tables.
    editor->setText(QStringLiteral("Other's New Name"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(gsCurrentSite, QStringLiteral("Other's New Name"));
    checkCurrent(QStringLiteral("Other's New Name"));
    QCOMPARE(countWhere("tblCategory", "SiteID", "Other's New Name"), 1);
    // A refused label keeps the old text on the node.
    w->SitesMenuElement[3]->trigger();
    // The editor is looked up again because the tree makes a new one for each edit; the earlier
    // pointer may be dangling.
    editor = w->SiteList->findChild<QLineEdit *>();
    QVERIFY(editor && editor->isVisible());
    // Differs from the existing "Fifth" in case only, which is enough to be refused.
    editor->setText(QStringLiteral("fifth"));
    m_dialogs->answer(vbOK);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text, sitenames::inUseText());
    // The box appears before the handler has returned, so the node's text is waited for
    // separately.
    QTRY_COMPARE(w->selectedNode()->text(0), QStringLiteral("Other's New Name"));
    checkCurrent(QStringLiteral("Other's New Name"));
}

void tst_SiteOps::deleteSelectsTheNodeBefore()
{
    start();
    frmMain *w = mainWindow();
    select(QStringLiteral("Copy (2) of Shop"));
    // No: nothing happens.
    m_dialogs->answer(vbNo);
    // The title names the site to be deleted, so the user sees which one it is before answering.
    w->SitesMenuElement[5]->trigger();
    QCOMPARE(box(m_dialogs->shown().first()),
        QStringLiteral("Delete Site \"Copy (2) of Shop\"|By deleting this site, all corresponding links in your "
                       "reciprocal link list will be removed.\r\n\r\nDo you wish to continue?|32"));
    QCOMPARE(nodeTexts(w->SiteList), kSites);
    // The third of six: the second becomes current.
    m_dialogs->answer(vbYes);
    w->SitesMenuElement[5]->trigger();
    QCOMPARE(nodeTexts(w->SiteList), (QStringList{"Shop", "Copy of Shop", "Other", "Fifth", kLong}));
    checkCurrent(QStringLiteral("Copy of Shop"));
    QCOMPARE(countWhere("tblSites", "SiteID", "Copy (2) of Shop"), 0);
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Copy (2) of Shop"), 0);
    // The first: the new first becomes current; its categories go too.
    select(QStringLiteral("Shop"));
    m_dialogs->answer(vbYes);
    // Goes through the button bar this time; its entry 5 has to do the same as entry 5 of the
    // menu.
    w->SiteButtonsButtons[5]->trigger();
    QCOMPARE(nodeTexts(w->SiteList), (QStringList{"Copy of Shop", "Other", "Fifth", kLong}));
    checkCurrent(QStringLiteral("Copy of Shop"));
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Shop"), 0);
    QCOMPARE(countWhere("tblCategory", "SiteID", "Shop"), 0);
    // The site next to it keeps its category and its six links, so the deletion is limited to the
    // one name.
    QCOMPARE(countWhere("tblCategory", "SiteID", "Other"), 1);
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Other"), 6);
}

void tst_SiteOps::deleteOnlySite()
{
    // The quotes in the name also go through the delete statements, not only through the rename.
    start({QStringLiteral("Alone \"here\"")});
    frmMain *w = mainWindow();
    QCOMPARE(gsCurrentSite, QStringLiteral("Alone \"here\""));
    m_dialogs->answer(vbYes);
    w->SitesMenuElement_Click(5);
    QCOMPARE(w->SiteList->topLevelItemCount(), 0);
    // With no site left the caption loses its "[Site: ...]" part altogether and does not show an
    // empty one.
    QCOMPARE(w->windowTitle(), kTitle);
    QCOMPARE(w->lblLinksInView->text(), QStringLiteral("[ 0 link(s) in current view ]"));
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Alone \"here\""), 0);
    // Every command that needs a site now says there is none.
    for (int i : {1, 2, 3, 5}) {
        m_dialogs->answer(vbOK);
        w->SitesMenuElement_Click(i);
        QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("There are no sites available."));
    }
}

void tst_SiteOps::deleteFailureLeavesEverything()
{
    start();
    frmMain *w = mainWindow();
    select(QStringLiteral("Other"));
    // The trigger stops the deletion of the site row, so what happens to links and categories
    // depends on the rollback.
    gDB.Execute(QStringLiteral(
        "CREATE TRIGGER failDelete BEFORE DELETE ON tblSites BEGIN SELECT RAISE(ABORT, 'forced'); END"));
    m_dialogs->answer(vbYes);
    m_dialogs->answerWindow([](QDialog &) {});
    w->SitesMenuElement_Click(5);
    // Two windows: the question answered with Yes, then the error report.
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(countWhere("tblLinkList", "SiteName", "Other"), 6);
    QCOMPARE(countWhere("tblCategory", "SiteID", "Other"), 1);
    QCOMPARE(countWhere("tblSites", "SiteID", "Other"), 1);
    QCOMPARE(nodeTexts(w->SiteList), kSites);
    checkCurrent(QStringLiteral("Other"));
    QCOMPARE(gWorkspace.transactionDepth(), 0);
}

void tst_SiteOps::newSiteByMenu_data()
{
    QTest::addColumn<QString>("finish"); // how the sheet is left
    QTest::addColumn<bool>("stored");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("Apply, then OK: one node") << "Apply+OK" << true;
    // Apply has stored the site already, so a later Cancel closes the sheet without taking it
    // back.
    QTest::newRow("Apply, then Cancel: one node") << "Apply+Cancel" << true;
    QTest::newRow("Cancel restores the site that was current") << "Cancel" << false;
}

void tst_SiteOps::newSiteByMenu()
{
    QFETCH(QString, finish);
    QFETCH(bool, stored);
    start();
    frmMain *w = mainWindow();
    select(QStringLiteral("Other"));
    // The first prompt asks for the name that becomes the key. The title typed into the sheet is
    // different on purpose, so that mixing up the two would show in the tree.
    m_dialogs->answerText(QStringLiteral("Newcomer"));
    UserScript user(QStringLiteral("frmSites"));
    user.set(QStringLiteral("txtSiteName"), QStringLiteral("Newcomer title"));
    user.set(QStringLiteral("txtHomePage"), QStringLiteral("http://newcomer.example/"));
    user.set(QStringLiteral("txtLinkPage"), QStringLiteral("http://newcomer.example/links.htm"));
    user.set(QStringLiteral("txtEmail"), QStringLiteral("me@newcomer.example"));
    user.set(QStringLiteral("txtHostName"), QStringLiteral("mail.newcomer.example"));
    user.set(QStringLiteral("txtMailPort"), QStringLiteral("25"));
    user.set(QStringLiteral("txtHTTPPort"), QStringLiteral("80"));
    for (const QString &b : finish.split(u'+'))
        user.click(b == QLatin1String("OK") ? PropertySheet::btnOK
                   : b == QLatin1String("Apply") ? PropertySheet::btnApply
                                                 : PropertySheet::btnCancel);
    // The script must be running before the menu entry is triggered, since the trigger returns
    // only when the sheet has been left.
    user.start();
    w->SitesMenuElement[0]->trigger();
    QVERIFY(!user.hung());
    QVERIFY(user.done());
    // The main window must accept input again once the sheet is closed, whichever button closed
    // it.
    QVERIFY(w->isEnabled());
    if (!stored) {
        QCOMPARE(nodeTexts(w->SiteList), kSites);
        checkCurrent(QStringLiteral("Other"));
        QCOMPARE(countWhere("tblSites", "SiteID", "Newcomer"), 0);
        return;
    }
    QCOMPARE(nodeTexts(w->SiteList), kSites + QStringList{"Newcomer"});
    checkCurrent(QStringLiteral("Newcomer"));
    QCOMPARE(countWhere("tblSites", "SiteID", "Newcomer"), 1);
    QCOMPARE(w->SiteCount, kSites.size() + 1);
}

void tst_SiteOps::keysAndDoubleClick()
{
    start();
    frmMain *w = mainWindow();
    select(QStringLiteral("Fifth"));
    w->SiteList->setFocus();
    // Delete asks about the current site.
    m_dialogs->answer(vbNo);
    QTest::keyClick(w->SiteList, Qt::Key_Delete);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().last().title, QStringLiteral("Delete Site \"Fifth\""));
    // Insert starts a new site: the name prompt.
    m_dialogs->answerText(std::nullopt);
    QTest::keyClick(w->SiteList, Qt::Key_Insert);
    QCOMPARE(m_dialogs->shown().last().kind, DialogKind::InputBox);
    QCOMPARE(gsCurrentSite, QStringLiteral("Fifth"));
    // Enter and a double click open the sheet on the current site.
    for (int round = 0; round < 2; ++round) {
        UserScript user(QStringLiteral("frmSites"));
        // This step runs while the sheet is open, the only time its key can be read; the Cancel
        // queued after it then closes the sheet.
        user.then([] {
            auto *s = qobject_cast<PropertySheet *>(Forms::byName(QStringLiteral("frmSites")));
            QVERIFY(s);
            QCOMPARE(s->keyText(), QStringLiteral("Fifth"));
        });
        user.click(PropertySheet::btnCancel);
        user.start();
        if (round == 0)
            QTest::keyClick(w->SiteList, Qt::Key_Return);
        else
            Q_EMIT w->SiteList->itemDoubleClicked(w->selectedNode(), 0);
        QVERIFY(user.done());
        QVERIFY(!user.hung());
    }
    // Still the delete question and the name prompt: opening the sheet twice is not recorded among
    // the dialogs.
    QCOMPARE(m_dialogs->shown().size(), 2);
}

void tst_SiteOps::commandsWithoutSites()
{
    start({});
    frmMain *w = mainWindow();
    QCOMPARE(w->SiteList->topLevelItemCount(), 0);
    for (int i : {1, 2, 3, 5}) {
        // The entries stay enabled with an empty tree; the message, not a greyed entry, tells the
        // user that there is no site.
        QVERIFY(w->SitesMenuElement[size_t(i)]->isEnabled());
        m_dialogs->answer(vbOK);
        w->SitesMenuElement[size_t(i)]->trigger();
        QCOMPARE(box(m_dialogs->shown().last()), kAppTitle + QStringLiteral("|There are no sites available.|64"));
    }
    QCOMPARE(m_dialogs->shown().size(), 4);
    // <Cancel> of the popup does nothing.
    w->SitesMenuElement_Click(7);
    QCOMPARE(m_dialogs->shown().size(), 4);
}

QTEST_MAIN(tst_SiteOps)
#include "tst_siteops.moc"
