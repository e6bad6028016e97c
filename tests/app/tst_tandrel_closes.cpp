// The built program on a real X server (Xvfb), with the openbox window
// manager and with none: a sheet or dialog is opened from the main window's
// menu, the main window is asked to close as a window manager (or, without
// one, a session) asks it, and the window open over it is then left with
// Escape. The close waits until the window's command has returned; the
// program then ends normally with its data intact and no error logged. On
// the way the open window is checked as the X server sees it: transient for
// the main window, a dialog, and, under the window manager, still above the
// main window after a click on the disabled main window.
#include "fixtures/DaoFixture.h"
#include "fixtures/SettingsFixture.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/App.h"
#include "platform/settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

using fixtures::Counts;
using fixtures::countRows;

class tst_TandrelCloses : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void closeWithAWindowOpen_data();
    void closeWithAWindowOpen();

private:
    // Runs an X client to its end; its standard output.
    QString x(const QString &program, const QStringList &args, int limitMs = 20000);
    QProcessEnvironment display() const;
    // Starts openbox and waits until it manages the screen; on a loaded
    // machine its first start can take long or fail, so it is tried again.
    bool startWindowManager();
    QByteArray m_wmOutput;
    QString m_display;
    QProcess m_server;
    QProcess m_wm;
    QString m_db;
};

QProcessEnvironment tst_TandrelCloses::display() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

QString tst_TandrelCloses::x(const QString &program, const QStringList &args, int limitMs)
{
    QProcess p;
    p.setProcessEnvironment(display());
    p.start(program, args);
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool tst_TandrelCloses::startWindowManager()
{
    m_wmOutput.clear();
    const auto managed = [this] {
        return x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id"));
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_wm.setProcessEnvironment(display());
        m_wm.setProcessChannelMode(QProcess::MergedChannels);
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_wm.waitForStarted(10000))
            continue;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_wm.state() == QProcess::Running && !managed())
            QTest::qWait(100);
        m_wmOutput += m_wm.readAll();
        if (m_wm.state() == QProcess::Running && managed())
            return true;
        m_wmOutput += QByteArrayLiteral("\n[openbox did not take the screen; exit ") +
                      QByteArray::number(m_wm.exitCode()) + QByteArrayLiteral("]\n");
        m_wm.kill();
        m_wm.waitForFinished();
    }
    return false;
}

void tst_TandrelCloses::initTestCase()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "wmctrl", "xprop"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    // The server picks a free display itself and tells it on its output, so
    // that tests running side by side never share one. It must not reset
    // whenever its last client leaves: a client connecting during a reset
    // (openbox while xprop polls for it) is turned away.
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY(m_server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine(), 20000);
    m_display = u':' + QString::fromLatin1(m_server.readLine()).trimmed();
    QTRY_VERIFY_WITH_TIMEOUT(!x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-len"), QStringLiteral("4")}).isEmpty(),
                             60000);
}

void tst_TandrelCloses::cleanupTestCase()
{
    m_server.terminate();
    m_server.waitForFinished();
}

void tst_TandrelCloses::init()
{
    const QString home = testsupport::freshHome();
    QDir().mkpath(home + QStringLiteral("/Data"));
    m_db = home + QStringLiteral("/Data/Tandrel.mdb");
    QVERIFY(QFile::copy(fixtures::copyPreparedMain(QStringLiteral("db")), m_db));
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(m_db, false, false, fixtures::kConnect);
        fixtures::addSiteWithLinks(d, QStringLiteral("First"));
        fixtures::addSiteWithLinks(d, QStringLiteral("Second"));
        ws.Close();
    }
    fixtures::returningUserSettings({{"Site", "Second"}});
}

void tst_TandrelCloses::cleanup()
{
    if (m_wm.state() != QProcess::NotRunning) {
        m_wm.terminate();
        if (!m_wm.waitForFinished(5000))
            m_wm.kill();
    }
}

void tst_TandrelCloses::closeWithAWindowOpen_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("title");
    // A modeless sheet leaves the (disabled) main window open to the close,
    // which the program puts off; a modal window keeps the close from the
    // main window altogether.
    QTest::addColumn<bool>("putOff");
    QTest::addColumn<bool>("manager");
    const struct {
        const char *name;
        const char *item;
        const char *title;
        bool putOff;
    } windows[] = {
        {"site sheet", "SitesMenuElement_1", "^Site Properties", true},
        {"link sheet", "LinkMenuElement_1", "^Link Properties", true},
        {"question", "SitesMenuElement_5", "^Delete Site ", false},
        {"options", "ToolsMenuElement_8", "^Program Options$", false},
        {"about", "HelpMenuElement_11", "^About ", false},
    };
    for (bool manager : {true, false})
        for (const auto &w : windows)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QString::fromLatin1(w.name),
                                                                  manager ? QStringLiteral("openbox") : QStringLiteral("no window manager"))))
                << QString::fromLatin1(w.item) << QString::fromLatin1(w.title) << w.putOff << manager;
}

void tst_TandrelCloses::closeWithAWindowOpen()
{
    QFETCH(QString, item);
    QFETCH(QString, title);
    QFETCH(bool, putOff);
    QFETCH(bool, manager);
    const Counts before = countRows(m_db);

    if (manager) {
        QVERIFY2(startWindowManager(), m_wmOutput.constData());
    }

    QProcess program;
    QProcessEnvironment env = display();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PW_RUN_AT_START"), item);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pairweave.forms.debug=true"));
    program.setProcessEnvironment(env);
    QByteArray errors;
    connect(&program, &QProcess::readyReadStandardError, this, [&] { errors += program.readAllStandardError(); });
    program.start(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel")), {});
    QVERIFY(program.waitForStarted(5000));
    const auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    const QString window = x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                        QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title},
                               60000)
                               .section(u'\n', 0, 0);
    QVERIFY2(!window.isEmpty(), errors.constData());

    // As the X server sees it: a dialog, transient for the main window.
    const QString props = x(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_TRANSIENT_FOR"),
                                                     QStringLiteral("_NET_WM_WINDOW_TYPE")});
    QVERIFY2(props.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(props));
    const QRegularExpressionMatch owner = QRegularExpression(QStringLiteral("window id # (0x[0-9a-f]+)")).match(props);
    QVERIFY2(owner.hasMatch(), qPrintable(props));
    const QString main = QString::number(owner.captured(1).toULongLong(nullptr, 16));
    QVERIFY2(x(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), main}).startsWith(QStringLiteral("Pairweave Ultrel")),
             qPrintable(props));

    if (manager) {
        // A click on the main window, where the open window does not
        // cover it, leaves the open window above it.
        const QString geometry = x(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), main});
        const auto value = [&](const char *key) {
            return QRegularExpression(QStringLiteral("%1=(\\d+)").arg(QString::fromLatin1(key))).match(geometry).captured(1).toInt();
        };
        x(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(value("X") + 12),
                                      QString::number(value("Y") + value("HEIGHT") - 12), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QString stack = x(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
                const QStringList ids = stack.section(u'#', 1).split(u',', Qt::SkipEmptyParts);
                qsizetype at = -1;
                qsizetype mainAt = -1;
                for (qsizetype i = 0; i < ids.size(); ++i) {
                    const quint64 id = ids.at(i).trimmed().toULongLong(nullptr, 16);
                    if (id == window.toULongLong())
                        at = i;
                    if (id == main.toULongLong())
                        mainAt = i;
                }
                return at > mainAt && mainAt >= 0;
            }(),
            20000);
        QVERIFY(x(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), main}).isEmpty());
    } else {
        QProcess close;
        close.setProcessEnvironment(display());
        close.start(QStringLiteral("/usr/bin/python3"),
                    {QDir(testsupport::sourceDir()).filePath(QStringLiteral("tests/peers/x11_close.py")), main});
        QVERIFY(close.waitForFinished(20000));
        QCOMPARE(close.exitCode(), 0);
    }
    // The close waits for the open window's command.
    if (putOff)
        QTRY_VERIFY2_WITH_TIMEOUT(errors.contains("unload of frmMain put off"), errors.constData(), 20000);
    QCOMPARE(program.state(), QProcess::Running);

    x(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY2(program.waitForFinished(30000), errors.constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(vb::App::PathOf(QStringLiteral("Error.log"))));
    QCOMPARE(countRows(m_db), before);
    // The settings were saved by a normal end: this start is recorded.
    QVERIFY(vb::GetSetting(QStringLiteral("Pairweave"), QStringLiteral("General"), QStringLiteral("LastEntry"))
            != QLatin1String("2026-12-01 10:00:00"));
}

QTEST_MAIN(tst_TandrelCloses)
#include "tst_tandrel_closes.moc"
