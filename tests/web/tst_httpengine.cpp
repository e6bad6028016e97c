/*
 * Exercises clsHTTPEngine through real fetches from a loopback server and through waits driven by
 * a fake clock. ConnectToServer returns once the connection is up or has failed; the page itself
 * arrives afterwards through events, which fill the list boxes and set GetComplete. The cases
 * check what each ending leaves in ErrNumber, HostName and SocketOpen. Stop is a global flag, so
 * it is cleared before each case.
 */
#include "FakeFetchClock.h"
#include "core/modPairweave.h"
#include "peers/HttpPeer.h"
#include "platform/http/HttpControl.h"
#include "platform/runtime/App.h"
#include "support/TestSupport.h"
#include "web/clsHTTPEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>

// The page-fetch engine: its connection wait, its codes and its flags.
class TestHttpEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { gbStopRequested = false; }
    void fetchFillsListsFileAndFlags();
    void localFileDefault();
    void connectReturningZeroWithoutError();
    void errorDuringConnect();
    void errorDuringWaitEndsItWithThatCode();
    void connectionWaitOutcomes_data();
    void connectionWaitOutcomes();
    void errorEventsOfZeroOrLessIgnored();
    void headerBlock();

private:
    std::unique_ptr<HttpPeer> m_peer;
};

void TestHttpEngine::initTestCase()
{
    m_peer = std::make_unique<HttpPeer>(testsupport::freshDir(QStringLiteral("www")));
    QVERIFY(m_peer->ok());
    m_peer->put(QStringLiteral("p.html"), "<a href='a.html'>a</a><img src='/i/x.gif'>");
}

void TestHttpEngine::fetchFillsListsFileAndFlags()
{
    clsHTTPEngine e;
    const QString file = QDir(testsupport::freshDir(QStringLiteral("out"))).filePath(QStringLiteral("page.tmp"));
    e.setLocalFile(file);
    e.setURL(m_peer->url(QStringLiteral("/files/p.html")));
    QVERIFY(e.ConnectToServer());
    QCOMPARE(e.ErrNumber, 0);
    QVERIFY(e.SocketOpen && e.HTTPServerActive);
    QCOMPARE(e.HostName, QStringLiteral("127.0.0.1"));
    // A successful connect does not mean that the page is there; events have to be processed until
    // the flag is set.
    QVERIFY(QTest::qWaitFor([&] { return e.GetComplete; }, 10000));
    QCOMPARE(e.AnchorListBox->count(), 1);
    QCOMPARE(e.AnchorListBox->item(0)->text(), m_peer->url(QStringLiteral("/files/a.html")));
    QCOMPARE(e.ImageFileListBox->item(0)->text(), m_peer->url(QStringLiteral("/i/x.gif")));
    QVERIFY(QFile::exists(file));

    e.EndConnectToServer();
    QVERIFY(!e.SocketOpen && !e.HTTPServerActive);
    QVERIFY(e.GetComplete); // only the caller clears it

    // A second fetch without clearing keeps the first page's entries.
    QVERIFY(e.ConnectToServer());
    // GetComplete is still true from the first fetch and would end the wait at once, so the entry
    // count is watched instead.
    QVERIFY(QTest::qWaitFor([&] { return e.AnchorListBox->count() == 2; }, 10000));
    e.EndConnectToServer();
}

void TestHttpEngine::localFileDefault()
{
    clsHTTPEngine e;
    QCOMPARE(e.LocalFile(), vb::App::PathOf(QStringLiteral("$$$http.tmp")));
    e.setLocalFile(QStringLiteral("/tmp/x"));
    QCOMPARE(e.LocalFile(), QStringLiteral("/tmp/x"));
    // A null name brings the default back; it does not leave the engine without a file.
    e.setLocalFile(QString());
    QCOMPARE(e.LocalFile(), vb::App::PathOf(QStringLiteral("$$$http.tmp")));
}

void TestHttpEngine::connectReturningZeroWithoutError()
{
    // A control whose connect fails without telling why.
    clsHTTPEngine e;
    // With the error signal cut off, the failure reaches the engine only as a false return, and
    // ErrNumber stays 0.
    QObject::disconnect(e.resources()->HTTPControl, &http::HttpControl::error, e.resources(),
                        &frmResources::HTTPControl_Error);
    e.HostName = QStringLiteral("kept");
    e.setURL(QStringLiteral("http://nowhere.invalid/"));
    QVERIFY(!e.ConnectToServer());
    QCOMPARE(e.ErrNumber, 0);
    QCOMPARE(e.HostName, QStringLiteral("kept"));
}

void TestHttpEngine::errorDuringConnect()
{
    FakeFetchClock clock(1000.0f, 1.0f, true);
    clsHTTPEngine e;
    e.HostName = QStringLiteral("kept");
    // A leftover code, to show that the new error replaces it.
    e.ErrNumber = 7;
    e.setURL(QStringLiteral("http://nowhere.invalid/links/"));
    QVERIFY(!e.ConnectToServer());
    QCOMPARE(e.ErrNumber, 49);
    QCOMPARE(e.HostName, QStringLiteral("kept"));
    QCOMPARE(clock.pumps, 0); // no wait at all
}

void TestHttpEngine::errorDuringWaitEndsItWithThatCode()
{
    // Events get through and each pump adds only 0.01 seconds, so the refusal arrives long before
    // the fake minute is over.
    FakeFetchClock clock(1000.0f, 0.01f, true);
    clsHTTPEngine e;
    e.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::freePort()));
    QVERIFY(!e.ConnectToServer());
    QCOMPARE(e.ErrNumber, 61); // refused, not a time-out
    QVERIFY(clock.time - 1000.0f < 60.0f);
    QVERIFY(!e.SocketOpen);
}

// At one second a pump, 60 pumps make the full minute. Stop at pump 10 ends the wait early but
// with the same 501 as a time-out. Stop pressed beforehand means no pump at all and 999. The last
// row starts 30 seconds before midnight (86400) and still waits 60 seconds.
void TestHttpEngine::connectionWaitOutcomes_data()
{
    // The pump lets no event through, so the server never seems to answer.
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("stopAtPump"); // 0: never, -1: before the call
    QTest::addColumn<int>("err");
    QTest::addColumn<int>("pumps");
    QTest::newRow("no answer within the minute") << 3600.0f << 0 << 501 << 60;
    QTest::newRow("Stop during the wait") << 3600.0f << 10 << 501 << 10;
    QTest::newRow("Stop already pressed") << 3600.0f << -1 << 999 << 0;
    QTest::newRow("across midnight: a full minute, then 999") << 86370.0f << 0 << 999 << 60;
}

void TestHttpEngine::connectionWaitOutcomes()
{
    QFETCH(float, start);
    QFETCH(int, stopAtPump);
    QFETCH(int, err);
    QFETCH(int, pumps);
    FakeFetchClock clock(start, 1.0f, false);
    clock.onPump = [&](FakeFetchClock &c) {
        if (c.pumps == stopAtPump)
            gbStopRequested = true;
    };
    // Sets the flag before the call only in the -1 row; the callback never matches -1, since pumps
    // are counted upwards.
    gbStopRequested = stopAtPump == -1;
    clsHTTPEngine e;
    e.setURL(m_peer->url(QStringLiteral("/files/p.html")));
    QVERIFY(!e.ConnectToServer());
    QCOMPARE(e.ErrNumber, err);
    QCOMPARE(clock.pumps, pumps);
    QVERIFY(!e.SocketOpen);
    e.EndConnectToServer();
}

void TestHttpEngine::errorEventsOfZeroOrLessIgnored()
{
    clsHTTPEngine e;
    // Starts from a non-zero code, so an ignored event can be told from one that resets the code
    // to 0.
    e.ErrNumber = 12;
    e.resources()->HTTPControl_Error(0, {});
    e.resources()->HTTPControl_Error(-3, {});
    QCOMPARE(e.ErrNumber, 12);
    e.resources()->HTTPControl_Error(54, {});
    QCOMPARE(e.ErrNumber, 54);
}

void TestHttpEngine::headerBlock()
{
    QCOMPARE(clsHTTPEngine::RequestHeaders(QStringLiteral("www.a.com")),
             QStringLiteral("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
                            "application/msword, */*\r\nAccept-Language: en-us\r\nAccept-Encoding: gzip, deflate\r\n"
                            "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\r\nHost: www.a.com\r\n"));
}

QTEST_MAIN(TestHttpEngine)
#include "tst_httpengine.moc"
