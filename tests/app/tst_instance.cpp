/*
 * Runs the built program as a child process and checks what a second start does when the instance
 * lock is already held, once by a running program and once by the test itself. init() gives each
 * test a new home folder with a prepared database, and start() directs a process to it. The
 * SingleInstance objects made here serve only to tell the lock's path.
 */
#include "fixtures/DaoFixture.h"
#include "platform/runtime/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>

// The built program, started as a user would: one instance per user.
class tst_Instance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartHandsOverAndEnds();
    void lockWithNobodyAnsweringEndsSilently();

private:
    QProcess *start(QProcess &p);
    QString program() const { return QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel")); }
    QString m_home;
    // A member, so that cleanup() can still end the process after a failed check has left the test
    // function early.
    QProcess m_first;
};

void tst_Instance::init()
{
    m_home = testsupport::freshDir(QStringLiteral("home"));
    QDir().mkpath(m_home + QStringLiteral("/Data"));
    QFile::copy(fixtures::copyPreparedMain(QStringLiteral("db")), m_home + QStringLiteral("/Data/Tandrel.mdb"));
}

void tst_Instance::cleanup()
{
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished(5000);
    }
}

// Returns without waiting; callers wait for the start or the end as they need. Merged channels put
// error output into the failure messages.
QProcess *tst_Instance::start(QProcess &p)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAIRWEAVE_HOME"), m_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program(), {});
    return &p;
}

void tst_Instance::secondStartHandsOverAndEnds()
{
    start(m_first);
    QVERIFY(m_first.waitForStarted(5000));
    vb::SingleInstance probe;
    // The first instance holds the lock once it is up.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(probe.lockPath()), 10000);
    // The lock file can exist before the program is ready to answer a second start, hence the
    // extra pause.
    QTest::qWait(300);
    QVERIFY(m_first.state() == QProcess::Running);

    QProcess second;
    start(second);
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(m_first.state() == QProcess::Running, m_first.readAll().constData());
}

void tst_Instance::lockWithNobodyAnsweringEndsSilently()
{
    // A lock held by a live process that does not listen (this test).
    vb::SingleInstance probe;
    QDir().mkpath(QFileInfo(probe.lockPath()).absolutePath());
    QLockFile lock(probe.lockPath());
    // With 0 the lock does not become stale through age.
    lock.setStaleLockTime(0);
    QVERIFY(lock.tryLock(0));
    QProcess second;
    start(second);
    QVERIFY(second.waitForFinished(15000));
    QCOMPARE(second.exitCode(), 0);
    lock.unlock();

    // A later start runs normally.
    start(m_first);
    QVERIFY(m_first.waitForStarted(5000));
    // A start that gave up over the lock would have ended by now.
    QTest::qWait(1500);
    QVERIFY2(m_first.state() == QProcess::Running, m_first.readAll().constData());
}

QTEST_GUILESS_MAIN(tst_Instance)
#include "tst_instance.moc"
