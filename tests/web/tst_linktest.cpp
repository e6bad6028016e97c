// File > Test Links end to end: the real main window over a fixture
// database, the real link test against a loopback web server, the results
// read back from the database.
#include "FakeFetchClock.h"
#include "LinkTestFixture.h"
#include "core/modErrorHandler.h"
#include "platform/grid/DataGrid.h"
#include "peers/HttpPeer.h"
#include "platform/runtime/DateFormats.h"
#include "records/Records.h"
#include "web/LinksPageCheck.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace linktest;

namespace {

const QString kAlphaHome = QStringLiteral("http://www.alpha.test/");
const QString kOld = QStringLiteral("2020-01-02T03:04:05");

QString partnerHome(const QString &name) { return QStringLiteral("http://www.%1.test/").arg(name.toLower()); }
QString partnerImage(const QString &name) { return name.toLower() + QStringLiteral(".gif"); }

// A queued link of a site, with an old last successful test.
Fields link(const QString &site, const QString &title, const QString &page, int status, const Fields &more = {})
{
    return Fields{{"SiteName", site},
                  {"Title", title},
                  {"HomePage", partnerHome(title)},
                  {"ImageFile", partnerImage(title)},
                  {"LinkPage", page.isEmpty() ? QVariant() : QVariant(page)},
                  {"Status", status},
                  {"Results", 999},
                  {"LastSuccessfulTest", QDateTime::fromString(kOld, Qt::ISODate)},
                  {"TestQueue", true}}
           + more;
}

QDateTime dateOf(const QVariant &v) { return v.toDateTime(); }

// The state of the main window each time the run names a page to search:
// which link is current, in which site.
struct Seen {
    QString line;
    QString site;
    qint32 link;
    QString node;
};

} // namespace

class tst_LinkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyOutcomeEndToEnd();
    void statusTransitions();
    void stopAtThreeMoments_data();
    void stopAtThreeMoments();
    void downloadEndsWithTheFetch_data();
    void downloadEndsWithTheFetch();
    void linksChangedAndDeletedDuringTheRun();
    void siteReadAfreshForEveryLink();
    void emptyQueueAndNoConnection();
    void clearResultsRollsBackAFailure();
    void errorLeavesTheRunWithALine();
    void resultsInTheFileHoweverTheRunEnds_data();
    void resultsInTheFileHoweverTheRunEnds();
    void clearResultsLogOption_data();
    void clearResultsLogOption();

private:
    QString page(const QString &name) const { return m_peer->url(QStringLiteral("/files/") + name); }
    void watchLog(frmMain *w);
    void putPages();

    std::unique_ptr<HttpPeer> m_peer;
    std::unique_ptr<Program> m_program;
    quint16 m_closedPort = 0;
    QList<Seen> m_seen;
    std::function<void(const QString &)> m_onLine;
};

void tst_LinkTest::initTestCase()
{
    m_peer = std::make_unique<HttpPeer>(testsupport::freshDir(QStringLiteral("www")));
    QVERIFY(m_peer->ok());
    m_closedPort = testsupport::freePort();
    putPages();
}

void tst_LinkTest::putPages()
{
    const QByteArray first = "<img src=\"/img/first.gif\">";
    const QByteArray back = "<a href=\"http://www.alpha.test/\">Alpha</a>";
    const QByteArray image = "<img src=\"/img/ALPHA.GIF\">";
    m_peer->put(QStringLiteral("back.html"), first + image + back);
    m_peer->put(QStringLiteral("noback.html"), first + image + "<a href=\"http://www.other.test/\">x</a>");
    m_peer->put(QStringLiteral("www.html"), first + "<img src='pics/alpha.gif'><a href='http://alpha.test/'>Alpha</a>");
    m_peer->put(QStringLiteral("ip.html"), first + image + "<a href='http://10.9.8.7/'>Alpha</a>");
    m_peer->put(QStringLiteral("noimage.html"), first + "<img src=\"alpha.png\">" + back);
    QByteArray own = first;
    for (const char *p : {"Back", "NoBack", "Www", "ByIP", "NoImage", "NoPage", "E404", "E500", "Refused", "Invalid",
                          "Redirect", "Plain", "Slow", "Later", "Changed", "Edited"})
        own += "<a href=\"" + partnerHome(QString::fromLatin1(p)).toUtf8() + "\">p</a><img src=\"/pics/"
               + partnerImage(QString::fromLatin1(p)).toUtf8() + "\">";
    m_peer->put(QStringLiteral("alpha-links.html"), own);
    m_peer->put(QStringLiteral("betaback.html"), "<a href=\"http://www.beta.test/\">Beta</a>");
    m_peer->put(QStringLiteral("betanoback.html"), "<a href=\"http://elsewhere.test/\">x</a>");
}

void tst_LinkTest::init()
{
    m_program = std::make_unique<Program>();
    m_seen.clear();
    m_onLine = nullptr;
}

void tst_LinkTest::cleanup()
{
    m_program.reset();
}

void tst_LinkTest::watchLog(frmMain *w)
{
    connect(w->txtResults, &QPlainTextEdit::textChanged, this, [this, w] {
        const QString last = w->txtResults->document()->lastBlock().text();
        const QString bare = last.trimmed().remove(kBullet);
        if (bare.startsWith(QLatin1String("Searching")) || bare.startsWith(QLatin1String("No links page")))
            m_seen.append({bare, gsCurrentSite, glCurrentLinkID, w->selectedNode() ? w->selectedNode()->text(0) : QString()});
        if (m_onLine)
            m_onLine(bare);
    });
}

void tst_LinkTest::everyOutcomeEndToEnd()
{
    Program &p = *m_program;
    const QString own = page(QStringLiteral("alpha-links.html"));
    p.add("tblSites", site("Alpha", kAlphaHome, own, "alpha.gif", {true, true, true, true}, {{"IPAddress", "10.9.8.7"}}));
    // Beta's partner pages are on hosts only Beta's proxy (the server)
    // knows. Beta has no links page of its own, and no image rule.
    p.add("tblSites", site("Beta", "http://www.beta.test/", "", "", {true, false, true, false},
                           {{"ProxyServer", QStringLiteral("127.0.0.1:%1").arg(m_peer->port())}}));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/links.html").arg(m_closedPort);
    const QString invalid = QStringLiteral("http://links.invalid/links.html");
    const QString e404 = m_peer->url(QStringLiteral("/status/404"));
    const QString e500 = m_peer->url(QStringLiteral("/status/500"));
    const QString redirect = m_peer->url(QStringLiteral("/redirect/2/back.html"));
    const QString betaBack = QStringLiteral("http://beta-partner.test/files/betaback.html");
    const QString betaNoBack = QStringLiteral("http://beta-partner.test/files/betanoback.html");

    struct Case {
        QString site, title, page;
        int status;
        int results, after;
        bool passed;
        qint32 id = 0;
    };
    QList<Case> cases = {
        {"Alpha", "Back", page("back.html"), 2, 1, 2, true},
        {"Alpha", "NoBack", page("noback.html"), 2, 4, 3, false},
        {"Alpha", "Www", page("www.html"), 0, 1, 2, true},
        {"Alpha", "ByIP", page("ip.html"), 5, 1, 2, true},
        {"Alpha", "NoImage", page("noimage.html"), 2, 8, 3, false},
        {"Alpha", "NotOnOwn", page("back.html"), 1, 48, 1, false},
        {"Beta", "BetaBack", betaBack, 2, 64, 3, false},
        {"Alpha", "NoPage", "", 2, 128, 3, false},
        {"Alpha", "E404", e404, 4, 128, 4, false},
        {"Alpha", "E500", e500, 2, 128, 3, false},
        {"Alpha", "Refused", closed, 0, 128, 0, false},
        {"Alpha", "Invalid", invalid, 2, 256, 3, false},
        {"Alpha", "Redirect", redirect, 3, 1, 2, true},
        {"Beta", "BetaNoBack", betaNoBack, 0, 68, 0, false},
    };
    for (Case &c : cases)
        c.id = p.add("tblLinkList", link(c.site, c.title, c.page, c.status));
    const qint32 idle = p.add("tblLinkList", link("Alpha", "Idle", page("back.html"), 2, {{"TestQueue", false}, {"Results", 16}}));

    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    QVERIFY(w->ServicesMenuElement[2]->isEnabled());
    QVERIFY(w->BigToolBarButtons[4]->isEnabled());
    watchLog(w);
    p.answerCheck(true);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    p.testLinks();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY(!w->busy().running());
    QCOMPARE(p.dialogs->unexpected().size(), 0);

    // Each link's four fields.
    for (const Case &c : cases) {
        const LinkRow r = readLink(c.id);
        QVERIFY2(r.results.toInt() == c.results, qPrintable(c.title + u' ' + r.results.toString()));
        QVERIFY2(r.status.toInt() == c.after, qPrintable(c.title + u' ' + r.status.toString()));
        QVERIFY2(!r.testQueue.toBool(), qPrintable(c.title));
        if (c.passed)
            QVERIFY2(dateOf(r.lastSuccessfulTest) >= before && dateOf(r.lastSuccessfulTest) <= after, qPrintable(c.title));
        else
            QCOMPARE(dateOf(r.lastSuccessfulTest), QDateTime::fromString(kOld, Qt::ISODate));
    }
    const LinkRow untouched = readLink(idle);
    QCOMPARE(untouched.results.toInt(), 16);
    QVERIFY(!untouched.testQueue.toBool());

    // The log, line by line.
    const auto search = [](const QString &url, const QString &home) {
        return L(2, true, "Searching " + url + " for a reference to " + home);
    };
    const auto located = [](const QString &home, const QString &url) { return L(4, false, "Located link " + home + " at " + url); };
    const auto missing = [](const QString &home, const QString &url) {
        return L(4, false, "Could not locate link " + home + " at " + url);
    };
    const auto image = [](bool found, const QString &file, const QString &url) {
        return L(4, false, QString(found ? "Located reference to image file " : "Could not locate reference to image file ")
                               + file + " at " + url);
    };
    const auto ownPass = [&](const QString &title) {
        return QStringList{search(own, partnerHome(title)), located(partnerHome(title), own),
                           image(true, partnerImage(title), own)};
    };
    const auto partnerPass = [&](const QString &url) {
        return QStringList{search(url, kAlphaHome), located(kAlphaHome, url), image(true, "alpha.gif", url)};
    };
    const auto failed = [&](const QString &url, const QString &why) {
        return QStringList{search(LinksPageRequestAddress(url), kAlphaHome), L(2, true, why)};
    };
    const auto noOwnPage = [](const QString &title) {
        return L(2, true, "No links page to search for a reference to " + partnerHome(title) + " on Beta");
    };
    const QString site = "Current site: ";
    QStringList expected;
    expected << L(1, true, site + "Alpha") << partnerPass(page("back.html")) << ownPass("Back")
             << search(page("noback.html"), kAlphaHome) << missing(kAlphaHome, page("noback.html"))
             << image(true, "alpha.gif", page("noback.html")) << ownPass("NoBack") << partnerPass(page("www.html"))
             << ownPass("Www") << partnerPass(page("ip.html")) << ownPass("ByIP")
             << search(page("noimage.html"), kAlphaHome) << located(kAlphaHome, page("noimage.html"))
             << image(false, "alpha.gif", page("noimage.html")) << ownPass("NoImage") << partnerPass(page("back.html"))
             << search(own, partnerHome("NotOnOwn")) << missing(partnerHome("NotOnOwn"), own)
             << image(false, "notonown.gif", own)
             // Beta: no image rule, no own links page.
             << L(1, true, site + "Beta") << search(betaBack, "http://www.beta.test/")
             << located("http://www.beta.test/", betaBack) << noOwnPage("BetaBack")
             << L(1, true, site + "Alpha")
             << L(2, true, "No links page to search for a reference to " + kAlphaHome + " on NoPage") << ownPass("NoPage")
             << failed(e404, "The web server answered with HTTP status 404") << ownPass("E404")
             << failed(e500, "The web server answered with HTTP status 500") << ownPass("E500")
             << failed(closed, "The SMTP server connection was refused") << ownPass("Refused")
             << failed(invalid, "Internet address not found") << ownPass("Invalid") << partnerPass(redirect)
             << ownPass("Redirect") << L(1, true, site + "Beta") << search(betaNoBack, "http://www.beta.test/")
             << missing("http://www.beta.test/", betaNoBack) << noOwnPage("BetaNoBack");
    QStringList log = p.log();
    QVERIFY(log.size() >= 2);
    const QString date = vb::FormatDate(before.addSecs(1), QStringLiteral("Long Date"));
    const QRegularExpression time(QStringLiteral(" at \\d\\d:\\d\\d (AM|PM)$"));
    QVERIFY2(log.first().startsWith("BEGIN LINK TEST SESSION - " + date) && time.match(log.first()).hasMatch(),
             qPrintable(log.first()));
    QVERIFY2(log.last().startsWith("END LINK TEST SESSION - " + date) && time.match(log.last()).hasMatch(),
             qPrintable(log.last()));
    log = log.mid(1, log.size() - 2);
    for (int i = 0; i < qMin(log.size(), expected.size()); ++i)
        QCOMPARE(log[i], expected[i]);
    QCOMPARE(log.size(), expected.size());

    // Every page named in the log was named while its link was the current
    // one of its site, in the tree and in the grid's view.
    QCOMPARE(m_seen.size(), 2 * cases.size());
    for (int i = 0; i < m_seen.size(); ++i) {
        const Case &c = cases[i / 2];
        QVERIFY2(m_seen[i].link == c.id && m_seen[i].site == c.site && m_seen[i].node == c.site,
                 qPrintable(c.title + ": " + m_seen[i].line));
    }
    // After the run the last link's site is current and its link the
    // current one; the grid shows the view again.
    QCOMPARE(gsCurrentSite, QStringLiteral("Beta"));
    QCOMPARE(glCurrentLinkID, cases.last().id);
    QVERIFY(w->TopRightPane->isEnabled());
    QCOMPARE(w->gridLinkList->selectType(), int(grid::SelectMultiRow));
    // The grid's current row is the last link tested.
    QCOMPARE(w->gridLinkList->column(13).text(), QString::number(cases.last().id));

    if (const QString out = qEnvironmentVariable("PW_SCREENSHOTS"); !out.isEmpty())
        w->grab().save(out + QStringLiteral("/frmMain-after-test.png"));

    // A second test from the toolbar reads the queue afresh: now empty.
    p.answerCheck(true);
    w->txtResults->clear();
    p.dialogs->answer(vb::vbOK);
    w->BigToolBarButtons[4]->trigger();
    QCOMPARE(p.dialogs->shown().last().text, QStringLiteral("There are no links selected for testing."));
    QCOMPARE(p.log().size(), 3);
}

void tst_LinkTest::statusTransitions()
{
    // Every start status, passed or failed, under the rules in force: a
    // site with every rule off passes without fetching; a site with rule 1
    // alone passes or fails by the partner page, and a page that never
    // comes records no code.
    Program &p = *m_program;
    p.add("tblSites", site("Off", kAlphaHome, "", "alpha.gif", {false, false, false, false}));
    p.add("tblSites", site("Alpha", kAlphaHome, "", "alpha.gif", {true, false, false, false}));
    struct Row {
        QString site, outcome;
        int status, results, after;
    };
    const QList<Row> table = {
        // site    outcome     start  Results  status after
        {"Off", "none", 0, 1, 2},     {"Off", "none", 1, 1, 2},     {"Off", "none", 2, 1, 2},
        {"Off", "none", 3, 1, 2},     {"Off", "none", 4, 1, 2},     {"Off", "none", 5, 1, 2},
        {"Alpha", "pass", 0, 1, 2},   {"Alpha", "pass", 1, 1, 2},   {"Alpha", "pass", 2, 1, 2},
        {"Alpha", "pass", 3, 1, 2},   {"Alpha", "pass", 4, 1, 2},   {"Alpha", "pass", 5, 1, 2},
        {"Alpha", "fail", 0, 4, 0},   {"Alpha", "fail", 1, 4, 1},   {"Alpha", "fail", 2, 4, 3},
        {"Alpha", "fail", 3, 4, 3},   {"Alpha", "fail", 4, 4, 4},   {"Alpha", "fail", 5, 4, 5},
        {"Alpha", "timeout", 0, 0, 0}, {"Alpha", "timeout", 1, 0, 1}, {"Alpha", "timeout", 2, 0, 2},
        {"Alpha", "timeout", 3, 0, 3}, {"Alpha", "timeout", 4, 0, 4}, {"Alpha", "timeout", 5, 0, 5},
    };
    QList<qint32> ids;
    for (const Row &r : table) {
        const QString pg = r.outcome == "pass"   ? page("back.html")
                           : r.outcome == "fail" ? page("noback.html")
                                                 : m_peer->url(QStringLiteral("/stall/30"));
        ids << p.add("tblLinkList", link(r.site, r.outcome + QString::number(r.status), pg, r.status));
    }
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    // Half a second passes at each look, so a page that does not come is
    // given up in a fraction of a real second.
    FakeFetchClock clock(1000.0f, 0.5f, true);
    p.answerCheck(true);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    p.testLinks();
    for (int i = 0; i < table.size(); ++i) {
        const Row &r = table[i];
        const LinkRow got = readLink(ids[i]);
        const QString name = r.site + u' ' + r.outcome + u' ' + QString::number(r.status);
        QVERIFY2(got.results.toInt() == r.results, qPrintable(name + " results " + got.results.toString()));
        QVERIFY2(got.status.toInt() == r.after, qPrintable(name + " status " + got.status.toString()));
        QVERIFY2(!got.testQueue.toBool(), qPrintable(name));
        QCOMPARE(dateOf(got.lastSuccessfulTest) >= before, r.results == 1);
    }
    // Each timed-out page says so in its own line; no fetch of a site with
    // every rule off is logged.
    QCOMPARE(p.log().filter(QStringLiteral("Could not download web page at")).size(), 6);
    QCOMPARE(p.log().filter(QStringLiteral("Searching")).size(), 18);
}

void tst_LinkTest::stopAtThreeMoments_data()
{
    QTest::addColumn<QString>("moment");
    QTest::addColumn<QList<int>>("written"); // which of the four links were written
    // The four links' results after the run; -1 for none: cleared before
    // the test (the current site's queued links) and never written.
    QTest::addColumn<QList<int>>("results");
    QTest::newRow("before the first link") << "begin" << QList<int>{0, 0, 0, 0} << QList<int>{999, 999, 999, 999};
    QTest::newRow("during a page fetch") << "fetch" << QList<int>{1, 0, 0, 0} << QList<int>{1, -1, -1, -1};
    QTest::newRow("between two links") << "between" << QList<int>{1, 0, 0, 0} << QList<int>{1, 999, -1, -1};
}

void tst_LinkTest::stopAtThreeMoments()
{
    QFETCH(QString, moment);
    QFETCH(QList<int>, written);
    QFETCH(QList<int>, results);
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {true, false, false, false}));
    p.add("tblSites", site("Beta", kAlphaHome, "", "", {true, false, false, false}));
    const QList<qint32> ids = {
        p.add("tblLinkList", link("Alpha", "Plain", page("back.html"), 0)),
        p.add("tblLinkList", link(moment == "between" ? "Beta" : "Alpha", "Slow", m_peer->url("/stall/60"), 0)),
        p.add("tblLinkList", link("Alpha", "Later", page("back.html"), 0)),
        p.add("tblLinkList", link("Alpha", "Last", page("back.html"), 2)),
    };
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    watchLog(w);
    QAction *stop = w->BigToolBarButtons[6];
    // The user presses the toolbar's Stop button at the chosen moment.
    m_onLine = [&](const QString &line) {
        if (moment == "begin" && line.startsWith(QLatin1String("BEGIN")))
            stop->trigger();
        if (moment == "between" && line == QLatin1String("Current site: Beta"))
            stop->trigger();
        if (moment == "fetch" && line.startsWith(QLatin1String("Searching")) && line.contains(QLatin1String("stall")))
            QTimer::singleShot(300, stop, [stop] {
                QVERIFY(stop->isEnabled());
                stop->trigger();
            });
    };
    p.answerCheck(true);
    QElapsedTimer took;
    took.start();
    p.testLinks();
    QVERIFY(took.elapsed() < 30000); // the stalled page was not sat out
    for (int i = 0; i < ids.size(); ++i) {
        const LinkRow r = readLink(ids[i]);
        QCOMPARE(!r.testQueue.toBool(), bool(written[i]));
        QCOMPARE(r.results.isNull() ? -1 : r.results.toInt(), results[i]);
    }
    const QStringList log = p.log();
    QCOMPARE(log[log.size() - 2], L(1, true, "Stop button was pressed.  Process aborted."));
    QVERIFY(log.last().startsWith(QLatin1String("END LINK TEST SESSION - ")));
    if (moment == "begin")
        QCOMPARE(log.size(), 3);
    QVERIFY(!w->busy().running());
    QVERIFY(!stop->isEnabled());
}

// A partner page that trickles in without end: Stop during its fetch, or
// the wait for it running out before the run ends, closes the connection,
// as the server sees; nothing goes on downloading after the run.
void tst_LinkTest::downloadEndsWithTheFetch_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("Stop during the fetch") << true;
    QTest::newRow("the wait runs out, the run ends") << false;
}

void tst_LinkTest::downloadEndsWithTheFetch()
{
    QFETCH(bool, stop);
    const QString tag = stop ? QStringLiteral("linktest-stop") : QStringLiteral("linktest-wait");
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {true, false, false, false}));
    p.add("tblLinkList", link("Alpha", "Endless", m_peer->url(QStringLiteral("/endless/%1/0.05").arg(tag)), 0));
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    watchLog(w);
    QAction *stopButton = w->BigToolBarButtons[6];
    m_onLine = [&](const QString &line) {
        if (stop && line.startsWith(QLatin1String("Searching")) && line.contains(tag))
            QTimer::singleShot(300, stopButton, [stopButton] { stopButton->trigger(); });
    };
    std::unique_ptr<FakeFetchClock> clock;
    if (!stop)
        clock = std::make_unique<FakeFetchClock>(1000.0f, 0.5f, true);
    p.answerCheck(true);
    p.testLinks();
    clock.reset();
    const QStringList log = p.log();
    if (stop)
        QCOMPARE(log[log.size() - 2], L(1, true, "Stop button was pressed.  Process aborted."));
    else
        QCOMPARE(log.filter(QStringLiteral("Could not download web page at")).size(), 1);
    QVERIFY2(QTest::qWaitFor([&] { return m_peer->sentBeforeClose(tag) >= 0; }, 20000),
             "the server still sends the page");
}

void tst_LinkTest::linksChangedAndDeletedDuringTheRun()
{
    Program &p = *m_program;
    const QString own = page(QStringLiteral("alpha-links.html"));
    p.add("tblSites", site("Alpha", kAlphaHome, own, "", {true, false, true, false}));
    const qint32 first = p.add("tblLinkList", link("Alpha", "NoBack", page("noback.html"), 2, {{"Comments", "old"}}));
    const qint32 gone = p.add("tblLinkList", link("Alpha", "Gone Link", page("back.html"), 0));
    const qint32 dequeued = p.add("tblLinkList", link("Alpha", "Dequeued", page("back.html"), 0));
    const qint32 edited = p.add("tblLinkList", link("Alpha", "Edited", page("noback.html"), 0));
    const qint32 doomed = p.add("tblLinkList", link("Alpha", "Doomed", page("www.html"), 2));
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    watchLog(w);
    bool done = false;
    // While the first link's partner page is fetched, the user (through a
    // sheet or another command the busy state leaves) changes the link
    // under test, deletes the next one, takes one off the queue and fixes
    // the links page of the last.
    m_onLine = [&](const QString &line) {
        // The link under test deleted while its page is fetched.
        if (line.startsWith("Searching " + page("www.html")))
            deleteLink(doomed);
        if (done || !line.startsWith(QLatin1String("Searching")))
            return;
        done = true;
        editLink(first, {{"Status", 4}, {"Comments", "typed during the test"}, {"Title", "Renamed"}});
        deleteLink(gone);
        editLink(dequeued, {{"TestQueue", false}});
        editLink(edited, {{"LinkPage", page("back.html")}, {"Comments", "new page"}});
    };
    p.answerCheck(true);
    p.testLinks();

    const LinkRow a = readLink(first);
    // Failed, but it is Inactive now, so it is not made Broken; what the
    // user typed stays.
    QCOMPARE(a.results.toInt(), 4);
    QCOMPARE(a.status.toInt(), 4);
    QCOMPARE(a.comments.toString(), QStringLiteral("typed during the test"));
    QCOMPARE(a.title.toString(), QStringLiteral("Renamed"));
    QVERIFY(!readLink(gone).exists);
    const LinkRow d = readLink(dequeued);
    QVERIFY(d.results.isNull()); // cleared when the run began, then left alone
    QCOMPARE(d.status.toInt(), 0);
    const LinkRow e = readLink(edited);
    QCOMPARE(e.results.toInt(), 1); // tested with the page it has now
    QCOMPARE(e.status.toInt(), 2);
    QCOMPARE(e.comments.toString(), QStringLiteral("new page"));

    const QStringList log = p.log();
    QVERIFY(log.contains(L(2, true, QStringLiteral("Skipped Gone Link: it was deleted during the test."))));
    // Deleted under its own test: not written back, so not brought back.
    QVERIFY(!readLink(doomed).exists);
    QCOMPARE(log[log.size() - 2], L(2, true, QStringLiteral("Skipped Doomed: it was deleted during the test.")));
    QCOMPARE(log.filter(QStringLiteral("Dequeued")).size(), 0);
    QCOMPARE(log.filter("Searching " + page("back.html")).size(), 1);
}

void tst_LinkTest::siteReadAfreshForEveryLink()
{
    // The rules and pages used are those of the tested link's own site row
    // as it is when the link's turn comes, whatever the flags of the site
    // the window shows.
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "alpha.gif", {true, true, false, false}));
    p.add("tblSites", site("Gamma", kAlphaHome, "", "", {false, false, false, false}));
    const qint32 one = p.add("tblLinkList", link("Alpha", "NoImage", page("noimage.html"), 0));
    const qint32 two = p.add("tblLinkList", link("Alpha", "NoBack", page("noback.html"), 0));
    const qint32 three = p.add("tblLinkList", link("Gamma", "Lost", page("back.html"), 0));
    frmMain *w = p.start(QStringLiteral("Gamma"));
    QVERIFY(w);
    watchLog(w);
    // The tree lost its Alpha node: the window cannot switch to the site
    // and keeps Gamma's flags (all off).
    delete w->nodeByKey(QStringLiteral("Alpha"));
    bool changed = false;
    m_onLine = [&](const QString &line) {
        if (changed || !line.startsWith(QLatin1String("Located")))
            return;
        changed = true;
        // After the first link: Alpha's image rule goes off, and Gamma goes.
        dao::Recordset s = gDB.OpenRecordset(QStringLiteral("tblSites"));
        s.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), QStringLiteral("Alpha")));
        s.Edit();
        s.setValue(QStringLiteral("TestForMyImageAtRecipSite"), false);
        s.Update();
        s.FindFirst(dao::Criterion::equals(QStringLiteral("SiteID"), QStringLiteral("Gamma")));
        s.Delete();
        s.Close();
    };
    p.answerCheck(true);
    p.dialogs->answer(vb::vbOK);
    p.testLinks();
    QVERIFY(!gbTestMyLinkAtRecipSite);
    QCOMPARE(readLink(one).results.toInt(), 8); // Alpha's image rule, on then
    QCOMPARE(readLink(two).results.toInt(), 4); // the image rule off now: found or not, no code
    QVERIFY(readLink(three).results.isNull()); // cleared as the current site's, never tested
    QVERIFY(readLink(three).testQueue.toBool());
    const QString msg = QStringLiteral("Could not locate information for site Gamma.  Process aborted.");
    QCOMPARE(p.dialogs->shown().last().text, msg);
    QCOMPARE(vb::iconOf(p.dialogs->shown().last().style), int(vb::vbExclamation));
    const QStringList log = p.log();
    QCOMPARE(log.mid(log.size() - 3, 2), (QStringList{L(1, true, "Current site: "), L(2, true, msg)}));
    QCOMPARE(log.filter(QStringLiteral("image file")).size(), 1);
}

void tst_LinkTest::emptyQueueAndNoConnection()
{
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {true, false, false, false}));
    const qint32 id = p.add("tblLinkList", link("Alpha", "Plain", page("back.html"), 2, {{"TestQueue", false}}));
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    // Nothing queued: the notice, in the log and in a box.
    p.answerCheck(true);
    p.dialogs->answer(vb::vbOK);
    p.testLinks();
    QStringList log = p.log();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[1], L(1, true, "There are no links selected for testing."));
    QCOMPARE(p.dialogs->shown().last().text, QStringLiteral("There are no links selected for testing."));
    QCOMPARE(vb::iconOf(p.dialogs->shown().last().style), int(vb::vbInformation));

    // Queued, but no way onto the Internet: the run ends at the first link
    // without a stop line and the link keeps its queue state.
    editLink(id, {{"TestQueue", true}});
    clsHTTP::setConnectionCheck([] { return false; });
    w->txtResults->clear();
    p.answerCheck(true);
    p.dialogs->answer(vb::vbOK);
    p.testLinks();
    log = p.log();
    QCOMPARE(log.mid(1, log.size() - 2),
             (QStringList{L(1, true, "Current site: Alpha"),
                          L(1, true, "Could not establish a connection to the Internet.  Process aborted.")}));
    QCOMPARE(p.dialogs->shown().last().text, QStringLiteral("Could not establish a connected to the Internet."));
    QVERIFY(readLink(id).testQueue.toBool());
}

void tst_LinkTest::clearResultsRollsBackAFailure()
{
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {false, false, false, false}));
    QList<qint32> ids;
    for (int i = 0; i < 4; ++i)
        ids << p.add("tblLinkList", link("Alpha", QStringLiteral("L%1").arg(i), "", 0, {{"Results", 10 + i}}));
    // The clearing fails at its third link, after it cleared two others.
    p.db.Execute(QStringLiteral("CREATE TRIGGER failThird BEFORE UPDATE OF Results ON tblLinkList "
                                "WHEN NEW.Results IS NULL AND (SELECT COUNT(*) FROM tblLinkList WHERE Results IS NULL) >= 2 "
                                "BEGIN SELECT RAISE(FAIL, 'refused'); END"));
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    p.answerCheck(true);
    p.dialogs->answerWindow([](QDialog &) {}); // the error report, read and closed
    // What the results are once the clearing has returned, before the
    // first link is written: what the run starts from.
    QList<int> during;
    int depth = -1;
    connect(w->txtResults, &QPlainTextEdit::textChanged, this, [&] {
        if (!w->txtResults->document()->lastBlock().text().contains(QLatin1String("Current site")))
            return;
        depth = gWorkspace.transactionDepth();
        for (qint32 id : ids)
            during << readLink(id).results.toInt();
    });
    p.testLinks();
    QCOMPARE(during, (QList<int>{10, 11, 12, 13}));
    QCOMPARE(gErrorHandler().SubName, QStringLiteral("ClearResults"));
    QCOMPARE(depth, 0); // no transaction left open while links are written
    // The run went on and tested every link (all rules off: all pass).
    for (qint32 id : ids)
        QCOMPARE(readLink(id).results.toInt(), 1);
}

void tst_LinkTest::errorLeavesTheRunWithALine()
{
    // A test object without a window to show the links on: the run's
    // error, reported silently, ends it with a line of its own.
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {false, false, false, false}));
    const qint32 id = p.add("tblLinkList", link("Alpha", "Plain", page("back.html"), 0));
    QVERIFY(p.start(QStringLiteral("Alpha")));
    QFile::remove(vb::App::PathOf(QStringLiteral("Error.log")));
    QPlainTextEdit box;
    clsHTTP run;
    run.setStatusLog(&box);
    run.CheckLinks();
    const QStringList log = box.toPlainText().split(u'\n');
    QCOMPARE(log.size(), 4);
    QCOMPARE(log[1], L(1, true, "Current site: Alpha"));
    QCOMPARE(log[2], L(1, true, "An error occured while checking links."));
    QVERIFY(log[3].startsWith(QLatin1String("END LINK TEST SESSION - ")));
    QCOMPARE(p.dialogs->shown().size(), 0); // silent: the error log only
    QFile errors(vb::App::PathOf(QStringLiteral("Error.log")));
    QVERIFY(errors.open(QIODevice::ReadOnly));
    const QByteArray record = errors.readAll();
    QVERIFY2(record.contains("\"clsHTTP\",\"CheckLinks\"") && record.contains("\"91\""), record.constData());
    QVERIFY(readLink(id).testQueue.toBool());
}

void tst_LinkTest::resultsInTheFileHoweverTheRunEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QList<int>>("written"); // which of the three links the file holds as tested
    QTest::newRow("to the end") << "" << QList<int>{1, 1, 1};
    QTest::newRow("stopped") << "stop" << QList<int>{1, 1, 0};
    QTest::newRow("a write that fails") << "fail" << QList<int>{1, 0, 0};
}

// Once the run is over, the file itself (a copy of it, read by no
// connection of the program) holds every result the run wrote, and nothing
// waits in an open transaction.
void tst_LinkTest::resultsInTheFileHoweverTheRunEnds()
{
    QFETCH(QString, end);
    QFETCH(QList<int>, written);
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {true, false, false, false}));
    QList<qint32> ids;
    for (const char *title : {"First", "Second", "Third"})
        ids << p.add("tblLinkList", link("Alpha", QString::fromLatin1(title), page("back.html"), 2));
    if (end == "fail")
        p.db.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF TestQueue ON tblLinkList "
                                    "WHEN OLD.Title = 'Second' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    watchLog(w);
    int searches = 0;
    m_onLine = [&](const QString &line) {
        if (end == "stop" && line.startsWith(QLatin1String("Searching")) && ++searches == 3)
            w->BigToolBarButtons[6]->trigger();
    };
    p.answerCheck(true);
    p.testLinks();
    QVERIFY(!w->busy().running());
    QVERIFY(!gDB.groupPending());
    QCOMPARE(gWorkspace.transactionDepth(), 0);
    QCOMPARE(p.log().contains(L(1, true, "An error occured while checking links.")), end == "fail");

    const QString copy = vb::App::PathOf(QStringLiteral("Data/copy.mdb"));
    QFile::remove(copy);
    QVERIFY(QFile::copy(dbPath(), copy));
    dao::Workspace ws = dao::DBEngine::CreateWorkspace();
    dao::Database db = ws.OpenDatabase(copy, false, true, fixtures::kConnect);
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("tblLinkList"));
    for (int i = 0; i < ids.size(); ++i) {
        rs.FindFirst(dao::Criterion::equals(QStringLiteral("ID"), ids[i]));
        QVERIFY(!rs.NoMatch());
        QCOMPARE(!rs.value(QStringLiteral("TestQueue")).toBool(), bool(written[i]));
        QCOMPARE(rs.value(QStringLiteral("Results")).isNull() ? -1 : rs.value(QStringLiteral("Results")).toInt(),
                 written[i] ? 1 : -1);
    }
    ws.Close();
}

void tst_LinkTest::clearResultsLogOption_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("yes in other letters") << "yes" << false;
    QTest::newRow("No") << "No" << false;
}

void tst_LinkTest::clearResultsLogOption()
{
    QFETCH(QString, option);
    QFETCH(bool, cleared);
    Program &p = *m_program;
    p.add("tblSites", site("Alpha", kAlphaHome, "", "", {false, false, false, false}));
    setting("ClearResultsLog", option);
    frmMain *w = p.start(QStringLiteral("Alpha"));
    QVERIFY(w);
    w->txtResults->setText(QStringLiteral("an earlier run"));
    p.answerCheck(true);
    p.dialogs->answer(vb::vbOK);
    p.testLinks();
    QCOMPARE(p.log().first() == QLatin1String("an earlier run"), !cleared);
    QCOMPARE(p.log().size(), cleared ? 3 : 4);
}

QTEST_MAIN(tst_LinkTest)
#include "tst_linktest.moc"
