// Compaction and repair as the Tools menu runs them, on a database of
// 100,000 links (built once) and on one with a damaged page.
#include "MaintenanceFixture.h"
#include "core/DatabaseFiles.h"
#include "core/clsDAO.h"
#include "core/frmBackupRestore.h"
#include "core/modDBFunctions.h"
#include "core/modPairweave.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/settings/SettingsStore.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace vb;

namespace {

// The number is also a boundary: initTestCase deletes every link with an ID above it, so it is
// both the expected row count and the ID of the last link left.
constexpr int kLinks = 100000;
// The engine rebuilds a damaged file row by row, each row its own write to
// disk: the damaged database is kept small.
constexpr int kDamagedLinks = 1500;

// Whether reading every link's full row fails: the damage hit the table
// itself rather than an index.

class Stubborn : public QWidget, public FormHooks {
public:
    // Refuses to close for as long as refuse is true. It stands in for a program window whose
    // unload handler turns the request down, for instance because of unsaved work.
    Stubborn() { setObjectName(QStringLiteral("frmStubborn")); }
    void Form_QueryUnload(bool &cancel, int) override { cancel = refuse; }
    bool refuse = true;
};

} // namespace

// Each test works on its own copy of a database. initTestCase runs once and builds the costly
// templates; init and cleanup run around every test function and every data row. A test first
// calls useDatabase, then queues its answers in m_dialogs in the order the dialogs will come up,
// and only then starts the compaction or repair, since those calls show their dialogs before they
// return.
class tst_Maintenance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void compactsManyLinks();
    void backupOfferedFirst();
    void leftoverFromAnEarlierRunIsReplaced();
    void failedCompactionKeepsTheDatabase();
    void repairsManyLinks();
    void repairsDamagedPage();
    void keepsTheFileMode_data();
    void keepsTheFileMode();
    void windowThatWillNotCloseStopsIt();

private:
    void useDatabase(const QString &templatePath);
    QString m_big;
    QString m_damaged;
    QString m_db;
    // Row counts by table name, taken from the big template after the deletion. They are the
    // reference that a compacted or repaired copy must match.
    QMap<QString, qint64> m_bigRows;
    ScriptedDialogs *m_dialogs = nullptr;
};

void tst_Maintenance::initTestCase()
{
    // 20,000 more links than kept, then deleted: pages a compaction frees.
    m_big = fixtures::copyPreparedMain(QStringLiteral("big"));
    maintfix::addManyLinks(m_big, kLinks + 20000, 32);
    {
        // The deletion has a workspace of its own, closed before the template is counted below and
        // copied by the tests, so that neither meets a file still open here.
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(m_big, false, false, fixtures::kConnect);
        db.Execute(QStringLiteral("DELETE FROM tblLinkList WHERE ID > %1").arg(kLinks));
        ws.Close();
    }
    m_bigRows = dbfiles::checkDatabase(m_big, fixtures::kConnect, false, true).rows;
    // A database with one page of the link table overwritten.
    const QString sound = fixtures::copyPreparedMain(QStringLiteral("sound"));
    maintfix::addManyLinks(sound, kDamagedLinks);
    const QString dir = testsupport::freshDir(QStringLiteral("damaged"));
    m_damaged = QDir(dir).filePath(QStringLiteral("Tandrel.mdb"));
    // The damaged file is written from the sound one. A false result means that no suitable page
    // was found, and the damage tests would then have nothing to work on, so the whole run stops
    // here.
    QVERIFY2(maintfix::damageLinkTable(m_damaged, sound), "no page of the link table found to damage");
}

void tst_Maintenance::init()
{
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    m_db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    // The settings file goes before the settings are loaded, so that each test starts from the
    // defaults and not from what an earlier one stored. The title is built after the load.
    QFile::remove(settingsFilePath(App::ProductName()));
    LoadProgramSettings();
    gsProgramTitle = BuildProgramTitle();
    // These flags are globals and would carry over from one test to the next. Several tests check
    // that gbRestartNeeded is still false, which means something only if it starts that way.
    gbRestartNeeded = gbBackupPrompted = false;
    m_dialogs = new ScriptedDialogs;
}

// Puts a fresh copy of the template where the program expects its database and opens it in the
// globals gWorkspace and gDB. The maintenance calls are given no path, so this must come before
// them.
void tst_Maintenance::useDatabase(const QString &templatePath)
{
    // QFile::copy does not overwrite: with a file already at m_db it would fail.
    QFile::remove(m_db);
    QVERIFY(QFile::copy(templatePath, m_db));
    gWorkspace = dao::DBEngine::CreateWorkspace();
    gDB = *clsDAO().OpenDB(m_db);
}

void tst_Maintenance::cleanup()
{
    // The order matters: windows go first, while the database they may use is still open, and the
    // dialog script goes last, so that a dialog raised during unloading still meets it.
    for (QWidget *w : Forms::all())
        Forms::Unload(w);
    // No event loop runs between tests, so windows marked with deleteLater are destroyed here
    // explicitly. Otherwise they could outlive the database closed below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    delete m_dialogs;
    m_dialogs = nullptr;
}

void tst_Maintenance::cancelChangesNothing_data()
{
    QTest::addColumn<bool>("repair");
    QTest::newRow("compact") << false;
    QTest::newRow("repair") << true;
}

void tst_Maintenance::cancelChangesNothing()
{
    QFETCH(bool, repair);
    useDatabase(fixtures::copyPreparedMain(QStringLiteral("small")));
    const QByteArray before = maintfix::digest(m_db);
    // One answer is queued and one dialog expected: after Cancel there must be neither a second
    // question nor a closing message.
    m_dialogs->answer(vbCancel);
    repair ? Repairdatabase() : Compactdatabase();
    QCOMPARE(m_dialogs->shown().size(), 1);
    const ShownDialog &q = m_dialogs->shown().first();
    QCOMPARE(q.style, int(vbYesNoCancel + vbExclamation));
    QCOMPARE(q.title, repair ? QStringLiteral("Repair Database") : QStringLiteral("Compact Database"));
    // The whole text is compared, the CR LF line ends included.
    QCOMPARE(q.text, repair ? QStringLiteral("Pairweave Ultrel is about to repair any problems in your databases.\r\n\r\n"
                                             "Would you like to backup your databases before repairing?")
                            : QStringLiteral("Pairweave Ultrel is about to compact your databases.\r\n\r\n"
                                             "It is strongly recommended that you backup your databases\r\n"
                                             "prior to running compact.  Be advised that a power failure\r\n"
                                             "or a Windows error during compact may currupt your databases.\r\n\r\n"
                                             "Do you wish to backup at this time?"));
    QVERIFY(!gbRestartNeeded);
    // An open database and an unchanged digest together show that Cancel takes effect before
    // anything is closed or written.
    QVERIFY(gDB.isOpen());
    QCOMPARE(maintfix::digest(m_db), before);
}

void tst_Maintenance::compactsManyLinks()
{
    useDatabase(m_big);
    const qint64 sizeBefore = QFileInfo(m_db).size();
    // No declines the backup, OK dismisses the closing message. Answers are used up in this order.
    m_dialogs->answer(vbNo);
    m_dialogs->answer(vbOK);
    Compactdatabase();
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(m_dialogs->shown().at(1).text, QStringLiteral("The Pairweave Ultrel database was successfully compacted."));
    QCOMPARE(iconOf(m_dialogs->shown().at(1).style), int(vbInformation));
    QVERIFY(m_dialogs->unexpected().isEmpty());
    QVERIFY(gbRestartNeeded);
    QVERIFY(!QFileInfo::exists(dbfiles::compactName(m_db)));
    QVERIFY2(QFileInfo(m_db).size() < sizeBefore, "the freed pages are gone");
    // The compacted file opens with the same password, is sound, and holds
    // every row; the reopened database is it.
    const dbfiles::Check c = dbfiles::checkDatabase(m_db, fixtures::kConnect, true, true);
    QCOMPARE(c.verdict, QStringLiteral("ok"));
    QCOMPARE(c.rows.value(QStringLiteral("tblLinkList")), qint64(kLinks));
    QCOMPARE(c.rows.value(QStringLiteral("tblMailType")), qint64(8));
    // Compares all tables at once, so a table missing from the compacted file fails as surely as
    // one with too few rows.
    QCOMPARE(c.rows, m_bigRows);
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    // In DAO a record count is complete only after the last row has been visited, hence MoveLast
    // before RecordCount. It also lands on the link with ID 100000, whose title is checked next.
    rs.MoveLast();
    QCOMPARE(rs.RecordCount(), kLinks);
    QCOMPARE(rs.value(QStringLiteral("Title")).toString(), maintfix::bigTitle(kLinks));
    rs.Close();
}

void tst_Maintenance::backupOfferedFirst()
{
    useDatabase(fixtures::copyPreparedMain(QStringLiteral("small")));
    m_dialogs->answer(vbYes);
    // The backup dialog appears; closed without a backup, compaction goes on.
    bool shown = false;
    m_dialogs->answerWindow([&](QDialog &w) {
        // The flag is read while the dialog is open, because it must be true at that time and
        // false again once Compactdatabase has returned.
        shown = w.objectName() == QLatin1String("frmBackupRestore") && gbBackupPrompted;
        qobject_cast<frmBackupRestore *>(&w)->buttonBR_Click(1);
    });
    m_dialogs->answer(vbOK);
    Compactdatabase();
    QVERIFY(shown);
    QVERIFY(!gbBackupPrompted);
    // Three dialogs: the question, the backup window and the closing message.
    QCOMPARE(m_dialogs->shown().size(), 3);
    QCOMPARE(m_dialogs->shown().at(2).text, QStringLiteral("The Pairweave Ultrel database was successfully compacted."));
    QVERIFY(gbRestartNeeded);
}

void tst_Maintenance::leftoverFromAnEarlierRunIsReplaced()
{
    useDatabase(fixtures::copyPreparedMain(QStringLiteral("small")));
    // The leftover is plain text and no database, so a compaction that tried to open or extend it,
    // instead of replacing it, would not end in the success message.
    testsupport::writeFile(dbfiles::compactName(m_db), "left by a run that was broken off");
    m_dialogs->answer(vbNo);
    m_dialogs->answer(vbOK);
    Compactdatabase();
    QCOMPARE(m_dialogs->shown().size(), 2);
    QVERIFY(m_dialogs->shown().at(1).text.endsWith(QStringLiteral("successfully compacted.")));
    QVERIFY(!QFileInfo::exists(dbfiles::compactName(m_db)));
    QVERIFY(dbfiles::checkDatabase(m_db, fixtures::kConnect).sound());
}

void tst_Maintenance::failedCompactionKeepsTheDatabase()
{
    useDatabase(m_damaged);
    const QByteArray before = maintfix::digest(m_db);
    m_dialogs->answer(vbNo);
    QString reported;
    // The second dialog is a window and no message box, so a handler answers it. It notes the
    // window's name for the check below and closes it.
    m_dialogs->answerWindow([&](QDialog &w) {
        reported = w.objectName();
        w.accept();
    });
    Compactdatabase();
    QCOMPARE(reported, QStringLiteral("frmErrorMessage"));
    // No success message, the file as it was, no temporary left, and the
    // program restarts, as the database was closed.
    QCOMPARE(m_dialogs->shown().size(), 2);
    QVERIFY(m_dialogs->unexpected().isEmpty());
    QCOMPARE(maintfix::digest(m_db), before);
    QVERIFY(!QFileInfo::exists(dbfiles::compactName(m_db)));
    QVERIFY(gbRestartNeeded);
}

void tst_Maintenance::repairsManyLinks()
{
    useDatabase(m_big);
    m_dialogs->answer(vbNo);
    m_dialogs->answer(vbOK);
    Repairdatabase();
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(m_dialogs->shown().at(1).text, QStringLiteral("The Pairweave Ultrel database was successfully repaired."));
    QVERIFY(gbRestartNeeded);
    const dbfiles::Check c = dbfiles::checkDatabase(m_db, fixtures::kConnect, true, true);
    QCOMPARE(c.verdict, QStringLiteral("ok"));
    QCOMPARE(c.rows, m_bigRows);
    // Both working names are checked, since a repair may leave either behind.
    for (const QString &left : {dbfiles::compactName(m_db), dbfiles::repairName(m_db)})
        QVERIFY(!QFileInfo::exists(left));
    // Nothing was lost: no damaged original is kept.
    QCOMPARE(QFileInfo(m_db).absoluteDir().entryList(QDir::Files), QStringList{QStringLiteral("Tandrel.mdb")});
    QVERIFY(gDB.isOpen());
}

void tst_Maintenance::keepsTheFileMode_data()
{
    QTest::addColumn<bool>("repair");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("mode");
    // Compaction has no damaged row here, as it fails on that file;
    // failedCompactionKeepsTheDatabase covers the case. The modes are octal literals.
    QTest::newRow("compact 0640") << false << false << 0640;
    QTest::newRow("compact 0644") << false << false << 0644;
    QTest::newRow("repair sound 0640") << true << false << 0640;
    QTest::newRow("repair damaged 0644") << true << true << 0644;
    QTest::newRow("repair damaged 0640") << true << true << 0640;
}

// The rebuilt file takes the place of the database: whoever could read the
// database before can read it after.
void tst_Maintenance::keepsTheFileMode()
{
    QFETCH(bool, repair);
    QFETCH(bool, damaged);
    QFETCH(int, mode);
    useDatabase(damaged ? m_damaged : fixtures::copyPreparedMain(QStringLiteral("small")));
    QCOMPARE(::chmod(QFile::encodeName(m_db).constData(), mode_t(mode)), 0);
    m_dialogs->answer(vbNo);
    m_dialogs->answer(vbOK);
    // A user's umask may take more away from new files than the database's
    // own permissions do.
    const mode_t umask = ::umask(077);
    repair ? Repairdatabase() : Compactdatabase();
    ::umask(umask);
    QCOMPARE(m_dialogs->shown().size(), 2);
    // The damaged template loses rows in the repair, which is reported with a warning icon; a
    // sound database gets the information icon.
    QCOMPARE(iconOf(m_dialogs->shown().at(1).style), damaged ? int(vbExclamation) : int(vbInformation));
    QVERIFY(dbfiles::checkDatabase(m_db, fixtures::kConnect).sound());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_db).constData(), &st), 0);
    // st_mode also holds the file type, which the mask 0777 removes. Comparing octal text makes a
    // failure readable, such as 600 against 640.
    QCOMPARE(QString::number(st.st_mode & 0777, 8), QString::number(mode, 8));
}

void tst_Maintenance::repairsDamagedPage()
{
    useDatabase(m_damaged);
    // Taken before the repair, to prove later that the kept original is the same file byte for
    // byte.
    const QByteArray damaged = maintfix::digest(m_db);
    QPlainTextEdit resultsLog;
    m_dialogs->answer(vbNo);
    m_dialogs->answer(vbOK);
    Repairdatabase(&resultsLog);
    QCOMPARE(m_dialogs->shown().size(), 2);
    QVERIFY(m_dialogs->unexpected().isEmpty());
    const dbfiles::Check c = dbfiles::checkDatabase(m_db, fixtures::kConnect, true, true);
    QCOMPARE(c.verdict, QStringLiteral("ok"));
    // The rows of the damaged page are gone, no more than what could not
    // be read; the other tables are whole.
    const qint64 links = c.rows.value(QStringLiteral("tblLinkList"));
    // Both bounds count: zero would mean the whole table was given up, and the full 1500 that the
    // damage hit no rows and the test proves nothing.
    QVERIFY2(links > 0 && links < kDamagedLinks, qPrintable(QString::number(links)));

    // The message says so, with the count, and names the kept original,
    // which is the damaged file as it was.
    const QStringList kept = QDir(QFileInfo(m_db).absolutePath())
                                 .entryList({QStringLiteral("Tandrel.before-repair-*.mdb")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QFileInfo(m_db).absoluteDir().filePath(kept.first());
    QCOMPARE(maintfix::digest(keptPath), damaged);
    const ShownDialog &box = m_dialogs->shown().at(1);
    QCOMPARE(iconOf(box.style), int(vbExclamation));
    const QString lostLine = QStringLiteral("Rows lost from tblLinkList: %1").arg(kDamagedLinks - links);
    // The line ends on both sides pin the whole number. With 1480 links left the line ends in 20,
    // and a message saying 200 would not match.
    QVERIFY2(box.text.contains(QStringLiteral("\r\n") + lostLine + QStringLiteral("\r\n")), qPrintable(box.text));
    QVERIFY2(!box.text.contains(QStringLiteral("successfully")), qPrintable(box.text));
    QVERIFY2(box.text.endsWith(QStringLiteral("The damaged original is kept as ") + keptPath + u'.'), qPrintable(box.text));
    // The same lines in the results log.
    const QString log = resultsLog.toPlainText();
    QVERIFY2(log.contains(lostLine) && log.contains(keptPath), qPrintable(log));
    QCOMPARE(c.rows.value(QStringLiteral("tblMailType")), qint64(8));
    // The big database can serve as reference for this table because both templates start from the
    // same prepared copy and differ in their links.
    QCOMPARE(c.rows.value(QStringLiteral("tblSites")), m_bigRows.value(QStringLiteral("tblSites")));
    QVERIFY(!c.rows.isEmpty());
    // Every row kept is the row that was written.
    dao::Recordset rs = gDB.OpenRecordset(QStringLiteral("tblLinkList"));
    int checked = 0;
    // Fewer than 1500 rows are left, so the limit of 2000 is not reached and the loop visits them
    // all. Titles are derived from the ID, so a row that took over another row's text would show.
    for (; !rs.Eof() && checked < 2000; rs.MoveNext(), ++checked)
        QCOMPARE(rs.value(QStringLiteral("Title")).toString(), maintfix::bigTitle(rs.value(QStringLiteral("ID")).toLongLong()));
    rs.MoveLast();
    QCOMPARE(rs.value(QStringLiteral("Title")).toString(), maintfix::bigTitle(rs.value(QStringLiteral("ID")).toLongLong()));
    rs.Close();
}

void tst_Maintenance::windowThatWillNotCloseStopsIt()
{
    useDatabase(fixtures::copyPreparedMain(QStringLiteral("small")));
    auto *other = new Stubborn;
    Forms::Load(other);
    const QByteArray before = maintfix::digest(m_db);
    m_dialogs->answer(vbNo);
    m_dialogs->answer(vbOK);
    Compactdatabase();
    QCOMPARE(m_dialogs->shown().size(), 2);
    // The second dialog carries the title of the operation and takes the place of the success
    // message. The checks after it show that the database was neither closed nor changed and that
    // no restart is asked for.
    QCOMPARE(m_dialogs->shown().at(1).title, QStringLiteral("Compact Database"));
    QVERIFY(!gbRestartNeeded);
    QVERIFY(gDB.isOpen());
    QCOMPARE(maintfix::digest(m_db), before);
    // Lets cleanup unload the window, which would otherwise refuse again.
    other->refuse = false;
}

QTEST_MAIN(tst_Maintenance)
#include "tst_maintenance.moc"
