/*
 * Finds the folders the tests work in from environment variables, and makes the files, ports and
 * bytes they need. freshDir builds under scratchDir, and freshHome falls back to it when
 * PAIRWEAVE_HOME is unset.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

namespace testsupport {

QString sourceDir() { return qEnvironmentVariable("PW_SOURCE_DIR"); }
QString programDir() { return qEnvironmentVariable("PW_PROGRAM_DIR"); }

QString scratchDir()
{
    QString s = qEnvironmentVariable("PW_TEST_SCRATCH");
    if (s.isEmpty())
        s = QDir::temp().filePath(QStringLiteral("pairweave-test"));
    QDir().mkpath(s);
    return s;
}

QString freshDir(const QString &name)
{
    QDir d(QDir(scratchDir()).filePath(name));
    // A second call with the same name wipes what the first one left, so folders needed together
    // must have different names.
    d.removeRecursively();
    QDir().mkpath(d.path());
    return d.path();
}

QString freshHome()
{
    QString home = qEnvironmentVariable("PAIRWEAVE_HOME");
    if (home.isEmpty()) {
        home = QDir(scratchDir()).filePath(QStringLiteral("home"));
        // Exported so that later readers of PAIRWEAVE_HOME in this process get the same folder.
        qputenv("PAIRWEAVE_HOME", home.toUtf8());
    }
    QDir d(home);
    d.removeRecursively();
    QDir().mkpath(home);
    return home;
}

quint16 freePort()
{
    QTcpServer s;
    // Port 0 lets the system choose; the listener closes on return, leaving the port for the
    // caller to bind.
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

} // namespace testsupport
