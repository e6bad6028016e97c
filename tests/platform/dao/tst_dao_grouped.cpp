// Grouped writes: results written inside groupedWrite wait in one open
// transaction until the group is committed, and nothing else ever waits
// with them. Each case is a child process killed with SIGKILL after its
// last step, and the file is read afterwards: what must be durable is.

#include "DaoTestUtil.h"
#include "fixtures/DaoFixture.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace fixtures;

namespace {

void addSite(dao::Recordset &rs, const QString &id)
{
    rs.AddNew();
    rs.setValue(QStringLiteral("SiteID"), id);
    rs.Update();
}

QStringList siteIds(const QString &path)
{
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblSites"));
    QStringList ids;
    if (rs.RecordCount() > 0)
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            ids << rs.value(QStringLiteral("SiteID")).toString();
    ws.Close();
    ids.sort();
    return ids;
}

} // namespace

class TestDaoGrouped : public QObject {
    Q_OBJECT

    // The child: one committed row, two grouped ones, then the step; tells
    // whether a group is still pending and waits to be killed.
    [[noreturn]] static void child(const QString &path, const QString &step, int ready)
    {
        try {
            char answer = 'x';
            dao::Workspace ws = dao::DBEngine::CreateWorkspace();
            dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
            dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
            addSite(sites, QStringLiteral("committed"));
            db.groupedWrite([&] { addSite(sites, QStringLiteral("grouped 1")); });
            db.groupedWrite([&] {
                sites.MoveFirst();
                sites.Edit();
                sites.setValue(QStringLiteral("SiteID"), QStringLiteral("grouped 2"));
                sites.Update();
            });
            if (step == QLatin1String("commit")) {
                db.commitGroup();
            } else if (step == QLatin1String("same recordset's write")) {
                // Written alike to the grouped edit, through the same recordset.
                sites.MoveLast();
                sites.Edit();
                sites.setValue(QStringLiteral("SiteID"), QStringLiteral("same"));
                sites.Update();
            } else if (step == QLatin1String("other write")) {
                dao::Recordset other = db.OpenRecordset(QStringLiteral("tblSites"));
                addSite(other, QStringLiteral("other"));
            } else if (step == QLatin1String("transaction")) {
                ws.BeginTrans();
                addSite(sites, QStringLiteral("in transaction"));
            } else if (step == QLatin1String("other connection")) {
                dao::Workspace ws2 = dao::DBEngine::CreateWorkspace();
                dao::Database reader = ws2.OpenDatabase(path, false, true, kConnect);
                if (reader.OpenRecordset(QStringLiteral("tblSites")).RecordCount() != 2)
                    ::_exit(4); // the reader did not find the grouped rows
                ws2.Close();
            } else if (step == QLatin1String("failed write")) {
                const int e = PW_ERROR_OF(db.groupedWrite([&] { addSite(sites, QStringLiteral("refused")); }));
                if (e == 0)
                    ::_exit(5);
            }
            // Killed with everything still open: nothing a close or a
            // destructor would do happens.
            answer = db.groupPending() ? 'p' : 'n';
            if (::write(ready, &answer, 1) != 1)
                ::_exit(2);
            for (;;)
                ::pause();
        } catch (...) {
            ::_exit(3);
        }
    }

private slots:
    void killedAfterTheStep_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<QStringList>("durable");
        const QStringList grouped{QStringLiteral("grouped 1"), QStringLiteral("grouped 2")};
        // Nothing made the group durable: the rows committed before it are
        // kept, and the file is sound.
        QTest::newRow("nothing") << "" << true << QStringList{QStringLiteral("committed")};
        QTest::newRow("commit") << "commit" << false << grouped;
        QTest::newRow("the same recordset's write") << "same recordset's write" << false
                                               << QStringList{QStringLiteral("grouped 2"), QStringLiteral("same")};
        QTest::newRow("another recordset's write") << "other write" << false << grouped + QStringList{"other"};
        QTest::newRow("a workspace transaction begun") << "transaction" << false << grouped;
        QTest::newRow("a read by another connection") << "other connection" << false << grouped;
        QTest::newRow("a failed grouped write") << "failed write" << false << grouped;
    }

    void killedAfterTheStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, pending);
        QFETCH(QStringList, durable);
        const QString path = copyPreparedMain(QStringLiteral("grouped"));
        {
            dao::Workspace ws = dao::DBEngine::CreateWorkspace();
            dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
            db.Execute(QStringLiteral("DELETE FROM tblSites; CREATE TRIGGER refuse BEFORE INSERT ON tblSites "
                                      "WHEN NEW.SiteID = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
            ws.Close();
        }
        int fds[2];
        QVERIFY(::pipe(fds) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            child(path, step, fds[1]);
        }
        ::close(fds[1]);
        char answer = 0;
        const bool told = ::read(fds[0], &answer, 1) == 1;
        ::close(fds[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        QVERIFY2(told, qPrintable(QStringLiteral("the child ended with %1").arg(WEXITSTATUS(status))));
        QCOMPARE(answer, pending ? 'p' : 'n');
        durable.sort();
        QCOMPARE(siteIds(path), durable);
    }

    // Within the process: the grouped rows read back through the same
    // database while they wait; reading alone never opens a group; a
    // transaction rolled back after them takes back its own writes only.
    void readsAndRollback()
    {
        const QString path = copyPreparedMain(QStringLiteral("grouped-inproc"));
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
        db.Execute(QStringLiteral("DELETE FROM tblSites"));
        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        addSite(sites, QStringLiteral("a"));
        sites.Requery();
        QCOMPARE(sites.value(QStringLiteral("SiteID")).toString(), QStringLiteral("a"));
        QVERIFY(!db.groupPending());

        db.groupedWrite([&] {
            sites.Edit();
            sites.setValue(QStringLiteral("SiteID"), QStringLiteral("b"));
            sites.Update();
        });
        QVERIFY(db.groupPending());
        dao::Recordset again = db.OpenRecordset(QStringLiteral("tblSites"));
        QCOMPARE(again.value(QStringLiteral("SiteID")).toString(), QStringLiteral("b"));
        QVERIFY(db.groupPending()); // a read leaves the group waiting

        ws.BeginTrans();
        QVERIFY(!db.groupPending());
        again.Edit();
        again.setValue(QStringLiteral("SiteID"), QStringLiteral("c"));
        again.Update();
        ws.Rollback();
        QCOMPARE(siteIds(path), QStringList{QStringLiteral("b")});

        // Inside a transaction the write belongs to that transaction.
        ws.BeginTrans();
        db.groupedWrite([&] {
            again.Edit();
            again.setValue(QStringLiteral("SiteID"), QStringLiteral("d"));
            again.Update();
        });
        QVERIFY(!db.groupPending());
        ws.Rollback();
        ws.Close();
        QCOMPARE(siteIds(path), QStringList{QStringLiteral("b")});
    }

    // A group given a time commits itself within it: by its timer while the
    // event loop runs (the caller waiting for something else), or at the
    // end of a grouped write made after the time. The file itself (a copy,
    // read by no connection of this process) then holds the rows.
    void groupCommitsItselfInTime_data()
    {
        QTest::addColumn<int>("within");
        QTest::newRow("by its timer") << 200;
        QTest::newRow("at the end of the write") << 0;
    }

    void groupCommitsItselfInTime()
    {
        QFETCH(int, within);
        const QString path = copyPreparedMain(QStringLiteral("grouped-timed"));
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
        db.Execute(QStringLiteral("DELETE FROM tblSites"));
        dao::Recordset sites = db.OpenRecordset(QStringLiteral("tblSites"));
        db.groupedWrite([&] { addSite(sites, QStringLiteral("first")); }, within);
        // A later write of the group does not put the time off.
        if (within > 0) {
            QVERIFY(db.groupPending());
            db.groupedWrite([&] { addSite(sites, QStringLiteral("second")); }, within);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!db.groupPending(), 10000);

        const QString copy = path + QStringLiteral(".copy");
        QVERIFY(QFile::copy(path, copy));
        QStringList expected{QStringLiteral("first")};
        if (within > 0)
            expected << QStringLiteral("second");
        QCOMPARE(siteIds(copy), expected);
        ws.Close();
    }

    // A commit the timer made and the file refused takes the group back,
    // and the next call that asks for a commit is told, once.
    void refusedTimedCommitIsRaisedNext()
    {
        const QString path = copyPreparedMain(QStringLiteral("grouped-refused"));
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(path, false, false, kConnect);
        // A rule the file checks only at the commit.
        db.Execute(QStringLiteral("PRAGMA foreign_keys = ON; CREATE TABLE tblParent (ID INTEGER PRIMARY KEY); "
                                  "CREATE TABLE tblChild (ID INTEGER PRIMARY KEY, ParentID INTEGER "
                                  "REFERENCES tblParent (ID) DEFERRABLE INITIALLY DEFERRED)"));
        db.registerTableDesigns();
        dao::Recordset children = db.OpenRecordset(QStringLiteral("tblChild"));
        db.groupedWrite([&] {
            children.AddNew();
            children.setValue(QStringLiteral("ParentID"), 7);
            children.Update();
        }, 50);
        QTRY_VERIFY_WITH_TIMEOUT(!db.groupPending(), 10000);
        QVERIFY(PW_ERROR_OF(db.commitGroup()) != 0);
        QCOMPARE(PW_ERROR_OF(db.commitGroup()), 0);
        QCOMPARE(db.OpenRecordset(QStringLiteral("tblChild")).RecordCount(), 0);
        ws.Close();
    }
};

QTEST_GUILESS_MAIN(TestDaoGrouped)
#include "tst_dao_grouped.moc"
