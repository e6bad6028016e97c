// A process killed in the middle of a write transaction leaves a sound file
// with every committed row and none of the uncommitted ones; one killed in
// the middle of a compaction or a repair leaves the files it started from,
// or the finished result, and never a file that only looks finished.

#include "DaoTestUtil.h"
#include "fixtures/DaoFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

class TestDaoCrash : public QObject {
    Q_OBJECT

    static constexpr int kCommitted = 50;

    // The writer: commits rows one by one, then begins a transaction large
    // enough to spill pages into the file, says so and waits to be killed.
    [[noreturn]] static void writer(const QString &path, int ready)
    {
        try {
            dao::Workspace ws = dao::DBEngine::CreateWorkspace();
            dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
            db.Execute(QStringLiteral("PRAGMA cache_size = 8"));
            dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblSites"));
            for (int i = 0; i < kCommitted; ++i) {
                rs.AddNew();
                rs.setValue(QStringLiteral("SiteID"), QStringLiteral("committed %1").arg(i));
                rs.Update();
            }
            ws.BeginTrans();
            for (int i = 0; i < 2000; ++i) {
                rs.AddNew();
                rs.setValue(QStringLiteral("SiteID"), QStringLiteral("uncommitted %1").arg(i));
                rs.setValue(QStringLiteral("SiteDescription"), QString(200, QLatin1Char('u')));
                rs.Update();
            }
            rs.MoveFirst();
            rs.Edit();
            rs.setValue(QStringLiteral("SiteName"), QStringLiteral("uncommitted edit"));
            rs.Update();
            const char c = 'x';
            if (::write(ready, &c, 1) != 1)
                ::_exit(2);
            for (;;)
                ::pause();
        } catch (...) {
            ::_exit(3);
        }
    }

    // Runs work in a child, and kills it with SIGKILL as soon as the files
    // in folder other than the given ones hold at least killAt bytes.
    // Returns the child's wait status.
    static int runAndKill(const std::function<void()> &work, const QString &folder, const QStringList &others,
        qint64 killAt)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                work();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return status;
            qint64 written = 0;
            for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files))
                if (!others.contains(fi.fileName()))
                    written += fi.size();
            if (written >= killAt || clock.elapsed() > 60000)
                break;
            ::usleep(200);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return status;
    }

    static QHash<QString, int> rowCounts(const QString &path)
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
        QHash<QString, int> out;
        for (const QString &t : db.tableNames())
            out.insert(t, db.OpenRecordset(t).RecordCount());
        ws.Close();
        return out;
    }

    static QString integrity(const QString &path)
    {
        QProcess cli;
        cli.start(QStringLiteral("sqlcipher"), {path});
        cli.write("PRAGMA key = 'VazoZoda';\nPRAGMA integrity_check;\n");
        cli.closeWriteChannel();
        cli.waitForFinished(30000);
        return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    }

    // A database of some megabytes, so that copying it takes a while.
    QString m_large;
    QHash<QString, int> m_largeCounts;

    static QString largeCopy(const QString &folder, const QString &large)
    {
        const QString dir = testsupport::freshDir(folder);
        const QString path = QDir(dir).filePath(QStringLiteral("Tandrel.mdb"));
        QFile::copy(large, path);
        return path;
    }

    static void fillLarge(const QString &path, const QString &table)
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
        db.Execute(table == QLatin1String("tblLinkList")
                ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                                 "INSERT INTO tblLinkList (SiteName, Title, Description) "
                                 "SELECT 'S' || (i % 7), 'link ' || i, hex(randomblob(100)) FROM n")
                : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                                 "INSERT INTO tblTagList (FieldTag, Description, DisplayOrder) "
                                 "SELECT '[t' || i || ']', hex(randomblob(100)), i % 30000 FROM n"));
        ws.Close();
    }

private slots:
    void initTestCase()
    {
        m_large = copyPreparedMain(QStringLiteral("large"));
        fillLarge(m_large, QStringLiteral("tblLinkList"));
        m_largeCounts = rowCounts(m_large);
        QVERIFY(m_largeCounts.value(QStringLiteral("tblLinkList")) == 30000);
    }

    void killedCompactionLeavesNoDestination_data()
    {
        QTest::addColumn<double>("share"); // of the source's size written when the kill comes
        QTest::newRow("just begun") << 0.02;
        QTest::newRow("half way") << 0.5;
        QTest::newRow("nearly done") << 0.9;
    }

    void killedCompactionLeavesNoDestination()
    {
        QFETCH(double, share);
        const QString source = largeCopy(QStringLiteral("compact-kill"), m_large);
        const QString folder = QFileInfo(source).absolutePath();
        const QString destination = QDir(folder).filePath(QStringLiteral("_Tandrel.mdb"));
        const QByteArray before = fileDigest(source);
        const int status = runAndKill([&] { dao::DBEngine::CompactDatabase(source, destination, {}, 0, kConnect); },
            folder, {QStringLiteral("Tandrel.mdb"), QStringLiteral("Tandrel.mdb-journal")},
            qint64(QFileInfo(source).size() * share));
        QVERIFY2(WIFSIGNALED(status), "the compaction ended before it could be killed");
        QVERIFY2(!QFileInfo::exists(destination),
            qPrintable(QStringLiteral("a killed compaction left a destination of %1 bytes")
                           .arg(QFileInfo(destination).size())));
        QCOMPARE(fileDigest(source), before);
        // Done again, it runs to the end and keeps everything.
        dao::DBEngine::CompactDatabase(source, destination, {}, 0, kConnect);
        QCOMPARE(rowCounts(destination), m_largeCounts);
        QCOMPARE(integrity(destination), QStringLiteral("ok"));
    }

    void killedRepairKeepsTheFile_data()
    {
        QTest::addColumn<double>("share");
        QTest::newRow("just begun") << 0.02;
        QTest::newRow("half way") << 0.5;
        QTest::newRow("copy written") << 1.0;
    }

    // Killed at any moment, a repair leaves under the file's name either the
    // file as it was or the checked copy: never nothing, never a part.
    void killedRepairKeepsTheFile()
    {
        QFETCH(double, share);
        const QString path = largeCopy(QStringLiteral("repair-kill"), m_large);
        const QString folder = QFileInfo(path).absolutePath();
        const QByteArray before = fileDigest(path);
        const int status = runAndKill([&] { dao::DBEngine::RepairDatabase(path, kConnect); }, folder,
            {QStringLiteral("Tandrel.mdb"), QStringLiteral("Tandrel.mdb-journal")},
            qint64(QFileInfo(path).size() * share));
        QVERIFY(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
        QVERIFY(QFileInfo::exists(path));
        if (fileDigest(path) != before) {
            QCOMPARE(integrity(path), QStringLiteral("ok"));
            QCOMPARE(rowCounts(path), m_largeCounts);
        }
        // A backup name, if the kill left one, holds the original.
        for (const QString &name : QDir(folder).entryList({QStringLiteral("*before-repair*")}, QDir::Files))
            QCOMPARE(fileDigest(QDir(folder).filePath(name)), before);
        QCOMPARE(dao::DBEngine::RepairDatabase(path, kConnect), QStringLiteral("ok"));
        QCOMPARE(rowCounts(path), m_largeCounts);
    }

    // A repair whose copy cannot be written in full (here: the file size
    // limit) fails and leaves the original as it was.
    void repairThatCannotWriteKeepsTheOriginal()
    {
        const QString path = copyPreparedMain(QStringLiteral("repair-full"));
        fillLarge(path, QStringLiteral("tblTagList"));
        const QByteArray before = fileDigest(path);
        const qint64 limit = QFileInfo(path).size() * 6 / 10;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            try {
                dao::DBEngine::RepairDatabase(path, kConnect);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        QCOMPARE(fileDigest(path), before);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 1, "the repair did not report its failure");
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"Tandrel.mdb"});
    }

    void killedWriterLosesOnlyTheOpenTransaction()
    {
        const QString path = copyPreparedMain(QStringLiteral("crash"));
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::close(fds[0]);
            writer(path, fds[1]);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        const int polled = ::poll(&p, 1, 60000);
        char c = 0;
        const bool ready = polled == 1 && ::read(fds[0], &c, 1) == 1;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        QVERIFY2(ready, "the writer never reached its open transaction");
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        // The kill left a hot journal behind: the file itself was written.
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));

        {
            dao::Workspace ws = dao::DBEngine::CreateWorkspace();
            dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
            dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblSites"));
            QCOMPARE(rs.RecordCount(), kCommitted);
            for (int i = 0; !rs.Eof(); rs.MoveNext(), ++i) {
                QCOMPARE(rs.value(QStringLiteral("SiteID")).toString(), QStringLiteral("committed %1").arg(i));
                QVERIFY(vb::IsNull(rs.value(QStringLiteral("SiteName"))));
            }
            rs.FindFirst(QStringLiteral("SiteID >= \"uncommitted\""));
            QVERIFY(rs.NoMatch());
            ws.Close();
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
        QProcess cli;
        cli.start(QStringLiteral("sqlcipher"), {path});
        cli.write("PRAGMA key = 'VazoZoda';\nPRAGMA integrity_check;\n");
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));
    }
};

QTEST_GUILESS_MAIN(TestDaoCrash)
#include "tst_dao_crash.moc"
