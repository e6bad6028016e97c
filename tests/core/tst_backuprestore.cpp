// The backup and restore dialog against real folders and real database
// files: what it copies, what it asks, what it refuses, and that a refused
// or failed run leaves the database and the last backup as they were.
#include "MaintenanceFixture.h"
#include "core/DatabaseFiles.h"
#include "core/FolderLists.h"
#include "core/clsDAO.h"
#include "core/frmBackupRestore.h"
#include "core/modCommonFunctions.h"
#include "core/modPairweave.h"
#include "platform/runtime/App.h"
#include "platform/runtime/DateFormats.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/runtime/Screen.h"
#include "platform/settings/SettingsStore.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vb;
using maintfix::fileBytes;

namespace {

// Builds the date text the dialog is expected to show under a file name: long date, two spaces,
// medium time. Both replace questions are compared with it character for character.
QString stamp(const QDateTime &t)
{
    return FormatDate(t, QStringLiteral("Long Date")) + QStringLiteral("  ") + FormatDate(t, QStringLiteral("Medium Time"));
}

// Gives a file a known age, so that the dates in a question can be predicted. A failed QVERIFY
// returns from this helper only: the failure is recorded, but the calling test runs on.
void setModified(const QString &path, const QDateTime &t)
{
    // The time can only be set on an open file, and ReadWrite opens it without truncating, so the
    // contents stay as they are.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// A window that will not close (an editor whose user kept it open).
class Stubborn : public QWidget, public FormHooks {
public:
    Stubborn() { setObjectName(QStringLiteral("frmStubborn")); }
    // Copies refuse into cancel, so the window stays open for as long as refuse is true; the
    // reason for unloading is ignored.
    void Form_QueryUnload(bool &cancel, int) override { cancel = refuse; }
    // Must be false before cleanup() runs, since that unloads every form still loaded.
    bool refuse = true;
};

} // namespace

// Each test works on real files: m_db is the live database, m_folder an empty destination or
// source. Answers are queued in m_dialogs before the click that needs them, and the messages shown
// are read back from it afterwards.
class tst_BackupRestore : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row, not just every function, so each
    // row starts with its own home, database and settings.
    void init();
    void cleanup();
    void firstOpening();
    void backupThenReplaceQuestion();
    void tooLittleSpace();
    void readOnlyDestination();
    void restoreGoodBackup();
    void refusedRestores_data();
    void refusedRestores();
    void sameFolderRefused_data();
    void sameFolderRefused();
    void noBackupToRestore();
    void copyKilledMidwayGoesAtNextStart_data();
    void copyKilledMidwayGoesAtNextStart();
    void windowThatWillNotCloseStopsTheRun();
    void promptedBackupClosesItself();
    void dialogLooksRight();

private:
    frmBackupRestore *openDialog();
    void addSite(const QString &name);
    QString m_db;
    QString m_folder;
    // Made by init() and deleted by cleanup(). A test that clicks more than once calls clear() in
    // between, so that counts and positions start again from zero.
    ScriptedDialogs *m_dialogs = nullptr;
    // Becomes null when the dialog is destroyed, which lets cleanup() tell whether a run has
    // already closed and deleted it.
    QPointer<frmBackupRestore> m_dlg;
};

// Sets up what the dialog relies on, in order: files first, then settings, then the global
// workspace and database, and the scripted dialogs last.
void tst_BackupRestore::init()
{
    // A folder left read-only by a failed test would stop freshHome.
    const QString old = QDir(testsupport::scratchDir()).filePath(QStringLiteral("dest"));
    if (QFileInfo::exists(old))
        maintfix::setFolderWritable(old, true);
    testsupport::freshHome();
    QDir().mkpath(App::PathOf(QStringLiteral("Data")));
    m_db = App::PathOf(QStringLiteral("Data/Tandrel.mdb"));
    QFile::copy(fixtures::copyPreparedMain(QStringLiteral("prepared")), m_db);
    {
        // Adds the site through a separate connection that is closed before gDB opens the same
        // file. "Kept Site" is later looked up to prove that a restored database is the right one.
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(m_db, false, false, fixtures::kConnect);
        fixtures::addSiteWithLinks(d, QStringLiteral("Kept Site"));
        ws.Close();
    }
    m_folder = testsupport::freshDir(QStringLiteral("dest"));
    // Settings left by an earlier test would be loaded again; without the file LastBackup starts
    // empty, which two tests rely on to show that it was not written.
    QFile::remove(settingsFilePath(App::ProductName()));
    LoadProgramSettings();
    gWorkspace = dao::DBEngine::CreateWorkspace();
    gDB = *clsDAO().OpenDB(m_db);
    // These globals outlive a test, and most tests assert on gbRestartNeeded, so both must start
    // false.
    gbRestartNeeded = gbBackupPrompted = false;
    m_dialogs = new ScriptedDialogs;
}

// Undoes init() from the outside in: folder and probe, then windows, then the database they may be
// using, and finally the scripted dialogs.
void tst_BackupRestore::cleanup()
{
    maintfix::setFolderWritable(m_folder, true);
    // The probes set by tooLittleSpace() capture that test's local variables by reference, so none
    // may stay installed once it has returned.
    setDiskFreeProbe(nullptr);
    // A run can close its own dialog, so the pointer is checked first and the form's loaded state
    // second.
    if (m_dlg && Forms::isLoaded(m_dlg))
        Forms::Unload(m_dlg);
    for (QWidget *w : Forms::all())
        Forms::Unload(w);
    // No event loop runs here, so objects waiting for deferred deletion are destroyed now, while
    // the database objects still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gWorkspace.Close();
    // Empty handles replace the old ones, so nothing from this test's database is carried into the
    // next.
    gDB = dao::Database();
    gWorkspace = dao::Workspace();
    delete m_dialogs;
    m_dialogs = nullptr;
}

// Loads the dialog without showing it, which is enough to click its buttons from code. m_dlg keeps
// track of it for cleanup().
frmBackupRestore *tst_BackupRestore::openDialog()
{
    m_dlg = new frmBackupRestore;
    Forms::Load(m_dlg);
    return m_dlg;
}

// Writes through gDB, the program's own open connection, so the live file comes to differ from any
// copy made earlier.
void tst_BackupRestore::addSite(const QString &name)
{
    dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblSites"));
    s.AddNew();
    s.setValue(QStringLiteral("SiteID"), name);
    s.Update();
    s.Close();
}

// Checks the dialog as it first opens, then again after switching to restore: the mode, captions
// and frame title have to change together.
void tst_BackupRestore::firstOpening()
{
    frmBackupRestore *dlg = openDialog();
    const QString backup = App::PathOf(QStringLiteral("Backup"));
    QVERIFY(QFileInfo(backup).isDir());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Backup/Restore Database"));
    QCOMPARE(dlg->ToPath->text(), backup);
    QCOMPARE(dlg->Dir1->Path(), backup);
    QCOMPARE(dlg->mode(), QStringLiteral("Backup"));
    QCOMPARE(dlg->TypeCaption->text(), QStringLiteral("Backup Database"));
    QCOMPARE(dlg->FileNameFrame->title(), QStringLiteral("Backup to"));
    // The data folder exactly as set, not case-folded.
    QCOMPARE(dlg->FromPath->text(), gSettings.DataPath);
    // Button 0 of the ribbon stands for backup and button 1 for restore; checking one is all it
    // takes to switch the mode.
    dlg->SSRibbon1[1]->setChecked(true);
    QCOMPARE(dlg->mode(), QStringLiteral("Restore"));
    QCOMPARE(dlg->buttonBR[0]->text(), QStringLiteral("&Restore"));
    QCOMPARE(dlg->FileNameFrame->title(), QStringLiteral("Restore from"));
    QCOMPARE(dlg->SSRibbon1[1]->toolTip(), QStringLiteral("Restore Database"));
}

void tst_BackupRestore::backupThenReplaceQuestion()
{
    frmBackupRestore *dlg = openDialog();
    // Choosing a folder in the list also fills in ToPath, as the next line checks.
    dlg->Dir1->setPath(m_folder);
    QCOMPARE(dlg->ToPath->text(), m_folder);
    const QString backup = QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"));

    // First backup: no question, a byte-for-byte copy, the time recorded.
    m_dialogs->answer(vbOK);
    // The recorded time is in whole seconds, so it can seem earlier than the click. A start at
    // 12:00:05.700 may be recorded as 12:00:05; with one second taken off, the limit is
    // 12:00:04.700 and the comparison holds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text, QStringLiteral("Backup complete."));
    QCOMPARE(fileBytes(backup), fileBytes(m_db));
    // The copy is first written under the partName() name, which must be gone once the backup is
    // complete.
    QVERIFY(!QFileInfo::exists(dbfiles::partName(backup)));
    QVERIFY(gbRestartNeeded);
    const QDateTime recorded = QDateTime::fromString(gSettings.LastBackup, Qt::ISODate);
    QVERIFY2(recorded.isValid() && recorded >= before, qPrintable(gSettings.LastBackup));
    // The run closes the database in order to copy it, and has to open it again before it returns.
    QVERIFY(gDB.isOpen());

    // The database changes; the question names both files by their real
    // paths and their own dates.
    addSite(QStringLiteral("Added later"));
    // Two clearly different times, so a question that swapped the files or used today's date would
    // not match.
    const QDateTime oldTime(QDate(2019, 5, 6), QTime(7, 8));
    const QDateTime dbTime(QDate(2021, 2, 3), QTime(16, 5));
    setModified(backup, oldTime);
    setModified(m_db, dbTime);
    const QByteArray oldBackup = fileBytes(backup);
    // The file name is appended directly to DataPath, so the setting has to end with a separator.
    const QString question = QStringLiteral("Replace last backup ") + backup + u'\n' + stamp(oldTime) + QStringLiteral("\n\nwith current database ")
        + gSettings.DataPath + QStringLiteral("Tandrel.mdb\n") + stamp(dbTime) + u'\n';

    m_dialogs->clear();
    m_dialogs->answer(vbNo);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text, question);
    QCOMPARE(m_dialogs->shown().first().title, QStringLiteral("Backup Database"));
    QCOMPARE(m_dialogs->shown().first().style, int(vbYesNo + vbExclamation));
    QCOMPARE(fileBytes(backup), oldBackup);
    // The run stopped before it closed anything... but the first one had.
    QVERIFY(gbRestartNeeded);

    m_dialogs->clear();
    m_dialogs->answer(vbYes);
    // The second answer is for the "Backup complete." message that follows the replace question.
    m_dialogs->answer(vbOK);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(fileBytes(backup), fileBytes(m_db));
    // Shows that the copy was really made again: the site added above makes the new bytes differ
    // from the old backup.
    QVERIFY(fileBytes(backup) != oldBackup);
    QVERIFY(m_dialogs->unexpected().isEmpty());
}

// Tries the free-space check at its edge: one byte less than the database is refused, exactly its
// size is enough.
void tst_BackupRestore::tooLittleSpace()
{
    const QString backup = QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"));
    // With an old backup in place, a check that counted its space as reusable would let the first
    // run through.
    QFile::copy(m_db, backup);
    const QByteArray old = fileBytes(backup);
    addSite(QStringLiteral("Grown"));
    // Measured after the site was added, since the file may have grown.
    const qint64 size = QFileInfo(m_db).size();
    // The new copy is made beside the old one: the whole file must fit,
    // however big the old backup is.
    QString asked;
    setDiskFreeProbe([&](const QString &folder) {
        asked = folder;
        return size - 1;
    });
    frmBackupRestore *dlg = openDialog();
    dlg->Dir1->setPath(m_folder);
    dlg->buttonBR_Click(0);
    QCOMPARE(asked, m_folder);
    // Only the refusal appears although a backup already exists, so space is checked before the
    // replace question is asked.
    QCOMPARE(m_dialogs->shown().size(), 1);
    QVERIFY(m_dialogs->shown().first().text.startsWith(QStringLiteral("There is not enough disk space to perform this backup.")));
    QVERIFY(m_dialogs->shown().first().text.contains(QStringLiteral("\"Compact Database\"")));
    QCOMPARE(iconOf(m_dialogs->shown().first().style), int(vbCritical));
    QCOMPARE(fileBytes(backup), old);
    // The refusal comes before anything is closed, so no restart is needed.
    QVERIFY(!gbRestartNeeded);
    QVERIFY(gDB.isOpen());

    // A free-space figure that cannot be had counts as none.
    setDiskFreeProbe([](const QString &) { return qint64(-1); });
    m_dialogs->clear();
    dlg->buttonBR_Click(0);
    // Two messages this time, the first saying that the figure could not be had; the old backup is
    // still left alone.
    QCOMPARE(m_dialogs->shown().size(), 2);
    QVERIFY(m_dialogs->shown().at(0).text.contains(QStringLiteral("Error determining disk space free")));
    QCOMPARE(fileBytes(backup), old);

    setDiskFreeProbe([&](const QString &) { return size; });
    m_dialogs->clear();
    m_dialogs->answer(vbYes);
    m_dialogs->answer(vbOK);
    dlg->buttonBR_Click(0);
    QCOMPARE(fileBytes(backup), fileBytes(m_db));
}

// Follows a copy that cannot be written through one retry to a cancel, and checks what is left in
// the folder and in the program's state.
void tst_BackupRestore::readOnlyDestination()
{
    const QString backup = QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"));
    QFile::copy(m_db, backup);
    const QByteArray old = fileBytes(backup);
    addSite(QStringLiteral("Newer"));
    // The probe file inside setFolderWritable() decides whether the folder is really closed; if
    // not, the test proves nothing and is skipped. cleanup() opens the folder again in either
    // case.
    if (!maintfix::setFolderWritable(m_folder, false))
        QSKIP("this file system lets the test write into any folder");
    frmBackupRestore *dlg = openDialog();
    dlg->Dir1->setPath(m_folder);
    m_dialogs->answer(vbYes);    // replace the last backup
    m_dialogs->answer(vbRetry);  // the copy cannot be written
    m_dialogs->answer(vbCancel); // nor the second time
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 3);
    // Message 0 is the replace question; 1 and 2 are the same write error, before and after the
    // retry.
    for (int i : {1, 2}) {
        QVERIFY2(m_dialogs->shown().at(i).text.endsWith(QStringLiteral("Number: 70")), qPrintable(m_dialogs->shown().at(i).text));
        QCOMPARE(m_dialogs->shown().at(i).style, int(vbCritical + vbRetryCancel));
    }
    QVERIFY(m_dialogs->unexpected().isEmpty());
    maintfix::setFolderWritable(m_folder, true);
    QCOMPARE(fileBytes(backup), old);
    QVERIFY(!QFileInfo::exists(dbfiles::partName(backup)));
    // Cancel closed the dialog; the database was closed, so a restart
    // follows, and it is open again meanwhile.
    QVERIFY(!Forms::isLoaded(dlg));
    QVERIFY(gbRestartNeeded);
    QVERIFY(gDB.isOpen());
    // The time of the last backup is recorded only for a copy that succeeded.
    QVERIFY(gSettings.LastBackup.isEmpty());
}

void tst_BackupRestore::restoreGoodBackup()
{
    const QString backup = QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"));
    QFile::copy(m_db, backup);
    // Taken before the extra site is added, so these are the bytes the restore has to bring back.
    const QByteArray saved = fileBytes(backup);
    addSite(QStringLiteral("After the backup"));
    const QDateTime dbTime(QDate(2022, 8, 9), QTime(10, 11));
    const QDateTime backupTime(QDate(2020, 1, 2), QTime(3, 4));
    // Set after the last write to the database, which would itself have changed the file's time.
    setModified(m_db, dbTime);
    setModified(backup, backupTime);

    frmBackupRestore *dlg = openDialog();
    dlg->SSRibbon1[1]->setChecked(true);
    dlg->Dir1->setPath(m_folder);
    m_dialogs->answer(vbYes);
    m_dialogs->answer(vbOK);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 2);
    QCOMPARE(m_dialogs->shown().at(0).text, QStringLiteral("Replace current database ") + gSettings.DataPath
            + QStringLiteral("Tandrel.mdb\n") + stamp(dbTime) + QStringLiteral("\n\nwith last backup ") + backup + u'\n'
            + stamp(backupTime) + u'\n');
    QCOMPARE(m_dialogs->shown().at(0).title, QStringLiteral("Restore Database"));
    QCOMPARE(m_dialogs->shown().at(1).text, QStringLiteral("Restore complete."));
    // The whole file is compared, and the searches below then show that gDB reads the new contents
    // and not the old ones.
    QCOMPARE(fileBytes(m_db), saved);
    QVERIFY(!QFileInfo::exists(dbfiles::partName(m_db)));
    QVERIFY(gbRestartNeeded);
    // The reopened database is the restored one.
    clsDAO objDAO;
    dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblSites"));
    QVERIFY(objDAO.Search(s, QStringLiteral("SiteID = \"Kept Site\"")));
    QVERIFY(!objDAO.Search(s, QStringLiteral("SiteID = \"After the backup\"")));
    s.Close();
    QVERIFY(gSettings.LastBackup.isEmpty()); // a restore is no backup
}

// kind selects how refusedRestores() builds the backup file, and reason is how the explanation
// must begin. Reasons ending in a colon and a space leave the engine's own wording unchecked.
void tst_BackupRestore::refusedRestores_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another password") << "password" << "It does not open with the password of the current database.";
    QTest::newRow("damaged page") << "damaged" << "It is damaged: ";
    // Random bytes look, to an encrypted engine, like a file under another key.
    QTest::newRow("random bytes") << "garbage" << "It does not open with the password of the current database.";
    QTest::newRow("empty file") << "empty" << "It cannot be opened as a database: ";
    // Files that open with the password and are sound, but are not ours.
    QTest::newRow("the tips database") << "tips"
                                       << "It is not a Pairweave database: it has no table tblSites, tblLinkList, "
                                          "tblCategory, tblMailMessages, tblMailType, tblTagList.";
    QTest::newRow("a new empty database") << "new"
                                          << "It is not a Pairweave database: it has no table tblSites, tblLinkList, "
                                             "tblCategory, tblMailMessages, tblMailType, tblTagList.";
    QTest::newRow("one table gone") << "dropped" << "It is not a Pairweave database: it has no table tblTagList.";
    QTest::newRow("no stored queries") << "noqueries" << "It is not a Pairweave database: it has no table pw_queries.";
}

// Whatever is wrong with the backup, the outcome has to be the same: one question, one refusal
// with its reason, and a live database that is untouched and still open.
void tst_BackupRestore::refusedRestores()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString backup = QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"));
    if (kind == QLatin1String("password")) {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::DBEngine::CreateDatabase(ws, backup, QStringLiteral(";pwd=SomethingElse")).Close();
        ws.Close();
    } else if (kind == QLatin1String("damaged")) {
        QFile::copy(m_db, backup);
        // Hits the middle of the file. With 409600 bytes that is 400 pages of 1024, so page 200,
        // and 64 bytes are overwritten from offset 199 * 1024 + 200 = 203976.
        maintfix::damagePage(backup, QFileInfo(backup).size() / 1024 / 2);
    } else if (kind == QLatin1String("tips")) {
        QVERIFY(QFile::copy(QDir(testsupport::programDir()).filePath(QStringLiteral("Tips.mdb")), backup));
    } else if (kind == QLatin1String("new")) {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::DBEngine::CreateDatabase(ws, backup, fixtures::kConnect).Close();
        ws.Close();
    } else if (kind == QLatin1String("dropped") || kind == QLatin1String("noqueries")) {
        QVERIFY(QFile::copy(m_db, backup));
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(backup, false, false, fixtures::kConnect);
        // The file still opens with the right password and is undamaged, so only the check for the
        // expected tables can refuse it.
        d.Execute(kind == QLatin1String("dropped") ? QStringLiteral("DROP TABLE tblTagList")
                                                  : QStringLiteral("DROP TABLE pw_queries"));
        ws.Close();
    } else if (kind == QLatin1String("garbage")) {
        testsupport::writeFile(backup, testsupport::randomBytes(8192));
    } else {
        // Reached by the "empty" row: a file of zero bytes.
        testsupport::writeFile(backup, QByteArray());
    }
    const QByteArray live = maintfix::digest(m_db);
    frmBackupRestore *dlg = openDialog();
    dlg->SSRibbon1[1]->setChecked(true);
    dlg->Dir1->setPath(m_folder);
    // The user is asked before the backup is examined, so Yes comes first and OK then dismisses
    // the refusal.
    m_dialogs->answer(vbYes);
    m_dialogs->answer(vbOK);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 2);
    const ShownDialog &refusal = m_dialogs->shown().at(1);
    QVERIFY2(refusal.text.startsWith(QStringLiteral("The backup ") + backup + QStringLiteral(" cannot be restored.\r\n") + reason),
        qPrintable(refusal.text));
    QVERIFY(refusal.text.endsWith(QStringLiteral("The current database has not been changed.")));
    QCOMPARE(refusal.style, int(vbCritical));
    QCOMPARE(refusal.title, QStringLiteral("Restore Database"));
    QVERIFY(m_dialogs->unexpected().isEmpty());
    // Nothing was closed or replaced.
    QCOMPARE(maintfix::digest(m_db), live);
    QVERIFY(!QFileInfo::exists(dbfiles::partName(m_db)));
    QVERIFY(!gbRestartNeeded);
    QVERIFY(gDB.isOpen());
    // The dialog stays open, so another folder can be chosen.
    QVERIFY(Forms::isLoaded(dlg));
}

// The flag selects the direction of the copy, and with it the file that the unfinished copy lies
// beside.
void tst_BackupRestore::copyKilledMidwayGoesAtNextStart_data()
{
    QTest::addColumn<bool>("restore");
    QTest::newRow("restore") << true;
    QTest::newRow("backup") << false;
}

// A copy killed after its first block leaves its unfinished file beside the
// one it was to replace; the next start removes that and only that.
void tst_BackupRestore::copyKilledMidwayGoesAtNextStart()
{
    QFETCH(bool, restore);
    // The program's own Backup folder is used here instead of m_folder, as the start below is not
    // told of any other place.
    const QString backupFolder = App::PathOf(QStringLiteral("Backup"));
    QDir().mkpath(backupFolder);
    const QString lastBackup = QDir(backupFolder).filePath(QStringLiteral("Tandrel.mdb"));
    QVERIFY(QFile::copy(m_db, lastBackup));
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(lastBackup, false, false, fixtures::kConnect);
        // Makes the backup differ from the live database, so the two digests cannot be mistaken
        // for each other.
        fixtures::addSiteWithLinks(d, QStringLiteral("Backed Up Site"));
        ws.Close();
    }
    const QString part = dbfiles::partName(restore ? m_db : lastBackup);
    const QByteArray live = maintfix::digest(m_db), older = maintfix::digest(lastBackup);

    // The child sends one byte through this pipe to say that its copy is under way, so the kill is
    // not a matter of timing.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    // The copy runs in a forked process because it has to die without any clean-up. The child
    // leaves through _exit, so it never returns into the test run or runs the parent's exit
    // handlers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        // On its first call the hook reports and then sleeps until it is killed, holding the copy
        // half done. Exit code 3 is reached only if the write fails or the sleep ends.
        dbfiles::setCopyProgressHook([&](qint64, qint64) {
            const char c = 1;
            if (::write(ready[1], &c, 1) == 1)
                ::pause();
            ::_exit(3);
        });
        try {
            // restoreCopy() is given the file to replace, backupCopy() the folder to write into.
            // If either returns or throws without stopping in the hook, the child exits with 2.
            restore ? dbfiles::restoreCopy(lastBackup, m_db, fixtures::kConnect) : dbfiles::backupCopy(m_db, backupFolder);
        } catch (...) {
        }
        ::_exit(2);
    }
    ::close(ready[1]);
    char c = 0;
    // The parent has closed its own writing end, so a child that ends without reporting gives end
    // of file here, not an endless wait.
    const bool copying = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(copying);
    // Confirms that the child died by the signal and did not exit by itself with 2 or 3.
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(QFileInfo::exists(part));

    setProgramWindows({});
    // Plays the next start of the program inside the test process, with an empty set of program
    // windows.
    Main();
    QVERIFY(!QFileInfo::exists(part));
    // Both complete files keep their digests, so the start removed the unfinished copy and nothing
    // else.
    QCOMPARE(maintfix::digest(m_db), live);
    QCOMPARE(maintfix::digest(lastBackup), older);
}

// mode is the index of the ribbon button to check: 0 for backup, 1 for restore.
void tst_BackupRestore::sameFolderRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("message");
    const QString backup = QStringLiteral("You cannot backup from the same directory.  Please select another destination path.");
    const QString restore = QStringLiteral("You cannot restore to the same directory.  Please select another source path.");
    QTest::newRow("backup, as set") << 0 << "asSet" << backup;
    QTest::newRow("backup, through a link") << 0 << "link" << backup;
    QTest::newRow("restore, as set") << 1 << "asSet" << restore;
    QTest::newRow("restore, through a link") << 1 << "link" << restore;
}

// The database's own folder is refused as the other side of the copy, however its path is written.
void tst_BackupRestore::sameFolderRefused()
{
    QFETCH(int, mode);
    QFETCH(QString, spelling);
    QFETCH(QString, message);
    QString folder = App::PathOf(QStringLiteral("Data"));
    if (spelling == QLatin1String("link")) {
        // A symbolic link gives the data folder a second path, so comparing the two paths as text
        // would miss that they are the same folder.
        const QString link = QDir(m_folder).filePath(QStringLiteral("data-link"));
        QVERIFY(QFile::link(folder, link));
        folder = link;
    }
    const QByteArray live = maintfix::digest(m_db);
    frmBackupRestore *dlg = openDialog();
    dlg->SSRibbon1[size_t(mode)]->setChecked(true);
    dlg->Dir1->setPath(folder);
    // Twice: the second refusal is the same as the first.
    dlg->buttonBR_Click(0);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 2);
    for (const ShownDialog &d : m_dialogs->shown()) {
        QCOMPARE(d.text, message);
        // No icon bits are set: this is a plain message, unlike the critical ones for failures.
        QCOMPARE(iconOf(d.style), 0);
    }
    QCOMPARE(maintfix::digest(m_db), live);
    QVERIFY(!gbRestartNeeded);
}

void tst_BackupRestore::noBackupToRestore()
{
    // A copy made elsewhere may differ in letter case only; any other name
    // is not a backup.
    testsupport::writeFile(QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb.old")), "x");
    frmBackupRestore *dlg = openDialog();
    dlg->SSRibbon1[1]->setChecked(true);
    dlg->Dir1->setPath(m_folder);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text, QStringLiteral("Could not locate the Active database."));
    QCOMPARE(m_dialogs->shown().first().style, int(vbExclamation));
    QVERIFY(!gbRestartNeeded);

    // On a case-sensitive file system this is a different name from Tandrel.mdb, so finding it
    // takes a comparison that ignores case.
    const QString upper = QDir(m_folder).filePath(QStringLiteral("TANDREL.MDB"));
    QFile::copy(m_db, upper);
    QCOMPARE(frmBackupRestore::findBackup(m_folder), upper);
    m_dialogs->clear();
    // The question alone shows which name was found, so No ends the run there.
    m_dialogs->answer(vbNo);
    dlg->buttonBR_Click(0);
    // Named as it is on disk.
    QVERIFY(m_dialogs->shown().first().text.contains(QStringLiteral("with last backup ") + upper + u'\n'));
}

// A single window that refuses to close must stop the backup before a file is written or the
// database is closed.
void tst_BackupRestore::windowThatWillNotCloseStopsTheRun()
{
    auto *other = new Stubborn;
    Forms::Load(other);
    const QByteArray live = maintfix::digest(m_db);
    frmBackupRestore *dlg = openDialog();
    dlg->Dir1->setPath(m_folder);
    dlg->buttonBR_Click(0);
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().title, QStringLiteral("Backup Database"));
    QVERIFY(!QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"))));
    QVERIFY(gDB.isOpen());
    QVERIFY(!gbRestartNeeded);
    // The dialog has to be usable again after the stopped run, so the user can deal with the
    // window and retry.
    QVERIFY(dlg->isEnabled());
    QCOMPARE(maintfix::digest(m_db), live);
    // Lets cleanup() unload the window.
    other->refuse = false;
}

// With gbBackupPrompted set, a successful backup ends without its closing message, and the dialog
// goes away by itself.
void tst_BackupRestore::promptedBackupClosesItself()
{
    gbBackupPrompted = true;
    // showModal() returns only when the window has closed, so the folder and the click have to
    // come from this handler, which runs while the window is open.
    m_dialogs->answerWindow([this](QDialog &w) {
        auto *dlg = qobject_cast<frmBackupRestore *>(&w);
        dlg->Dir1->setPath(m_folder);
        dlg->buttonBR_Click(0);
    });
    frmBackupRestore::showModal();
    QCOMPARE(m_dialogs->shown().size(), 1); // the window, no "Backup complete."
    QVERIFY(QFileInfo::exists(QDir(m_folder).filePath(QStringLiteral("Tandrel.mdb"))));
    // The flag serves one backup only and is cleared by the run.
    QVERIFY(!gbBackupPrompted);
    QVERIFY(!Forms::byName(QStringLiteral("frmBackupRestore")));
    QVERIFY(gbRestartNeeded);
}

void tst_BackupRestore::dialogLooksRight()
{
    frmBackupRestore *dlg = openDialog();
    dlg->Dir1->setPath(m_folder);
    dlg->show();
    // Lets the layout take effect, as the widths below are not final until the events for showing
    // the window have been handled.
    QCoreApplication::processEvents();
    // A twip is 1/1440 inch, so at 96 dots per inch the least width is 5610 / 1440 * 96 = 374
    // pixels.
    QVERIFY(dlg->width() >= twipsToPixels(5610, Screen::logicalDpiX()));
    // A button narrower than its minimum hint would cut off its caption.
    for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>())
        QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->objectName()));
    // The folder list shows the way down to the open folder, then its
    // subfolders.
    QCOMPARE(dlg->Dir1->entryPath(0), QStringLiteral("/"));
    // The current row must be the open folder itself, not one of its parents or subfolders.
    QCOMPARE(dlg->Dir1->entryPath(dlg->Dir1->currentRow()), m_folder);
    // Saves a picture for viewing only when the variable names a folder; the result of the test
    // does not depend on it.
    if (!qEnvironmentVariableIsEmpty("PW_SHOT_DIR"))
        dlg->grab().save(QDir(qEnvironmentVariable("PW_SHOT_DIR")).filePath(QStringLiteral("backup.png")));
}

QTEST_MAIN(tst_BackupRestore)
#include "tst_backuprestore.moc"
