// The housekeeping commands as the program installs them, driven from the
// real main window's Tools menu: the program restarts into the compacted,
// repaired or backed-up database, the options set the tips check mark, and
// nothing of it runs while a link test is under way.
#include "ProgramFixture.h"
#include "app/Commands.h"
#include "core/DatabaseFiles.h"
#include "core/MaintenanceFixture.h"
#include "core/FolderLists.h"
#include "core/frmBackupRestore.h"
#include "core/frmOptions.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "platform/runtime/App.h"
#include "platform/runtime/ComboBox.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/runtime/TextBox.h"
#include "platform/settings/SettingsStore.h"

#include <QAction>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

using namespace vb;

namespace {

// Looks the window up afresh on each call, so after a restart it yields the new window. A pointer
// taken earlier refers to the old one, which is why the restart tests call this again afterwards.
frmMain *mainWindow() { return qobject_cast<frmMain *>(Forms::byName(QStringLiteral("frmMain"))); }

// Body of the pretend link test. ProbeRun calls it from CheckLinks; while it is empty, a link test
// returns at once.
std::function<void(frmMain &)> g_during;

// Stands in for the real link test, so that a test can act at the moment one is running. setParent
// must come before CheckLinks, because m_parent is dereferenced there without a check.
class ProbeRun : public LinkTestRun {
public:
    void setStatusLog(QPlainTextEdit *) override {}
    void setParent(frmMain *parent) override { m_parent = parent; }
    void CheckLinks() override
    {
        if (g_during)
            g_during(*m_parent);
    }
    frmMain *m_parent = nullptr;
};

} // namespace

// Each test gets a program started by init() through Main() and ended by cleanup(). The pattern is
// to queue the dialog answers first, trigger a menu item, then compare what the dialogs showed and
// which main window is loaded.
class tst_Housekeeping : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void restartsIntoTheMaintainedDatabase_data();
    void restartsIntoTheMaintainedDatabase();
    void repairLossesOutliveTheRestart();
    void backupRestartsTheProgram();
    void optionsSetTheTipsMark();
    void refusedWhileALinkTestRuns();

private:
    // The database file inside the fresh home. init() fills it before Main() runs, and tests use
    // the path to inspect the file after a restart.
    QString m_db;
    ScriptedDialogs *m_dialogs = nullptr;
};

void tst_Housekeeping::init()
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    m_db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    QFile::copy(fixtures::copyPreparedMain(QStringLiteral("prepared")), m_db);
    {
        // The block closes the workspace and drops both handles before Main() runs, so the
        // fixture's own connection is gone by then. The two sites added here are the count checked
        // after a compact or repair; the quotes in the second name make that rebuild carry a name
        // with special characters.
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(m_db, false, false, fixtures::kConnect);
        fixtures::addSiteWithLinks(d, QStringLiteral("First"));
        fixtures::addSiteWithLinks(d, QStringLiteral("Second \"quoted\""));
        ws.Close();
    }
    QFile::remove(settingsFilePath(App::ProductName()));
    for (const char *key : {"ShowTips", "AutoBackup"})
        SaveSetting(App::ProductName(), QStringLiteral("General"), QString::fromLatin1(key), QStringLiteral("No"));
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("LastEntry"), QStringLiteral("2026-01-01 10:00:00"));
    // These globals outlive a test because all tests share one process, so a flag left set by one
    // restart would otherwise reach the next start.
    gbExiting = gbRestarting = gbRestartNeeded = gbBackupPrompted = false;
    m_dialogs = new ScriptedDialogs;
    Forms::setQuitHook([] {});
    setEndNowHook([] {});
    // Begins with the program's real commands and replaces just the two that a link test needs:
    // the run itself, and the rule check, which would otherwise open a window.
    MainCommands c = programCommands();
    c.newLinkTest = [] { return std::make_unique<ProbeRun>(); };
    c.checkTestRules = [](QWidget *) { return true; };
    setMainCommands(c);
    setProgramWindows({&frmSplash::showSplash, &frmMain::load, &frmBackupRestore::showModal});
    g_during = nullptr;
    // Comes last, since the start uses the database, settings, hooks and commands put in place
    // above.
    Main();
    QVERIFY(mainWindow());
}

void tst_Housekeeping::cleanup()
{
    // The program ends first, while the scripted dialogs and the empty quit hooks are still there
    // to take whatever the ending calls.
    programfixture::endProgram();
    delete m_dialogs;
    Forms::setQuitHook(nullptr);
    setEndNowHook(nullptr);
    setMainCommands({});
    Screen::setMousePointer(vbDefault);
}

void tst_Housekeeping::restartsIntoTheMaintainedDatabase_data()
{
    // "item" is an index into ToolsMenuElement; "done" is the text of the second dialog and
    // "notice" the title of the third.
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QString>("notice");
    QTest::newRow("compact") << 4 << "The Pairweave Ultrel database was successfully compacted." << "Compact Completed";
    QTest::newRow("repair") << 3 << "The Pairweave Ultrel database was successfully repaired." << "Repair Completed";
}

void tst_Housekeeping::restartsIntoTheMaintainedDatabase()
{
    QFETCH(int, item);
    QFETCH(QString, done);
    QFETCH(QString, notice);
    // A QPointer turns null when its window is destroyed, which is how the test later tells a
    // rebuilt main window from the old one kept alive.
    QPointer<frmMain> before = mainWindow();
    QVERIFY(before->ToolsMenuElement[size_t(item)]->isEnabled());
    // Answers are queued before the trigger because the dialogs come up inside it. They are used
    // in order: dialog 0 gets No, dialogs 1 and 2 get OK, so three are shown in all.
    m_dialogs->answer(vbNo);  // no backup first
    m_dialogs->answer(vbOK);  // done
    m_dialogs->answer(vbOK);  // will now restart
    before->ToolsMenuElement[size_t(item)]->trigger();
    QCOMPARE(m_dialogs->shown().size(), 3);
    QCOMPARE(m_dialogs->shown().at(1).text, done);
    QCOMPARE(m_dialogs->shown().at(2).text, QStringLiteral("Pairweave Ultrel will now restart."));
    QCOMPARE(m_dialogs->shown().at(2).title, notice);
    QVERIFY(m_dialogs->unexpected().isEmpty());
    // Deferred deletions wait for an event loop, and none runs here, so they are delivered by hand
    // before the old window is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new main window on the rebuilt file, with every site.
    QVERIFY(!before);
    frmMain *after = mainWindow();
    QVERIFY(after && after->loadFinished());
    QCOMPARE(after->SiteList->topLevelItemCount(), 2);
    QVERIFY(!gbRestartNeeded);
    QVERIFY(gDB.isOpen());
    QVERIFY(!QFileInfo::exists(dbfiles::compactName(m_db)));
    QVERIFY(dbfiles::checkDatabase(m_db, fixtures::kConnect).sound());
}

// A repair that could not save every row says so in the results log, and
// the lines are still there in the main window the restart builds.
void tst_Housekeeping::repairLossesOutliveTheRestart()
{
    // The program that init() started is ended so that the file can be damaged while it is not in
    // use; Main() then starts again on the damaged file.
    programfixture::endProgram();
    gbExiting = false;
    const QString sound = fixtures::copyPreparedMain(QStringLiteral("sound"));
    maintfix::addManyLinks(sound, 1500);
    QVERIFY2(maintfix::damageLinkTable(m_db, sound), "no page of the link table found to damage");
    Main();
    QPointer<frmMain> before = mainWindow();
    QVERIFY(before);
    // A marker that must not survive: the new window's log should hold the repair's lines and
    // nothing from the old window.
    before->txtResults->setPlainText(QStringLiteral("An earlier line"));

    m_dialogs->answer(vbNo); // no backup first
    m_dialogs->answer(vbOK); // repaired with losses
    m_dialogs->answer(vbOK); // will now restart
    before->ToolsMenuElement[3]->trigger();
    QVERIFY(m_dialogs->unexpected().isEmpty());
    QCOMPARE(m_dialogs->shown().size(), 3);
    QVERIFY2(m_dialogs->shown().at(1).text.contains(QStringLiteral("Rows lost from tblLinkList: ")),
             qPrintable(m_dialogs->shown().at(1).text));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!before);
    frmMain *after = mainWindow();
    QVERIFY(after && after->loadFinished());
    const QString log = after->txtResults->toPlainText();
    // Only the end of the first line is compared, which leaves room for a prefix in front of the
    // message.
    QVERIFY2(log.section(u'\n', 0, 0).endsWith(
                 QStringLiteral("Repair Database: the Pairweave Ultrel database was repaired with losses.")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("Rows lost from tblLinkList: ")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("The damaged original is kept as ")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("An earlier line")));
}

void tst_Housekeeping::backupRestartsTheProgram()
{
    const QString folder = testsupport::freshDir(QStringLiteral("backups"));
    QPointer<frmMain> before = mainWindow();
    // The handler works the real dialog while it is open. The folder is set before the buttons are
    // pressed, so that the backup lands where the test looks for it.
    m_dialogs->answerWindow([&](QDialog &w) {
        auto *dlg = qobject_cast<frmBackupRestore *>(&w);
        dlg->Dir1->setPath(folder);
        dlg->buttonBR_Click(0);
        dlg->buttonBR_Click(1);
    });
    m_dialogs->answer(vbOK); // "Backup complete."
    m_dialogs->answer(vbOK); // will now restart
    before->ToolsMenuElement[2]->trigger();
    // The backup window itself counts as shown entry 0, so the completion notice is entry 1 and
    // the restart notice entry 2.
    QCOMPARE(m_dialogs->shown().size(), 3);
    QCOMPARE(m_dialogs->shown().at(1).text, QStringLiteral("Backup complete."));
    QCOMPARE(m_dialogs->shown().at(2).title, QStringLiteral("Backup/Restore Completed"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!before);
    QVERIFY(mainWindow());
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Tandrel.mdb"))));
    // The time of the backup was kept through the restart's close.
    QVERIFY(QDateTime::fromString(GetSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("LastBackup")),
        Qt::ISODate)
            .isValid());
}

void tst_Housekeeping::optionsSetTheTipsMark()
{
    // A plain pointer is enough here, as this command must leave the same main window in place.
    frmMain *w = mainWindow();
    QVERIFY(!w->HelpMenuElement[4]->isChecked());
    m_dialogs->answerWindow([](QDialog &d) {
        auto *dlg = qobject_cast<frmOptions *>(&d);
        dlg->ProgramOpt[1]->setValue(1);
        dlg->buttonOptions_Click(0);
    });
    w->ToolsMenuElement[8]->trigger();
    QVERIFY(m_dialogs->unexpected().isEmpty());
    QVERIFY(w->HelpMenuElement[4]->isChecked());
    QCOMPARE(gSettings.ShowTips, QStringLiteral("Yes"));
    QCOMPARE(mainWindow(), w); // no restart
}

void tst_Housekeeping::refusedWhileALinkTestRuns()
{
    frmMain *w = mainWindow();
    // The commands are called directly as well as through the menu, so the refusal has to hold in
    // the commands themselves and not just in disabled menu items.
    const MainCommands &c = mainCommands();
    // Starts at -1 so that a probe that never ran, or stopped at its first check, fails the
    // comparison with 0 instead of passing as "no dialogs shown".
    int shownDuring = -1;
    g_during = [&](frmMain &m) {
        QVERIFY(m.busy().running());
        c.options(&m);
        c.backupRestore(&m);
        c.compactDatabase();
        c.repairDatabase();
        m.ToolsMenuElement[4]->trigger();
        shownDuring = int(m_dialogs->shown().size());
    };
    // Runs the whole chain before returning: the replaced rule check says yes, ProbeRun is
    // created, and its CheckLinks calls the lambda above, which uses this function's locals by
    // reference.
    w->ServicesMenuElement_Click(2);
    QCOMPARE(shownDuring, 0);
    QVERIFY(!gbRestartNeeded);
    QVERIFY(gDB.isOpen());
    QCOMPARE(mainWindow(), w);
}

QTEST_MAIN(tst_Housekeeping)
#include "tst_housekeeping.moc"
