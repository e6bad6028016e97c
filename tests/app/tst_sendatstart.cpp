// The built program, started as a user would under an X server (xvfb-run)
// with a private program folder, settings and runtime folder, told to
// choose File > Send E-mail once it has started: the queued messages reach
// a real SMTP server and the links leave the queue.
#include "fixtures/MailFixture.h"
#include "fixtures/SettingsFixture.h"
#include "platform/settings/SettingsStore.h"
#include "platform/smtp/SmtpPeers.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace mailfixture;

// Runs the built program as a separate process against a database prepared here, then judges it
// from outside by what the SMTP server received and what the database holds. The server is started
// once, and its port is written into the site so that the program finds it. The database is closed
// before the program starts and opened again after it has ended, so the two processes do not hold
// it together.
class tst_SendAtStart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sendFromTheMenuAndQuit();

private:
    smtppeers::RealServer m_real;
};

void tst_SendAtStart::initTestCase()
{
    QString why;
    // On failure the server's own reason becomes the test message, and the test function is not
    // run.
    QVERIFY2(m_real.start(&why, smtppeers::sitePort()), qPrintable(why));
}

void tst_SendAtStart::cleanupTestCase() { m_real.stop(); }

void tst_SendAtStart::sendFromTheMenuAndQuit()
{
    const QString home = testsupport::freshDir(QStringLiteral("program"));
    QDir().mkpath(home + QStringLiteral("/Data"));
    const QString dbPath = home + QStringLiteral("/Data/Tandrel.mdb");
    QVERIFY(QFile::copy(fixtures::copyPreparedMain(QStringLiteral("db")), dbPath));
    // Random bytes do for the attachment, as it is compared by its hash alone; one byte altered on
    // the way would change the hash.
    const QByteArray banner = testsupport::randomBytes(3000);
    const QString file = testsupport::writeFile(home + QStringLiteral("/banner.gif"), banner);
    // The names here go beyond ASCII on purpose, so that the subject, sender and body checks below
    // also cover character encoding.
    const QString site = QStringLiteral("Gr\u00fcne Seiten");
    QList<qint32> ids;
    {
        dao::Workspace ws = dao::DBEngine::CreateWorkspace();
        dao::Database db = ws.OpenDatabase(dbPath, false, false, fixtures::kConnect);
        // Just this template carries the banner, so the offer must arrive in two parts and the
        // thanks as a plain message.
        const qint32 offer = addTemplate(db, 1, QStringLiteral("Offer"), QStringLiteral("Links for [PartnerSiteTitle]"),
                                         QStringLiteral("Hello [PartnerName],\r\n[MySignature]"), file);
        const qint32 thanks = addTemplate(db, 3, QStringLiteral("Thanks"), QStringLiteral("Thank you, [PartnerName]"),
                                          QStringLiteral("Thanks from [MySiteTitle]"));
        // Ties template numbers 1 and 3 to the two messages; the first link below carries a 1 and
        // gets the offer, the second a 3 and gets the thanks.
        addSite(db, sampleSite(site, m_real.port()), {{1, offer}, {3, thanks}});
        ids << addLink(db, {site, QStringLiteral("Caf\u00e9 du Nord"), QStringLiteral("nord@partner.example"),
                            QStringLiteral("Ren\u00e9e Dupr\u00e9"), 1, 1, QVariant()});
        ids << addLink(db, {site, QStringLiteral("Sakura"), QStringLiteral("sakura@partner.example"),
                            QStringLiteral("\u685c\u5b50"), 3, 1, 0});
        db.Close();
        ws.Close();
    }
    // The settings of this test's own configuration folder, which the
    // program is given too: no tips, no backup reminder, no first start.
    fixtures::returningUserSettings({{"PlaySoundComplete", "No"}});

    // Starts from this test's environment, so the child also inherits the settings folder that was
    // just filled.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PAIRWEAVE_HOME"), home);
    env.insert(QStringLiteral("PW_RUN_AT_START"), QStringLiteral("send"));
    const QString program = QDir(testsupport::programDir()).filePath(QStringLiteral("Tandrel"));
    QString runner = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    QStringList args;
    if (!runner.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // With -a, xvfb-run picks a free display number, so runs side by side do not collide. The
        // program comes last, as the command to run.
        args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x900x24"), program};
    } else {
        // No X server to be had: the same program on the offscreen platform.
        runner = program;
    }
    QProcess p;
    p.setProcessEnvironment(env);
    // Both output streams are merged so that the failure messages below show everything the
    // program printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(runner, args);
    QVERIFY(p.waitForStarted(10000));
    // Nothing here closes the program: it has to send and quit by itself within 60 seconds.
    QVERIFY2(p.waitForFinished(60000), p.readAll().constData());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Needed beside the exit status: under xvfb-run that status belongs to the runner, and a crash
    // of the program shows up as a non-zero code.
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());

    const QJsonArray msgs = m_real.messages();
    QCOMPARE(msgs.size(), 2);
    const QJsonObject offer = msgs.at(0).toObject();
    QCOMPARE(offer.value("subject").toString(), QStringLiteral("Links for Caf\u00e9 du Nord"));
    QCOMPARE(offer.value("to").toArray(), QJsonArray({QStringLiteral("nord@partner.example")}));
    QCOMPARE(offer.value("from_name_rfc2047").toString(), QStringLiteral("J\u00fcrgen M\u00fcller"));
    const QJsonArray parts = offer.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    // The signature placeholder expands to two lines, and the server reports line ends as \n where
    // the template had \r\n.
    QCOMPARE(parts.at(0).toObject().value("text").toString(),
             QStringLiteral("Hello Ren\u00e9e Dupr\u00e9,\nJ\u00fcrgen\nG\u00e4rtnerei M\u00fcller"));
    QCOMPARE(parts.at(1).toObject().value("sha256").toString(),
             QString::fromLatin1(QCryptographicHash::hash(banner, QCryptographicHash::Sha256).toHex()));
    const QJsonObject thanks = msgs.at(1).toObject();
    QCOMPARE(thanks.value("subject").toString(), QStringLiteral("Thank you, \u685c\u5b50"));
    QCOMPARE(thanks.value("parts").toArray().at(0).toObject().value("text").toString(),
             QStringLiteral("Thanks from ") + site + QStringLiteral(" \u2013 Blumen"));
    QVERIFY(!thanks.value("multipart").toBool());

    // Written back by the program: off the queue, the offer counted.
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(dbPath, false, false, fixtures::kConnect);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"));
    // Parallel to ids: the offer raises its link's count to 1, while the thanks leaves the other
    // at 0.
    const int offers[] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        rs.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), ids[i]));
        // Without this check, a link that was not found would be judged by whatever record is
        // current.
        QVERIFY(!rs.NoMatch());
        QCOMPARE(rs.value(QStringLiteral("EmailQueue")).toInt(), 0);
        QCOMPARE(rs.value(QStringLiteral("Offers")).toInt(), offers[i]);
    }
    rs.Close();
    db.Close();
    ws.Close();
    // The program leaves this work file behind in its own folder.
    QVERIFY(QFile::exists(home + QStringLiteral("/$$$mime.tmp")));
}

// No GUI application is needed here, as the windows belong to the child process.
QTEST_GUILESS_MAIN(tst_SendAtStart)
#include "tst_sendatstart.moc"
