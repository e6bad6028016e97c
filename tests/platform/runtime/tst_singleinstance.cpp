/*
 * Checks that a program started twice under one key ends up as a single running instance. The
 * starts are real processes of a helper program, told their role and key on the command line and
 * judged by the lines they print. A "first" helper stays alive while a "second" one runs to its
 * end, so their lock and socket meet as in real use. The key is set before the test body runs, and
 * both helpers must get the same one.
 */
#include "platform/runtime/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

#include <unistd.h>

class TestSingleInstance : public QObject {
    Q_OBJECT

    int m_serial = 0;
    QString m_key;

    static QString helper() { return QStringLiteral(PW_INSTANCE_HELPER); }

    // Runs a start that ends by itself and returns what it printed.
    QString secondStart(int timeoutMs = 3000)
    {
        QProcess p;
        p.start(helper(), {QStringLiteral("second"), m_key, QString::number(timeoutMs)});
        // A helper that cannot be started also ends here, since waitForFinished() returns false
        // for that too; "<hung>" then fails the caller's comparison.
        if (!p.waitForFinished(20000))
            return QStringLiteral("<hung>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Output piles up in *seen across calls and is searched before waiting, so a line that arrived
    // together with an earlier one is still found. The match is on a whole line, not a part.
    static bool waitForLine(QProcess &p, const QByteArray &line, QByteArray *seen)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 15000) {
            if (seen->split('\n').contains(line))
                return true;
            p.waitForReadyRead(200);
            *seen += p.readAllStandardOutput();
        }
        return false;
    }

    QString lockPath() const { return vb::SingleInstance(m_key).lockPath(); }

private Q_SLOTS:
    // Qt Test calls this before each test function. Process number plus counter, such as
    // PairweaveTest-4321-2, keeps a lock left by one test, or by a parallel run, away from the
    // next.
    void init() { m_key = QStringLiteral("PairweaveTest-%1-%2").arg(::getpid()).arg(++m_serial); }

    void namesLiveInTheRuntimeFolder()
    {
        vb::SingleInstance s;
        QVERIFY(s.lockPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'));
        QVERIFY(s.serverName().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'));
        QVERIFY(vb::SingleInstance::defaultKey().startsWith(QStringLiteral("Pairweave-")));
    }

    void secondStartBringsTheFirstForward()
    {
        QProcess first;
        first.start(helper(), {QStringLiteral("first"), m_key});
        QByteArray seen;
        QVERIFY2(waitForLine(first, "first", &seen), seen.constData());

        QCOMPARE(secondStart(), QStringLiteral("handed"));
        QVERIFY2(waitForLine(first, "raised minimized=0", &seen), seen.constData());
        // And again: the first instance keeps listening.
        QCOMPARE(secondStart(), QStringLiteral("handed"));

        first.write("quit\n");
        QVERIFY(first.waitForFinished(10000));
        // Once it has ended the next start is the first again.
        QCOMPARE(secondStart(), QStringLiteral("first"));
    }

    void lockOfACrashedInstanceIsTakenOver()
    {
        QProcess first;
        first.start(helper(), {QStringLiteral("first"), m_key});
        QByteArray seen;
        QVERIFY2(waitForLine(first, "first", &seen), seen.constData());
        first.kill(); // no clean-up: lock file and socket stay behind
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(lockPath()));
        QCOMPARE(secondStart(), QStringLiteral("first"));
    }

    void lockWithNobodyAnsweringEndsQuietlyOnce()
    {
        // A lock naming a live process of the same name that does not
        // listen (a hung instance): this test process itself.
        QFile lock(lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // Three lines: process number, program file name, host name. The number must belong to a
        // running process, or this would be the crashed case above.
        lock.write(QByteArray::number(qint64(::getpid())) + '\n'
                   + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
                   + QSysInfo::machineHostName().toUtf8() + '\n');
        lock.close();

        QElapsedTimer t;
        t.start();
        // The start that gets no answer must also clear the way, because the next one with the
        // same key has to become the first although the named process is still alive.
        QCOMPARE(secondStart(500), QStringLiteral("noanswer"));
        QVERIFY(t.elapsed() < 10000);
        QCOMPARE(secondStart(), QStringLiteral("first"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
