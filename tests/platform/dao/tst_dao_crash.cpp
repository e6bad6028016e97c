// A process killed in the middle of a write transaction leaves a sound file
// with every committed row and none of the uncommitted ones.

#include "DaoTestUtil.h"
#include "fixtures/DaoFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <poll.h>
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

private slots:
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
