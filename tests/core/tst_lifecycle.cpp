/*
 * Drives the program's start, close, exit and restart with fake windows and checks the order of
 * events and the globals left behind. The callbacks given to setProgramWindows open TestWindows,
 * and both callbacks and unloads append to g_events, which the tests compare with an expected
 * sequence. Ending the process is replaced by two hooks that only count, so a test can go on after
 * the program has "ended". Database handles, exit flags, hooks and loaded windows are
 * process-wide, so init must reset them before each test and cleanup must release them afterwards.
 * Tests that need a running program copy a database into place before calling Main.
 */
#include "core/clsDAO.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Events.h"
#include "platform/runtime/Forms.h"
#include "platform/settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QWidget>

using namespace vb;

namespace {

// Stand-ins for the windows of the layers above, recording what happens.
QStringList g_events;

// The object name decides the behaviour: only the window named frmMain runs the shutdown when it
// unloads, any other just logs that it went.
class TestWindow : public QWidget, public FormHooks {
public:
    explicit TestWindow(const QString &name) { setObjectName(name); }
    void Form_Unload(bool &) override
    {
        // Logged before ShutdownProgram runs, so "unload frmMain" stands ahead of anything the
        // shutdown itself adds to the list.
        g_events << QStringLiteral("unload ") + objectName();
        if (objectName() == QLatin1String("frmMain"))
            ShutdownProgram(gbExiting);
    }
};

void installWindows()
{
    setProgramWindows({
        [] {
            g_events << QStringLiteral("splash");
            Forms::Load(new TestWindow(QStringLiteral("frmSplash")))->show();
        },
        [] {
            // Logged first, then the database is opened and the splash unloaded, which is why
            // startup reads "splash", "main", "unload frmSplash".
            g_events << QStringLiteral("main");
            Forms::Load(new TestWindow(QStringLiteral("frmMain")))->show();
            // The folder is read from gSettings when the callback runs, not when it is installed.
            // The restart test depends on this: the second call must open the file in the newly
            // loaded folder.
            gDB = *clsDAO().OpenDB(gSettings.DataPath + MainDatabaseFileName());
            // After a restart no splash is loaded, so byName finds nothing and no unload is
            // logged.
            if (QWidget *s = Forms::byName(QStringLiteral("frmSplash")))
                Forms::Unload(s);
        },
        [] { g_events << QStringLiteral("backup dialog"); },
    });
}

} // namespace

class tst_Lifecycle : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingDatabase();
    void startupReachesMainWindow();
    void backupReminder_data();
    void backupReminder();
    void normalCloseAsksAndSaves();
    void forcedShutdown();
    void exitProgramWithoutWindows_data();
    void exitProgramWithoutWindows();
    void exitProgramClosesMainWindow();
    void restart();

private:
    // Must run before Main, which otherwise finds no file in the Data folder and takes the path
    // that missingDatabase tests.
    void withDatabase()
    {
        QDir().mkpath(App::PathOf(QStringLiteral("Data")));
        QFile::copy(fixtures::copyPreparedMain(QStringLiteral("prepared")), App::PathOf(QStringLiteral("Data/Tandrel.mdb")));
    }
    // Calls of the end-now hook, expected to be 1 when ExitProgram finds no main window and 0 when
    // the main window closes. The quit hook is counted separately in m_quits.
    int m_ended = 0;
    int m_quits = 0;
};

void tst_Lifecycle::init()
{
    testsupport::freshHome();
    QFile::remove(settingsFilePath(App::ProductName()));
    g_events.clear();
    // A gbExiting left true by an earlier test would turn the next close into a forced one, with
    // no reminder and nothing saved.
    gbExiting = gbRestarting = gbRestartNeeded = gbBackupPrompted = false;
    m_ended = m_quits = 0;
    setEndNowHook([this] { ++m_ended; });
    Forms::setQuitHook([this] { ++m_quits; });
    installWindows();
}

void tst_Lifecycle::cleanup()
{
    for (QWidget *w : Forms::all()) {
        // Forces the close of a main window that a test left open. An ordinary close could ask
        // about a backup, and the test's ScriptedDialogs is already gone by now.
        gbExiting = true;
        Forms::Unload(w);
    }
    // Unloaded windows are destroyed by a deferred delete. Sending those events here keeps old
    // windows from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    // Both hooks captured this test object, so they are taken out again once the windows are gone.
    setEndNowHook(nullptr);
    Forms::setQuitHook(nullptr);
}

void tst_Lifecycle::missingDatabase()
{
    ScriptedDialogs d;
    d.answer(vbOK);
    Main();
    // Exactly one box, so Main stops at the missing file and reports nothing further. The style is
    // compared through iconOf because it holds the buttons as well as the icon.
    QCOMPARE(d.shown().size(), 1);
    QCOMPARE(d.shown().first().text, QStringLiteral("Pairweave could not locate the database file ") + App::Path()
                                         + QStringLiteral("/Data/Tandrel.mdb."));
    QCOMPARE(iconOf(d.shown().first().style), int(vbCritical));
    QCOMPARE(d.shown().first().title, QStringLiteral("Pairweave"));
    QVERIFY(g_events.isEmpty()); // no splash, no main window
    QVERIFY(!gWorkspace.isOpen());
    QCOMPARE(Forms::Count(), 0);
}

void tst_Lifecycle::startupReachesMainWindow()
{
    withDatabase();
    ScriptedDialogs d;
    Main();
    QCOMPARE(g_events, (QStringList{"splash", "main", "unload frmSplash"}));
    QVERIFY(gWorkspace.isOpen());
    QVERIFY(gDB.isOpen());
    QCOMPARE(gsProgramTitle, QStringLiteral("Pairweave Ultrel"));
    QVERIFY(Forms::byName(QStringLiteral("frmMain")));
    QVERIFY(!Forms::byName(QStringLiteral("frmSplash")));
    QVERIFY(d.shown().isEmpty());
}

// Each row is judged against a fixed now of 18 December 2026, 09:00. The text column counts only
// where due is true.
void tst_Lifecycle::backupReminder_data()
{
    const QDateTime now(QDate(2026, 12, 18), QTime(9, 0));
    QTest::addColumn<QString>("autoBackup");
    QTest::addColumn<QString>("lastBackup");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("due");
    QTest::addColumn<QString>("text");
    const QString ask = QStringLiteral("Do you wish to backup at this time?");
    QTest::newRow("Yes, never backed up") << "Yes" << "" << 7 << true
        << (QStringLiteral("There have been no backups made of your database.\r\n\r\n") + ask);
    QTest::newRow("lower-case yes: no reminder") << "yes" << "" << 7 << false << "";
    QTest::newRow("empty setting: no reminder") << "" << "" << 7 << false << "";
    // A date that cannot be read still makes the reminder due, but the text is the bare question,
    // as there is no number of days to give.
    QTest::newRow("unreadable date") << "Yes" << "last tuesday" << 7 << true << ask;
    QTest::newRow("six days ago") << "Yes" << now.addDays(-6).toString(Qt::ISODate) << 7 << false << "";
    QTest::newRow("seven days ago") << "Yes" << now.addDays(-7).toString(Qt::ISODate) << 7 << true
        << (QStringLiteral("It has been 7 day(s) since your last backup.\r\n\r\n") + ask);
    // Calendar days are counted, not spans of 24 hours: 23:59 on the 17th to 09:00 on the 18th is
    // about nine hours, yet it counts as 1 day and meets the limit of 1.
    QTest::newRow("late last night counts a day") << "Yes" << QDateTime(QDate(2026, 12, 17), QTime(23, 59)).toString(Qt::ISODate)
        << 1 << true << (QStringLiteral("It has been 1 day(s) since your last backup.\r\n\r\n") + ask);
    QTest::newRow("0 days: always due") << "Yes" << now.toString(Qt::ISODate) << 0 << true
        << (QStringLiteral("It has been 0 day(s) since your last backup.\r\n\r\n") + ask);
    // Read month first: 1 December to 18 December gives 17 days. Read day first it would be 12
    // January and 340 days.
    QTest::newRow("system date format") << "Yes" << QStringLiteral("12/01/2026 10:00:00 AM") << 7 << true
        << (QStringLiteral("It has been 17 day(s) since your last backup.\r\n\r\n") + ask);
    // Thirty days ahead would give a count of -30, so the reminder is due but the text leaves the
    // count out.
    QTest::newRow("future date is due") << "Yes" << now.addDays(30).toString(Qt::ISODate) << 7 << true << ask;
}

void tst_Lifecycle::backupReminder()
{
    QFETCH(QString, autoBackup);
    QFETCH(QString, lastBackup);
    QFETCH(int, days);
    QFETCH(bool, due);
    QFETCH(QString, text);
    // The leading :: is needed because this test method has the same name and hides the free
    // function. The time passed must stay equal to now in the data function, or the day counts
    // there no longer hold.
    const BackupReminder r = ::backupReminder(autoBackup, lastBackup, qint16(days), QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
    QCOMPARE(r.due, due);
    if (due)
        QCOMPARE(r.text, text);
}

void tst_Lifecycle::normalCloseAsksAndSaves()
{
    withDatabase();
    Main();
    // Set only in memory, so finding it in the settings store after the close shows that the
    // shutdown wrote it.
    gsCurrentSite = QStringLiteral("Saved Site");
    ScriptedDialogs d;
    d.answer(vbYes);
    Forms::Unload(Forms::byName(QStringLiteral("frmMain")));
    QCOMPARE(d.shown().size(), 1);
    QCOMPARE(d.shown().first().text,
             QStringLiteral("There have been no backups made of your database.\r\n\r\nDo you wish to backup at this time?"));
    QCOMPARE(d.shown().first().style, int(vbYesNo + vbQuestion));
    QVERIFY(g_events.contains(QStringLiteral("backup dialog")));
    QVERIFY(gbBackupPrompted);
    QCOMPARE(GetSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("Site")), QStringLiteral("Saved Site"));
    QVERIFY(!gDB.isOpen());
    QVERIFY(!gWorkspace.isOpen());
    QCOMPARE(m_ended, 0); // not forced: the process ends when the event loop finds no window
    // The quit is signalled after Unload has returned, so the check has to keep the event loop
    // turning until the count arrives.
    QTRY_COMPARE(m_quits, 1);
}

void tst_Lifecycle::forcedShutdown()
{
    withDatabase();
    Main();
    ScriptedDialogs d;
    // TestWindow passes this flag on to ShutdownProgram, which makes the same unload a forced
    // shutdown.
    gbExiting = true;
    Forms::Unload(Forms::byName(QStringLiteral("frmMain")));
    QVERIFY(d.shown().isEmpty()); // no reminder
    QVERIFY(!QFile::exists(settingsFilePath(App::ProductName()))); // nothing saved
    QVERIFY(!gDB.isOpen());
    QVERIFY(!gWorkspace.isOpen());
}

void tst_Lifecycle::exitProgramWithoutWindows_data()
{
    QTest::addColumn<QStringList>("windows");
    QTest::newRow("no window") << QStringList();
    QTest::newRow("only the splash") << QStringList{"frmSplash"};
    QTest::newRow("error dialog and resources") << QStringList{"frmResources", "frmErrorMessage"};
}

// Without the main window the forced shut-down is taken at once.
void tst_Lifecycle::exitProgramWithoutWindows()
{
    QFETCH(QStringList, windows);
    for (const QString &name : windows)
        Forms::Load(new TestWindow(name));
    ScriptedDialogs d;
    ExitProgram();
    QVERIFY(gbExiting);
    QCOMPARE(Forms::Count(), 0);
    QCOMPARE(m_ended, 1);
    QVERIFY(d.shown().isEmpty());
}

void tst_Lifecycle::exitProgramClosesMainWindow()
{
    withDatabase();
    Main();
    Forms::Load(new TestWindow(QStringLiteral("frmOther")));
    ScriptedDialogs d;
    ExitProgram();
    // The first three entries come from startup ("splash", "main", "unload frmSplash") and are
    // skipped.
    QCOMPARE(g_events.mid(3), (QStringList{"unload frmMain", "unload frmOther"}));
    QCOMPARE(Forms::Count(), 0);
    QVERIFY(d.shown().isEmpty());
    QVERIFY(!gDB.isOpen());
    QCOMPARE(m_ended, 0);
    QTRY_COMPARE(m_quits, 1);
}

void tst_Lifecycle::restart()
{
    withDatabase();
    Main();
    // A QPointer turns null when the window is destroyed, which lets the test see the deletion
    // without touching a dead object.
    QPointer<QWidget> firstMain = Forms::byName(QStringLiteral("frmMain"));
    // Keeps the close inside the restart from asking about a backup, so the single OK scripted
    // below answers the restart message.
    gSettings.AutoBackup = QStringLiteral("No");
    gbRestartNeeded = true;
    // A data folder named behind the program's back (DataPath is never
    // saved by the program): the restart must read it and open that file.
    const QString elsewhere = QFileInfo(fixtures::copyPreparedMain(QStringLiteral("elsewhere"))).absolutePath() + u'/';
    SaveSetting(App::ProductName(), QStringLiteral("General"), QStringLiteral("DataPath"), elsewhere);
    g_events.clear();
    ScriptedDialogs d;
    d.answer(vbOK);
    RestartProgram(QStringLiteral("Compact Completed"));
    QCOMPARE(d.shown().first().text, QStringLiteral("Pairweave Ultrel will now restart."));
    QCOMPARE(d.shown().first().title, QStringLiteral("Compact Completed"));
    QCOMPARE(iconOf(d.shown().first().style), int(vbInformation));
    QCOMPARE(g_events, (QStringList{"unload frmMain", "main"})); // no splash this time
    QVERIFY(!gbRestartNeeded);
    QVERIFY(!gbRestarting);
    QCOMPARE(gSettings.DataPath, elsewhere);
    QVERIFY(gDB.isOpen());
    QCOMPARE(QFileInfo(gDB.Name()).absolutePath() + u'/', elsewhere);
    QWidget *second = Forms::byName(QStringLiteral("frmMain"));
    QVERIFY(second && second != firstMain);
    QTRY_VERIFY(firstMain.isNull()); // destroyed later, not under its handler
    // Checked after the wait above has let posted events run, so a quit caused by the moment
    // without a main window would have been counted.
    QCOMPARE(m_quits, 0);
}

QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
