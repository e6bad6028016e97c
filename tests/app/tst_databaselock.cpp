// One program per database, whatever desktop it runs on: programs with
// runtime folders of their own (another login) on one program folder. The
// first is the built program or a copy of this executable that runs the
// program's start-up with stand-in windows (and says what it showed); the
// second is always such a copy.
#include "core/clsDAO.h"
#include "core/modDBFunctions.h"
#include "core/modPairweave.h"
#include "fixtures/DaoFixture.h"
#include "fixtures/SettingsFixture.h"
#include "platform/runtime/App.h"
#include "platform/runtime/Dialogs.h"
#include "platform/runtime/Forms.h"
#include "platform/settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's main window as far as its start and close go: it opens the
// database when loaded and runs the shut-down when closed.
class StandInMain : public QWidget, public vb::FormHooks {
public:
    StandInMain() { setObjectName(QStringLiteral("frmMain")); }
    void Form_Unload(bool &) override
    {
        ShutdownProgram(gbExiting);
        if (afterShutdown)
            afterShutdown();
    }
    static inline std::function<void()> afterShutdown;
};

void installStandIns()
{
    setProgramWindows({[] {},
                       [] {
                           vb::Forms::Load(new StandInMain)->show();
                           if (auto db = clsDAO().OpenDB(gSettings.DataPath + MainDatabaseFileName()))
                               gDB = *db;
                       },
                       [] {}});
}

// The copy of the program: runs Main, prints each box it showed and whether
// the main window came up, then (PW_LOCK_ROLE=stay) keeps running until its
// standard input closes, and closes as the user would.
int runAsProgram(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installStandIns();
    vb::ScriptedDialogs dialogs;
    vb::setDialogService(&dialogs);
    vb::Forms::setQuitHook([] {});
    Main();
    for (const vb::ShownDialog &d : dialogs.shown())
        std::printf("box %d\t%s\t%s\n", d.style, qPrintable(d.title), qPrintable(d.text));
    QWidget *main = vb::Forms::byName(QStringLiteral("frmMain"));
    if (main)
        std::printf("main\n");
    std::printf("ready\n");
    std::fflush(stdout);
    if (main && qEnvironmentVariable("PW_LOCK_ROLE") == QLatin1String("stay")) {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
    }
    if (main && vb::Forms::isLoaded(main))
        vb::Forms::Unload(main);
    vb::setDialogService(nullptr);
    return 0;
}

// Whether process pid holds a whole-file lock (flock) on the file.
bool flockHeldBy(qint64 pid, const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2a:56789 0 EOF"
    const QString inode = QStringLiteral(":%1").arg(quint64(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).simplified().split(u' ');
        if (f.size() >= 6 && f[1] == QLatin1String("FLOCK") && f[4] == QString::number(pid) && f[5].endsWith(inode))
            return true;
    }
    return false;
}

// Every file under the folders, with its size, time and content.
QMap<QString, QByteArray> snapshot(const QStringList &folders)
{
    QMap<QString, QByteArray> files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QByteArray what = QByteArray::number(QFileInfo(path).size()) + ' '
                              + QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()) + ' ';
            if (f.open(QIODevice::ReadOnly))
                what += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
            files.insert(path, what);
        }
    }
    return files;
}

struct Outcome {
    QList<QStringList> boxes; // style, title, text
    bool mainWindow = false;
    bool ended = false;
    int exitCode = -1;
    QByteArray output;
};

} // namespace

class tst_DatabaseLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondProgramOnTheDatabase_data();
    void secondProgramOnTheDatabase();
    void restartAfterCompactionKeepsTheDatabase();

private:
    QString database() const { return m_home + QStringLiteral("/Data/Tandrel.mdb"); }
    QProcessEnvironment environment(const QString &runtime) const;
    void startCopy(QProcess &p, const QString &runtime, const char *role);
    // A second program, on a runtime folder of its own, started to the end.
    Outcome secondProgram();
    QString refusal() const
    {
        return QStringLiteral("Pairweave cannot open the database file ") + database()
               + QStringLiteral(": another copy of Pairweave is using it.  Close that copy, then start Pairweave again.");
    }

    QString m_home;
    QProcess m_first;
};

void tst_DatabaseLock::init()
{
    m_home = testsupport::freshHome();
    QDir().mkpath(m_home + QStringLiteral("/Data"));
    QVERIFY(QFile::copy(fixtures::copyPreparedMain(QStringLiteral("db")), database()));
    // A user who has started the program before.
    fixtures::returningUserSettings();
}

void tst_DatabaseLock::cleanup()
{
    if (m_first.state() != QProcess::NotRunning) {
        m_first.kill();
        m_first.waitForFinished(10000);
    }
    StandInMain::afterShutdown = nullptr;
}

QProcessEnvironment tst_DatabaseLock::environment(const QString &runtime) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAIRWEAVE_HOME"), m_home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

void tst_DatabaseLock::startCopy(QProcess &p, const QString &runtime, const char *role)
{
    QProcessEnvironment env = environment(runtime);
    env.insert(QStringLiteral("PW_LOCK_ROLE"), QString::fromLatin1(role));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {});
}

Outcome tst_DatabaseLock::secondProgram()
{
    Outcome o;
    QProcess second;
    startCopy(second, testsupport::freshDir(QStringLiteral("runtime-second")), "once");
    o.ended = second.waitForFinished(60000);
    if (!o.ended) {
        second.kill();
        second.waitForFinished(10000);
    }
    o.exitCode = second.exitCode();
    o.output = second.readAllStandardOutput();
    for (const QByteArray &line : o.output.split('\n')) {
        if (line.startsWith("box "))
            o.boxes << QString::fromUtf8(line.mid(4)).split(u'\t');
        o.mainWindow = o.mainWindow || line == "main";
    }
    return o;
}

void tst_DatabaseLock::secondProgramOnTheDatabase_data()
{
    QTest::addColumn<bool>("built");
    QTest::addColumn<bool>("killed");
    QTest::newRow("the built program runs") << true << false;
    QTest::newRow("a copy runs") << false << false;
    // The kernel dropped the lock of the program that died.
    QTest::newRow("the built program was killed") << true << true;
    QTest::newRow("a copy was killed") << false << true;
}

void tst_DatabaseLock::secondProgramOnTheDatabase()
{
    QFETCH(bool, built);
    QFETCH(bool, killed);
    const QString runtime = testsupport::freshDir(QStringLiteral("runtime-first"));
    if (built) {
        m_first.setProcessEnvironment(environment(runtime));
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel")), {});
        QVERIFY(m_first.waitForStarted(10000));
        const QString lock = database() + QStringLiteral(".lock");
        QTRY_VERIFY_WITH_TIMEOUT(flockHeldBy(m_first.processId(), lock), 30000);
    } else {
        startCopy(m_first, runtime, "stay");
        QVERIFY(m_first.waitForStarted(10000));
        QByteArray said;
        while (!said.contains("ready\n") && m_first.waitForReadyRead(30000))
            said += m_first.readAllStandardOutput();
        QVERIFY2(said.contains("main\n"), said.constData());
    }
    if (killed) {
        m_first.kill();
        QVERIFY(m_first.waitForFinished(10000));
    }
    // Written by the first program and by nobody else from here on.
    const QStringList folders{m_home, QFileInfo(vb::settingsFilePath(vb::App::ProductName())).absolutePath()};
    const QMap<QString, QByteArray> before = snapshot(folders);

    const Outcome o = secondProgram();
    QVERIFY2(o.ended, o.output.constData());
    QCOMPARE(o.exitCode, 0);
    if (killed) {
        QVERIFY2(o.mainWindow, o.output.constData());
        QVERIFY2(o.boxes.isEmpty(), o.output.constData());
        return;
    }
    QVERIFY2(!o.mainWindow, o.output.constData());
    QCOMPARE(o.boxes.size(), 1);
    QCOMPARE(o.boxes[0], (QStringList{QString::number(vb::vbCritical), QStringLiteral("Pairweave"), refusal()}));
    if (!built) // the built program may still be writing its own start
        QCOMPARE(snapshot(folders), before);
    QVERIFY(m_first.state() == QProcess::Running);
}

// Compaction puts a new file in the database's place and the restart after
// it closes and opens the database again: no other program gets in between.
void tst_DatabaseLock::restartAfterCompactionKeepsTheDatabase()
{
    installStandIns();
    vb::ScriptedDialogs dialogs;
    vb::setDialogService(&dialogs);
    vb::Forms::setQuitHook([] {});
    Main();
    QVERIFY(gDB.isOpen());

    dialogs.answer(vb::vbNo); // no backup first
    dialogs.answer(vb::vbOK); // compacted
    Compactdatabase();
    QVERIFY(gbRestartNeeded);
    QCOMPARE(secondProgram().boxes.value(0).value(2), refusal());

    Outcome between;
    StandInMain::afterShutdown = [&] { between = secondProgram(); };
    dialogs.answer(vb::vbOK); // the restart notice
    RestartProgram(QStringLiteral("Compact Completed"));
    StandInMain::afterShutdown = nullptr;
    QVERIFY(gDB.isOpen());
    QVERIFY2(!between.mainWindow, between.output.constData());
    QCOMPARE(between.boxes.value(0).value(2), refusal());
    QCOMPARE(secondProgram().boxes.value(0).value(2), refusal());
    QCOMPARE(dialogs.unexpected().size(), 0);

    // Closed for good: the next program gets the database.
    vb::Forms::Unload(vb::Forms::byName(QStringLiteral("frmMain")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vb::setDialogService(nullptr);
    vb::Forms::setQuitHook(nullptr);
    const Outcome after = secondProgram();
    QVERIFY2(after.mainWindow, after.output.constData());
    QVERIFY(after.boxes.isEmpty());
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("PW_LOCK_ROLE"))
        return runAsProgram(argc, argv);
    QApplication app(argc, argv);
    tst_DatabaseLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_databaselock.moc"
