// The program killed in the middle of a backup copy, a restore copy and a
// compaction, and a disk that fills during a backup: afterwards the
// database opens with its password, is sound and holds every committed row,
// and the last backup is whole.
#include "MaintenanceFixture.h"
#include "core/DatabaseFiles.h"
#include "core/modDBFunctions.h"
#include "platform/runtime/VbError.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

constexpr int kLinks = 60000;

// Runs work in a child process, which says when it has got to the point
// to kill it at; the parent kills it there (SIGKILL) and reaps it.
// started: polled instead of the child's word, for work with no hook.
bool killDuring(const std::function<void(int ready)> &work, const std::function<bool()> &started = {})
{
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::close(fds[0]);
        try {
            work(fds[1]);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(4); // finished before it was killed
    }
    ::close(fds[1]);
    bool ready = false;
    int status = 0;
    bool reaped = false;
    if (started) {
        // A loaded machine (or a sanitizer build) can take long to get
        // there: wait by the clock, and stop waiting if the child is done.
        QElapsedTimer clock;
        clock.start();
        while (!ready && !reaped && clock.elapsed() < 120000) {
            ready = started();
            if (!ready) {
                reaped = ::waitpid(pid, &status, WNOHANG) == pid;
                ::usleep(200);
            }
        }
    } else {
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        ready = ::poll(&p, 1, 120000) == 1 && ::read(fds[0], &c, 1) == 1;
    }
    if (!reaped) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    if (!ready || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        qWarning("the child was %s; it %s with %d", ready ? "at the point" : "never at the point",
                 WIFSIGNALED(status) ? "was ended by signal" : "exited", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return false;
    }
    return true;
}

// In the child: tell the parent once the copy has written its first block,
// then wait to be killed with the copy half done.
void stopInsideCopy(int ready)
{
    dbfiles::setCopyProgressHook([ready](qint64 copied, qint64 total) {
        if (copied >= total)
            return;
        const char c = 'x';
        if (::write(ready, &c, 1) != 1)
            ::_exit(2);
        for (;;)
            ::pause();
    });
}

} // namespace

class tst_CrashSafety : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void killedDuringBackupCopy();
    void killedDuringRestoreCopy();
    void killedDuringCompaction();
    void diskFullDuringBackup();

private:
    // The database is whole: it opens with the password, passes the
    // integrity check and holds the rows it had.
    void verifyWhole(const QString &path, const QMap<QString, qint64> &rows);
    QString m_template;
    QMap<QString, qint64> m_rows;
    QString m_db;
    QString m_backupFolder;
    QString m_backup;
};

void tst_CrashSafety::initTestCase()
{
    // Larger than one copy block, so a copy can be caught half done.
    m_template = copyPreparedMain(QStringLiteral("template"));
    maintfix::addManyLinks(m_template, kLinks, 160);
    QVERIFY(QFileInfo(m_template).size() > 2 * (8 << 20));
    m_rows = dbfiles::checkDatabase(m_template, kConnect, false, true).rows;
    QCOMPARE(m_rows.value(QStringLiteral("tblLinkList")), qint64(kLinks));
}

void tst_CrashSafety::init()
{
    const QString data = testsupport::freshDir(QStringLiteral("data"));
    m_db = QDir(data).filePath(QStringLiteral("Tandrel.mdb"));
    QVERIFY(QFile::copy(m_template, m_db));
    m_backupFolder = testsupport::freshDir(QStringLiteral("backup"));
    m_backup = QDir(m_backupFolder).filePath(QStringLiteral("Tandrel.mdb"));
    // An older backup, smaller than the database.
    QVERIFY(QFile::copy(copyPreparedMain(QStringLiteral("older")), m_backup));
}

void tst_CrashSafety::verifyWhole(const QString &path, const QMap<QString, qint64> &rows)
{
    const dbfiles::Check c = dbfiles::checkDatabase(path, kConnect, true, true);
    QVERIFY2(c.opens(), qPrintable(c.description));
    QCOMPARE(c.verdict, QStringLiteral("ok"));
    QCOMPARE(c.rows, rows);
}

void tst_CrashSafety::killedDuringBackupCopy()
{
    const QByteArray oldBackup = maintfix::digest(m_backup);
    const QByteArray live = maintfix::digest(m_db);
    QVERIFY(killDuring([&](int ready) {
        stopInsideCopy(ready);
        dbfiles::backupCopy(m_db, m_backupFolder);
    }));
    // Half a copy lies under its temporary name; the last backup is whole.
    QVERIFY(QFileInfo(dbfiles::partName(m_backup)).size() > 0);
    QCOMPARE(maintfix::digest(m_backup), oldBackup);
    QCOMPARE(maintfix::digest(m_db), live);
    verifyWhole(m_backup, dbfiles::checkDatabase(m_backup, kConnect, false, true).rows);
    verifyWhole(m_db, m_rows);
    // The next backup clears the remains and replaces the backup.
    dbfiles::backupCopy(m_db, m_backupFolder);
    QCOMPARE(maintfix::digest(m_backup), live);
    QVERIFY(!QFileInfo::exists(dbfiles::partName(m_backup)));
}

void tst_CrashSafety::killedDuringRestoreCopy()
{
    // Restoring the large database over a small one.
    QFile::remove(m_backup);
    QVERIFY(QFile::rename(m_db, m_backup));
    QVERIFY(QFile::copy(copyPreparedMain(QStringLiteral("current")), m_db));
    const QByteArray live = maintfix::digest(m_db);
    const QByteArray backup = maintfix::digest(m_backup);
    const QMap<QString, qint64> liveRows = dbfiles::checkDatabase(m_db, kConnect, false, true).rows;
    QVERIFY(killDuring([&](int ready) {
        stopInsideCopy(ready);
        dbfiles::restoreCopy(m_backup, m_db, kConnect);
    }));
    QVERIFY(QFileInfo::exists(dbfiles::partName(m_db)));
    QCOMPARE(maintfix::digest(m_db), live);
    QCOMPARE(maintfix::digest(m_backup), backup);
    verifyWhole(m_db, liveRows);
    dbfiles::restoreCopy(m_backup, m_db, kConnect);
    verifyWhole(m_db, m_rows);
}

void tst_CrashSafety::killedDuringCompaction()
{
    const QByteArray live = maintfix::digest(m_db);
    const QDir folder = QFileInfo(m_db).dir();
    // Every file beside the database: what a compaction writes and leaves.
    const auto others = [&] {
        QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(m_db).fileName());
        return names;
    };
    QVERIFY(others().isEmpty());
    const QString temp = dbfiles::compactName(m_db);
    QVERIFY(killDuring([&](int) { dbfiles::compactInPlace(m_db, CompactLocale(), kConnect); },
        // Killed once the compacted copy is being written.
        [&] {
            const QStringList names = others();
            return names.size() == 1 && QFileInfo(folder.filePath(names.first())).size() > 1 << 20;
        }));
    const QStringList left = others();
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(QFileInfo(temp).fileName() + QStringLiteral(".compact-")), qPrintable(left.first()));
    QCOMPARE(maintfix::digest(m_db), live);
    verifyWhole(m_db, m_rows);
    // A later compaction clears what the broken-off one left.
    dbfiles::compactInPlace(m_db, CompactLocale(), kConnect);
    QCOMPARE(others(), QStringList());
    verifyWhole(m_db, m_rows);
}

void tst_CrashSafety::diskFullDuringBackup()
{
    // A file system too small for a second copy, mounted privately in a
    // child so nothing outside it sees the mount.
    const qint64 size = QFileInfo(m_db).size();
    const QByteArray oldBackup = maintfix::digest(m_backup);
    const QByteArray folder = QFile::encodeName(m_backupFolder);
    const QString stash = QDir(testsupport::scratchDir()).filePath(QStringLiteral("older.mdb"));
    QFile::remove(stash);
    QVERIFY(QFile::copy(m_backup, stash));
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        const QByteArray options = "size=" + QByteArray::number(QFileInfo(stash).size() + size / 2);
        if (::mount("tmpfs", folder.constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(77);
        if (!QFile::copy(stash, m_backup))
            ::_exit(5);
        try {
            dbfiles::backupCopy(m_db, m_backupFolder);
            ::_exit(6); // it should not have fitted
        } catch (const vb::VbError &e) {
            if (e.number() != vb::err::DiskFull)
                ::_exit(7);
        }
        if (maintfix::digest(m_backup) != oldBackup)
            ::_exit(8);
        if (QFileInfo::exists(dbfiles::partName(m_backup)))
            ::_exit(9);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        QSKIP("no private mount namespace here (needs the right to mount)");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(tst_CrashSafety)
#include "tst_crashsafety.moc"
