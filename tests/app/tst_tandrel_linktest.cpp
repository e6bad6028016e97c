// The built program tests links as a user would start it: File > Test
// Links against a loopback web server, the check answered with Continue,
// File > Exit; the database is read back through the data layer, also
// while the program still runs.
#include "fixtures/DaoFixture.h"
#include "fixtures/SettingsFixture.h"
#include "peers/HttpPeer.h"
#include "platform/dao/Dao.h"
#include "platform/runtime/VbError.h"
#include "platform/settings/SettingsStore.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

struct Partner {
    QString title;
    QString linkPage;
};

// A program folder whose database holds the site "Mine" (its own links
// page mine, none when empty), with the given rules switched on or off
// (the others as they are by default), and a queued link per partner, added in the order given (the
// test's order); returns the links' IDs. The settings are those of a user
// who has started the program before, in this test's private settings
// folder, which the program inherits (as it does the private runtime folder).
QList<qint32> prepareHome(const QString &home, const QString &mine, const QList<QPair<QString, bool>> &rules,
                          const QList<Partner> &partners)
{
    QDir().mkpath(home + QStringLiteral("/Data"));
    const QString db = home + QStringLiteral("/Data/Tandrel.mdb");
    QFile::copy(fixtures::copyPreparedMain(QStringLiteral("db")), db);
    QList<qint32> ids;
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database d = ws.OpenDatabase(db, false, false, fixtures::kConnect);
        dao::Recordset s = d.OpenRecordset(QStringLiteral("tblSites"));
        s.AddNew();
        s.setValue(QStringLiteral("SiteID"), QStringLiteral("Mine"));
        s.setValue(QStringLiteral("HomePage"), QStringLiteral("http://www.me.test/"));
        if (!mine.isEmpty())
            s.setValue(QStringLiteral("LinkPage"), mine);
        s.setValue(QStringLiteral("ImageFile"), QStringLiteral("me.gif"));
        for (const auto &[rule, on] : rules)
            s.setValue(rule, on);
        s.Update();
        s.Close();
        dao::Recordset l = d.OpenRecordset(QStringLiteral("tblLinkList"));
        for (const Partner &p : partners) {
            l.AddNew();
            l.setValue(QStringLiteral("SiteName"), QStringLiteral("Mine"));
            l.setValue(QStringLiteral("Title"), p.title);
            l.setValue(QStringLiteral("HomePage"), QStringLiteral("http://www.%1.test/").arg(p.title.toLower()));
            l.setValue(QStringLiteral("LinkPage"), p.linkPage);
            l.setValue(QStringLiteral("Status"), 2);
            l.setValue(QStringLiteral("TestQueue"), true);
            l.Update();
            l.setBookmark(l.LastModified());
            ids << l.value(QStringLiteral("ID")).toInt();
        }
        l.Close();
        d.Close();
        ws.Close();
    }
    fixtures::returningUserSettings({{"Site", "Mine"}});
    return ids;
}

// The built program on that folder, testing its links as soon as it is up.
void startTesting(QProcess &p, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAIRWEAVE_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PW_RUN_AT_START"), QStringLiteral("test"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel")), {});
}

struct LinkState {
    QVariant results, status, lastSuccessfulTest, testQueue;
};

// One link as the file holds it, read by a connection of this process.
LinkState readLink(const QString &db, qint32 id)
{
    LinkState s;
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database d = ws.OpenDatabase(db, false, true, fixtures::kConnect);
    dao::Recordset l = d.OpenRecordset(QStringLiteral("tblLinkList"));
    l.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), id));
    if (!l.NoMatch())
        s = {l.value(QStringLiteral("Results")), l.value(QStringLiteral("Status")),
             l.value(QStringLiteral("LastSuccessfulTest")), l.value(QStringLiteral("TestQueue"))};
    ws.Close();
    return s;
}

} // namespace

class tst_TandrelLinkTest : public QObject {
    Q_OBJECT
private slots:
    void testLinksFromTheMenu();
    void resultsCommittedWhileAPageStalls();
};

void tst_TandrelLinkTest::testLinksFromTheMenu()
{
    HttpPeer peer(testsupport::freshDir(QStringLiteral("www")));
    QVERIFY(peer.ok());
    peer.put(QStringLiteral("partner.html"), "<img src='a.gif'><img src='me.gif'><a href='http://www.me.test/'>me</a>");
    peer.put(QStringLiteral("mine.html"), "<a href='http://www.partner.test/'>p</a>");

    const QString home = testsupport::freshDir(QStringLiteral("home"));
    const QString partnerPage = peer.url(QStringLiteral("/files/partner.html"));
    const QList<qint32> ids = prepareHome(home, peer.url(QStringLiteral("/files/mine.html")),
                                          {{QStringLiteral("TestForMyImageAtRecipSite"), true}},
                                          {{QStringLiteral("Partner"), partnerPage}, {QStringLiteral("Stranger"), partnerPage}});
    QCOMPARE(ids.size(), 2);

    QProcess p;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    startTesting(p, home);
    QVERIFY(p.waitForStarted(5000));
    const bool ended = p.waitForFinished(60000);
    if (!ended)
        p.kill();
    QVERIFY2(ended, p.readAll().constData());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);

    const QString db = home + QStringLiteral("/Data/Tandrel.mdb");
    const LinkState passing = readLink(db, ids[0]);
    QCOMPARE(passing.results.toInt(), 1);
    QCOMPARE(passing.status.toInt(), 2);
    QVERIFY(passing.lastSuccessfulTest.toDateTime() >= before);
    QVERIFY(!passing.testQueue.toBool());
    // The stranger's page links to the user, but the user's page does not
    // link to the stranger.
    const LinkState failing = readLink(db, ids[1]);
    QCOMPARE(failing.results.toInt(), 16);
    QCOMPARE(failing.status.toInt(), 3);
    QVERIFY(failing.lastSuccessfulTest.isNull());
    QVERIFY(!failing.testQueue.toBool());
}

// While the second link's page keeps the program waiting, the first
// link's result is already in the file: another reader sees it, and the
// program killed then leaves it there, with no journal behind.
void tst_TandrelLinkTest::resultsCommittedWhileAPageStalls()
{
    HttpPeer peer(testsupport::freshDir(QStringLiteral("www")));
    QVERIFY(peer.ok());
    peer.put(QStringLiteral("partner.html"), "<a href='http://www.me.test/'>me</a>");
    const QString home = testsupport::freshDir(QStringLiteral("home"));
    // The stalled page answers only long after the reader has given up.
    const QList<qint32> ids = prepareHome(home, QString(), {{QStringLiteral("TestForRecipLinkAtMySite"), false}},
                                          {{QStringLiteral("Answers"), peer.url(QStringLiteral("/files/partner.html"))},
                                           {QStringLiteral("Stalls"), peer.url(QStringLiteral("/slow/300"))}});
    QCOMPARE(ids.size(), 2);
    const QString db = home + QStringLiteral("/Data/Tandrel.mdb");

    QProcess p;
    startTesting(p, home);
    QVERIFY(p.waitForStarted(5000));
    const auto firstWritten = [&] {
        const LinkState s = readLink(db, ids[0]);
        return s.results.toInt() == 1 && !s.testQueue.toBool();
    };
    // A reader that finds the file busy (the program writing that moment)
    // looks again.
    const auto seenWritten = [&] {
        try {
            return firstWritten();
        } catch (const vb::VbError &) {
            return false;
        }
    };
    QTRY_VERIFY_WITH_TIMEOUT(seenWritten(), 30000);
    // Still waiting for the second page.
    QVERIFY2(p.state() == QProcess::Running, p.readAll().constData());
    QVERIFY(readLink(db, ids[1]).testQueue.toBool());

    p.kill();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QVERIFY(!QFile::exists(db + QStringLiteral("-journal")));
    QVERIFY(firstWritten());
    QVERIFY(readLink(db, ids[1]).testQueue.toBool());
}

QTEST_MAIN(tst_TandrelLinkTest)
#include "tst_tandrel_linktest.moc"
