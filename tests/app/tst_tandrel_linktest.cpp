// The built program tests links as a user would start it: File > Test
// Links against a loopback web server, the check answered with Continue,
// File > Exit; then the database is read back through the data layer.
#include "fixtures/DaoFixture.h"
#include "peers/HttpPeer.h"
#include "platform/dao/Dao.h"
#include "platform/settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class tst_TandrelLinkTest : public QObject {
    Q_OBJECT
private slots:
    void testLinksFromTheMenu();
};

// Two links share one partner page and differ in title and home page. The user's own page links to
// just one of them, so one run shows both a pass and a failure.
void tst_TandrelLinkTest::testLinksFromTheMenu()
{
    HttpPeer peer(testsupport::freshDir(QStringLiteral("www")));
    QVERIFY(peer.ok());
    // Holds what the site record below asks for: the link to its HomePage and the image me.gif.
    // Another image comes first, so looking at the first one alone would not be enough.
    peer.put(QStringLiteral("partner.html"), "<img src='a.gif'><img src='me.gif'><a href='http://www.me.test/'>me</a>");
    peer.put(QStringLiteral("mine.html"), "<a href='http://www.partner.test/'>p</a>");

    const QString home = testsupport::freshDir(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Data"));
    const QString db = home + QStringLiteral("/Data/Tandrel.mdb");
    QVERIFY(QFile::copy(fixtures::copyPreparedMain(QStringLiteral("db")), db));
    qint32 passing = 0;
    qint32 failing = 0;
    {
        // The workspace is closed at the end of this block, before the program opens the same
        // file.
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
        dao::Recordset s = d.OpenRecordset(QStringLiteral("tblSites"));
        s.AddNew();
        s.setValue(QStringLiteral("SiteID"), QStringLiteral("Mine"));
        s.setValue(QStringLiteral("HomePage"), QStringLiteral("http://www.me.test/"));
        s.setValue(QStringLiteral("LinkPage"), peer.url(QStringLiteral("/files/mine.html")));
        s.setValue(QStringLiteral("ImageFile"), QStringLiteral("me.gif"));
        // Asks that the partner's page also show the site's ImageFile.
        s.setValue(QStringLiteral("TestForMyImageAtRecipSite"), true);
        s.Update();
        s.Close();
        dao::Recordset l = d.OpenRecordset(QStringLiteral("tblLinkList"));
        for (const QString &title : {QStringLiteral("Partner"), QStringLiteral("Stranger")}) {
            l.AddNew();
            l.setValue(QStringLiteral("SiteName"), QStringLiteral("Mine"));
            l.setValue(QStringLiteral("Title"), title);
            l.setValue(QStringLiteral("HomePage"), QStringLiteral("http://www.%1.test/").arg(title.toLower()));
            l.setValue(QStringLiteral("LinkPage"), peer.url(QStringLiteral("/files/partner.html")));
            // Both links start with the same status, so the difference at the end comes from the
            // test alone.
            l.setValue(QStringLiteral("Status"), 2);
            l.setValue(QStringLiteral("TestQueue"), true);
            l.Update();
            // After Update() the new row is not the current one. Moving to LastModified() makes it
            // current, so that the ID read next is its own.
            l.setBookmark(l.LastModified());
            (title == QLatin1String("Partner") ? passing : failing) = l.value(QStringLiteral("ID")).toInt();
        }
        l.Close();
        d.Close();
        ws.Close();
    }
    // The settings of a user who has started the program before, in this
    // test's private settings folder, which the program inherits (as it
    // does the private runtime folder).
    QFile::remove(vb::settingsFilePath(QStringLiteral("Pairweave")));
    const auto setting = [](const char *key, const char *value) {
        vb::SaveSetting(QStringLiteral("Pairweave"), QStringLiteral("General"), QString::fromLatin1(key),
                        QString::fromLatin1(value));
    };
    setting("LastEntry", "2026-12-01 10:00:00");
    setting("ShowTips", "No");
    setting("AutoBackup", "No");
    // The SiteID of the site added above.
    setting("Site", "Mine");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAIRWEAVE_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PW_RUN_AT_START"), QStringLiteral("test"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // One second of slack in case the stored time has lost its fraction: a start at 12:00:05.2 and
    // a test stored as 12:00:05 would otherwise look out of order.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    p.start(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel")), {});
    QVERIFY(p.waitForStarted(5000));
    // The result is kept because QVERIFY2 leaves the function on failure; a program that hangs
    // must be killed first. Its output can still be read for the message.
    const bool ended = p.waitForFinished(60000);
    if (!ended)
        p.kill();
    QVERIFY2(ended, p.readAll().constData());
    // Rules out a crash, which waitForFinished() also reports as an end.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);

    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
    dao::Recordset l = d.OpenRecordset(QStringLiteral("tblLinkList"));
    l.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), passing));
    // The passing link keeps status 2, gets the time of this run and leaves the queue.
    QCOMPARE(l.value(QStringLiteral("Results")).toInt(), 1);
    QCOMPARE(l.value(QStringLiteral("Status")).toInt(), 2);
    QVERIFY(l.value(QStringLiteral("LastSuccessfulTest")).toDateTime() >= before);
    QVERIFY(!l.value(QStringLiteral("TestQueue")).toBool());
    // The stranger's page links to the user, but the user's page does not
    // link to the stranger.
    l.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), failing));
    QCOMPARE(l.value(QStringLiteral("Results")).toInt(), 16);
    // The failure moves the link from status 2 to 3.
    QCOMPARE(l.value(QStringLiteral("Status")).toInt(), 3);
    // A failed test must not set the date, and this link has never passed, so the field is still
    // null.
    QVERIFY(l.value(QStringLiteral("LastSuccessfulTest")).isNull());
    // A tested link leaves the queue whatever the result.
    QVERIFY(!l.value(QStringLiteral("TestQueue")).toBool());
    l.Close();
    d.Close();
    ws.Close();
}

QTEST_MAIN(tst_TandrelLinkTest)
#include "tst_tandrel_linktest.moc"
