/*
 * Runs RunLinksPageCheck against pages on a loopback server and compares what it leaves: the
 * CheckEnd value, the passed flags and codes in RuleResults, and the lines in the status log. Rule
 * 1 stands for the partner-page check and rule 3 for the own-page check; each uses its own index
 * for the link and the next one for the image. One engine and one log serve nearly all cases, so
 * init resets the log and the Stop flag, and cases that leave a fetch unfinished end the
 * connection themselves.
 */
#include "FakeFetchClock.h"
#include "core/clsStatusLog.h"
#include "core/modPairweave.h"
#include "peers/HttpPeer.h"
#include "platform/http/HttpControl.h"
#include "support/TestSupport.h"
#include "web/LinksPageCheck.h"
#include "web/clsHTTPEngine.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

Q_DECLARE_METATYPE(CheckEnd)

namespace {
const QString kBullet = QString(QChar(0x2022)) + u' ';

// Builds an expected log line: two blanks per level, then the bullet if wanted. L(2, true, x)
// gives four blanks, a bullet and x; L(4, false, x) gives eight blanks and x.
QString L(int level, bool bullet, const QString &text)
{
    return QString(level * 2, u' ') + (bullet ? kBullet : QString()) + text;
}
} // namespace

// The partner-page and own-page checks against a loopback web server.
class TestLinksPageCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void checks_data();
    void checks();
    void timedOutPageGoesToWriteBack_data();
    void timedOutPageGoesToWriteBack();
    void stopDuringPageWait();
    void stopDuringConnectionWaitLeavesTheLinkAlone();
    void stopFlagExaminedWhereEachCheckLooksAtIt();
    void noConnectionAtAllEndsTheRunWithALine();
    void lateFlagOfAnEarlierFetchDoesNotEndTheWait();

private:
    QString pageFor(const QString &key) const;
    QStringList lines() const;
    // Takes home by value because RunLinksPageCheck changes the string it is given; callers can
    // then pass a literal.
    CheckEnd run(LinksPageCheck c, QString home, RuleResults &res);

    std::unique_ptr<HttpPeer> m_peer;
    // Shared by the cases, so its flags and any open connection carry over from one to the next.
    std::unique_ptr<clsHTTPEngine> m_engine;
    std::unique_ptr<QPlainTextEdit> m_box;
    clsStatusLog m_log;
    quint16 m_closedPort = 0;
};

void TestLinksPageCheck::initTestCase()
{
    m_peer = std::make_unique<HttpPeer>(testsupport::freshDir(QStringLiteral("www")));
    QVERIFY(m_peer->ok());
    // Link and image are in unusual case and the link ends in a slash, so finding them needs a
    // comparison that ignores case and accepts that slash.
    m_peer->put(QStringLiteral("first.html"), "<IMG SRC=\"pics/ME.gif\"><A HREF=\"HTTP://WWW.MYSITE.TEST/\">me</A>");
    m_peer->put(QStringLiteral("nowww.html"), "<img src='a.gif'><a href='http://mysite.test'>me</a>");
    m_peer->put(QStringLiteral("ip.html"), "<a href='http://10.1.2.3/path/'>me</a>");
    m_peer->put(QStringLiteral("noslash.html"), "<a href='http://www.mysite.test'>me</a>");
    m_peer->put(QStringLiteral("imageonly.html"), "<a href='http://other.test/'>o</a><img src='x.png'><img src='me.gif'>");
    m_peer->put(QStringLiteral("none.html"), "<p>nothing here</p>");
    m_closedPort = testsupport::freePort();
    m_box = std::make_unique<QPlainTextEdit>();
    m_log.setStatusLog(m_box.get());
    m_engine = std::make_unique<clsHTTPEngine>();
    m_engine->setLocalFile(testsupport::freshDir(QStringLiteral("out")) + QStringLiteral("/page.tmp"));
}

void TestLinksPageCheck::init()
{
    gbStopRequested = false;
    gSettings.ShowURL = 1;
    // Gives the log a known first line, which lines() takes off again.
    m_box->setPlainText(QStringLiteral("start"));
}

// Turns the short page names of the data table into addresses when the test runs, as the ports are
// not known earlier. Anything else is returned unchanged, so an empty key stays empty and means
// that the link has no links page.
QString TestLinksPageCheck::pageFor(const QString &key) const
{
    if (key.startsWith(u'/'))
        return m_peer->url(key);
    if (key == QLatin1String("closed"))
        return QStringLiteral("http://127.0.0.1:%1/links.html").arg(m_closedPort);
    if (key == QLatin1String("invalid"))
        return QStringLiteral("http://links.invalid/links.html");
    return key;
}

QStringList TestLinksPageCheck::lines() const
{
    QStringList l = m_box->toPlainText().split(u'\n');
    // Drops the "start" line from init. What remains was written by the check, and an empty list
    // means it logged nothing.
    l.removeFirst();
    return l;
}

CheckEnd TestLinksPageCheck::run(LinksPageCheck c, QString home, RuleResults &res)
{
    return RunLinksPageCheck(c, home, *m_engine, m_log, res);
}

// A missing link gives code 4 on a partner page and 16 on the own page, a missing image 8 and 32.
// A page that cannot be fetched gives 128 or 64, and an unknown host 256 or 512. The fetch codes
// go to the link rule alone; the image rule then fails with code 0.
void TestLinksPageCheck::checks_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<bool>("linkOn");
    QTest::addColumn<bool>("imageOn");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("showUrl");
    QTest::addColumn<QList<int>>("passedAndCodes"); // link passed, image passed, link code, image code
    QTest::addColumn<QStringList>("lines");

    // In lower case because home is lowered before it is logged, whatever case the row passes in.
    const QString me = QStringLiteral("http://www.mysite.test");
    const auto search = [](const QString &home) { return L(2, true, "Searching {URL} for a reference to " + home); };

    // The image name is matched without regard to case but logged as it was given, hence me.GIF
    // here for ME.gif on the page.
    QTest::newRow("link in other case with a slash, image at index 0")
        << 1 << true << true << "/files/first.html" << "http://www.MySite.test" << "" << "me.GIF" << 1
        << QList<int>{1, 1, 0, 0}
        << QStringList{search(me), L(4, false, "Located link " + me + " at {URL}"),
                       L(4, false, "Located reference to image file me.GIF at {URL}")};
    QTest::newRow("found without www")
        << 1 << true << false << "/files/nowww.html" << "http://www.mysite.test" << "" << "" << 1
        << QList<int>{1, 1, 0, 0} << QStringList{search(me), L(4, false, "Located link " + me + " at {URL}")};
    QTest::newRow("partner page: found through the IP form")
        << 1 << true << false << "/files/ip.html" << "http://www.mysite.test/Path/" << "10.1.2.3" << "" << 1
        << QList<int>{1, 1, 0, 0}
        << QStringList{search(me + "/path/"), L(4, false, "Located link " + me + "/path/ at {URL}")};
    QTest::newRow("own page: found through the IP form")
        << 3 << true << false << "/files/ip.html" << "http://www.mysite.test/path/" << "10.1.2.3" << "" << 1
        << QList<int>{1, 1, 0, 0}
        << QStringList{search(me + "/path/"), L(4, false, "Located link " + me + "/path/ at {URL}")};
    // The slash is forgiven in one direction only. The first row finds an entry with a slash for a
    // home without one; here home has the slash, the entry lacks it, and the link counts as
    // missing.
    QTest::newRow("home with a slash, entry without: not found")
        << 1 << true << false << "/files/noslash.html" << "http://www.mysite.test/" << "" << "" << 1
        << QList<int>{0, 1, 4, 0}
        << QStringList{search(me + "/"), L(4, false, "Could not locate link " + me + "/ at {URL}")};
    QTest::newRow("partner page: link missing, image found")
        << 1 << true << true << "/files/imageonly.html" << me << "" << "me.gif" << 1 << QList<int>{0, 1, 4, 0}
        << QStringList{search(me), L(4, false, "Could not locate link " + me + " at {URL}"),
                       L(4, false, "Located reference to image file me.gif at {URL}")};
    // With ShowURL at 0 the lines name the site and the partner's title instead of addresses. The
    // two change places on the own-page check, as the next row shows.
    QTest::newRow("partner page by names")
        << 1 << true << true << "/files/first.html" << me << "" << "nope.gif" << 0 << QList<int>{1, 0, 0, 8}
        << QStringList{L(2, true, "Searching Their Title for a reference to MySite"),
                       L(4, false, "Located a link to MySite on Their Title"),
                       L(4, false, "Could not locate reference to image file nope.gif on Their Title")};
    QTest::newRow("own page by names, both missing")
        << 3 << true << true << "/files/none.html" << "http://www.partner.test/" << "" << "b.gif" << 0
        << QList<int>{0, 0, 16, 32}
        << QStringList{L(2, true, "Searching MySite for a reference to Their Title"),
                       L(4, false, "Could not locate a link to Their Title on MySite"),
                       L(4, false, "Could not locate reference to image file b.gif on MySite")};
    QTest::newRow("own page: image found by names")
        << 3 << true << true << "/files/imageonly.html" << "http://other.test" << "" << "ME.GIF" << 0
        << QList<int>{1, 1, 0, 0}
        << QStringList{L(2, true, "Searching MySite for a reference to Their Title"),
                       L(4, false, "Located a link to Their Title on MySite"),
                       L(4, false, "Located reference to image file ME.GIF on MySite")};
    QTest::newRow("partner page 404") << 1 << true << true << "/status/404" << me << "" << "me.gif" << 1
                                      << QList<int>{0, 0, 128, 0}
                                      << QStringList{search(me), L(2, true, "The web server answered with HTTP status 404")};
    QTest::newRow("own page 500") << 3 << true << true << "/status/500" << me << "" << "" << 1
                                  << QList<int>{0, 0, 64, 0}
                                  << QStringList{search(me), L(2, true, "The web server answered with HTTP status 500")};
    QTest::newRow("partner page host not found") << 1 << true << true << "invalid" << me << "" << "" << 1
                                                 << QList<int>{0, 0, 256, 0}
                                                 << QStringList{search(me), L(2, true, "Internet address not found")};
    QTest::newRow("own page host not found") << 3 << true << false << "invalid" << me << "" << "" << 1
                                             << QList<int>{0, 0, 512, 0}
                                             << QStringList{search(me), L(2, true, "Internet address not found")};
    QTest::newRow("refused") << 1 << true << false << "closed" << me << "" << "" << 1 << QList<int>{0, 0, 128, 0}
                             << QStringList{search(me), L(2, true, "The SMTP server connection was refused")};
    QTest::newRow("reset after the request went out")
        << 3 << true << false << "/reset" << me << "" << "" << 1 << QList<int>{0, 0, 64, 0}
        << QStringList{search(me), L(2, true, "Connection reset by peer")};
    // The image rule depends on the link rule: with the link rule off there is no fetch, no log
    // line, and both rules pass.
    QTest::newRow("link rule off, image rule on: nothing fetched")
        << 1 << false << true << "/files/none.html" << me << "" << "me.gif" << 1 << QList<int>{1, 1, 0, 0}
        << QStringList{};
    QTest::newRow("partner link without a links page fails")
        << 1 << true << true << "" << me << "" << "me.gif" << 1 << QList<int>{0, 0, 128, 0}
        << QStringList{L(2, true, "No links page to search for a reference to " + me + " on Their Title")};
    QTest::newRow("partner link without a links page, by names")
        << 1 << true << true << "" << me << "" << "me.gif" << 0 << QList<int>{0, 0, 128, 0}
        << QStringList{L(2, true, "No links page to search for a reference to MySite on Their Title")};
    QTest::newRow("no own links page fails") << 3 << true << true << "" << me << "" << "" << 1
                                             << QList<int>{0, 0, 64, 0}
                                             << QStringList{L(2, true, "No links page to search for a reference to "
                                                                       + me + " on MySite")};
    QTest::newRow("no own links page, by names")
        << 3 << true << true << "" << "http://www.partner.test/" << "" << "" << 0 << QList<int>{0, 0, 64, 0}
        << QStringList{L(2, true, "No links page to search for a reference to Their Title on MySite")};
    // Without a home page there is nothing to look for, so both rules pass and nothing is logged.
    QTest::newRow("empty home page passes") << 1 << true << true << "/files/none.html" << "" << "" << "x.gif" << 1
                                            << QList<int>{1, 1, 0, 0} << QStringList{};
    // An empty image name passes the image rule without a line of its own, while the link is still
    // searched for.
    QTest::newRow("image rule on, no image to look for")
        << 3 << true << true << "/files/nowww.html" << me << "" << "" << 1 << QList<int>{1, 1, 0, 0}
        << QStringList{search(me), L(4, false, "Located link " + me + " at {URL}")};
}

void TestLinksPageCheck::checks()
{
    QFETCH(int, rule);
    QFETCH(bool, linkOn);
    QFETCH(bool, imageOn);
    QFETCH(QString, page);
    QFETCH(QString, home);
    QFETCH(QString, ip);
    QFETCH(QString, image);
    QFETCH(int, showUrl);
    QFETCH(QList<int>, passedAndCodes);
    QFETCH(QStringList, lines);
    gSettings.ShowURL = qint16(showUrl);

    LinksPageCheck c;
    c.rule = rule;
    c.linkRuleOn = linkOn;
    c.imageRuleOn = imageOn;
    c.page = pageFor(page);
    c.ip = ip;
    c.image = image;
    c.siteName = QStringLiteral("MySite");
    c.title = QStringLiteral("Their Title");
    RuleResults res;
    QString h = home;
    QCOMPARE(RunLinksPageCheck(c, h, *m_engine, m_log, res), CheckEnd::Done);
    // The caller's string itself is lowered, even in the rows where nothing is fetched.
    QCOMPARE(h, home.toLower());
    QCOMPARE(QList<int>({res.RulePassed[rule], res.RulePassed[rule + 1], res.RuleCode[rule], res.RuleCode[rule + 1]}),
             passedAndCodes);
    // The other check's rules are not touched.
    QCOMPARE(res.RuleCode[rule == 1 ? 3 : 1], qint16(0));
    // The log shows the address as requested, which can have a slash at the end that c.page lacks.
    for (QString &l : lines)
        l.replace(QLatin1String("{URL}"), LinksPageRequestAddress(c.page));
    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->lines(), lines);
    QVERIFY(!m_engine->GetComplete); // cleared after a searched page; never set by a failed one
}

void TestLinksPageCheck::timedOutPageGoesToWriteBack_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<int>("showUrl");
    QTest::addColumn<QString>("line");
    QTest::newRow("address") << 1 << 1 << QStringLiteral("Could not download web page at {URL}");
    QTest::newRow("partner by title") << 1 << 0 << QStringLiteral("Could not download web page from Their Title");
    QTest::newRow("own by site") << 3 << 0 << QStringLiteral("Could not download web page from MySite");
}

void TestLinksPageCheck::timedOutPageGoesToWriteBack()
{
    QFETCH(int, rule);
    QFETCH(int, showUrl);
    QFETCH(QString, line);
    gSettings.ShowURL = qint16(showUrl);
    // Midnight is 20 seconds away, which is 40 pumps of half a second. The full minute takes 120
    // pumps, and that is the lower bound checked below; a wait confused by the change of day would
    // end too soon or not at all.
    FakeFetchClock clock(86380.0f, 0.5f, true); // crosses midnight as well
    // The members are filled by position: rule, link rule on, image rule on, page, IP address,
    // image, site name, title.
    LinksPageCheck c{rule, true, true, m_peer->url(QStringLiteral("/stall/20")), {}, QStringLiteral("a.gif"),
                     QStringLiteral("MySite"), QStringLiteral("Their Title")};
    RuleResults res;
    QCOMPARE(run(c, QStringLiteral("http://www.mysite.test"), res), CheckEnd::WriteBack);
    // A time-out sets no code, yet neither rule passes. WriteBack is what tells this ending from
    // Done.
    QCOMPARE(res.RuleCode[rule] + res.RuleCode[rule + 1], 0);
    QVERIFY(!res.RulePassed[rule] && !res.RulePassed[rule + 1]);
    QCOMPARE(this->lines().last(), L(4, false, QString(line).replace(QLatin1String("{URL}"), LinksPageRequestAddress(c.page))));
    QVERIFY(clock.pumps >= 120);
    // The server is still holding the stalled page, and the engine is shared, so the connection is
    // closed before the next case.
    m_engine->EndConnectToServer();
}

void TestLinksPageCheck::stopDuringPageWait()
{
    FakeFetchClock clock(1000.0f, 0.1f, true);
    // Waits for SocketOpen before setting the flag, so Stop falls into the wait for the page and
    // not into the wait for the connection.
    clock.onPump = [&](FakeFetchClock &) {
        if (m_engine->SocketOpen)
            gbStopRequested = true;
    };
    LinksPageCheck c{1, true, true, m_peer->url(QStringLiteral("/stall/20")), {}, {}, {}, {}};
    RuleResults res;
    QCOMPARE(run(c, QStringLiteral("http://www.mysite.test"), res), CheckEnd::Stop);
    QCOMPARE(lines().size(), 1); // the search line only
    m_engine->EndConnectToServer();
}

void TestLinksPageCheck::stopDuringConnectionWaitLeavesTheLinkAlone()
{
    // No event gets through, so the connection never seems to come up;
    // Stop is pressed meanwhile. Even with nothing else to check, the link
    // must not be failed by the time-out that Stop causes.
    FakeFetchClock clock(1000.0f, 1.0f, false);
    // Five fake seconds in, far short of the minute, so it is Stop that ends the wait and not the
    // clock.
    clock.onPump = [](FakeFetchClock &c) {
        if (c.pumps == 5)
            gbStopRequested = true;
    };
    LinksPageCheck c{1, true, false, m_peer->url(QStringLiteral("/files/first.html")), {}, {}, {}, {}};
    RuleResults res;
    QCOMPARE(run(c, QStringLiteral("http://www.mysite.test"), res), CheckEnd::Stop);
    QCOMPARE(res.RuleCode[1], qint16(0));
    QCOMPARE(lines().size(), 1);
    m_engine->EndConnectToServer();
}

void TestLinksPageCheck::stopFlagExaminedWhereEachCheckLooksAtIt()
{
    gbStopRequested = true;
    RuleResults res;
    // The partner-page check looks before the rule flag...
    QCOMPARE(run({1, false, false, QStringLiteral("http://a.test/"), {}, {}, {}, {}}, QStringLiteral("h"), res),
             CheckEnd::Stop);
    // ...the own-page check only when it is going to fetch.
    QCOMPARE(run({3, false, false, QStringLiteral("http://a.test/"), {}, {}, {}, {}}, QStringLiteral("h"), res),
             CheckEnd::Done);
    // Rules that are switched off count as passed.
    QVERIFY(res.RulePassed[3] && res.RulePassed[4]);
    QCOMPARE(run({3, true, false, QStringLiteral("http://a.test/"), {}, {}, {}, {}}, QStringLiteral("h"), res),
             CheckEnd::Stop);
    // None of the three calls got as far as the search line, so nothing was requested.
    QVERIFY(lines().isEmpty());
}

void TestLinksPageCheck::noConnectionAtAllEndsTheRunWithALine()
{
    // A control that fails to connect without an error code.
    clsHTTPEngine engine;
    QObject::disconnect(engine.resources()->HTTPControl, &http::HttpControl::error, engine.resources(),
                        &frmResources::HTTPControl_Error);
    LinksPageCheck c{1, true, false, QStringLiteral("http://links.invalid/links.html"), {}, {}, {}, {}};
    RuleResults res;
    QString home = QStringLiteral("http://www.mysite.test");
    // With no error code to record against the link, the whole run is stopped and the reason goes
    // to the log.
    QCOMPARE(RunLinksPageCheck(c, home, engine, m_log, res), CheckEnd::Stop);
    QCOMPARE(lines(), (QStringList{L(2, true, "Searching http://links.invalid/links.html for a reference to " + home),
                                   L(2, true, "Could not connect to http://links.invalid/links.html.  Process aborted.")}));
}

void TestLinksPageCheck::lateFlagOfAnEarlierFetchDoesNotEndTheWait()
{
    // If the wait believed this old flag, the lists would be searched before the stalled page had
    // come and the link reported missing. RulePassed[1] below shows that the page was waited for.
    m_engine->GetComplete = true; // left over from a page nobody searched
    LinksPageCheck c{1, true, false, m_peer->url(QStringLiteral("/stall/1")), {}, {}, {}, {}};
    RuleResults res;
    // The stalled page links to "late", which is home here (the request
    // address is the folder "/stall/1/").
    QString home = m_peer->url(QStringLiteral("/stall/1/late"));
    QCOMPARE(run(c, home, res), CheckEnd::Done);
    QVERIFY(res.RulePassed[1]);
}

QTEST_MAIN(TestLinksPageCheck)
#include "tst_linkspagecheck.moc"
