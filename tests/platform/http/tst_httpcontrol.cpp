/*
 * Runs an http::HttpControl against a loopback web server and checks what it reports, in which
 * order, and what it leaves in the local file. Recorder turns list callbacks and signals into one
 * sequence of words, and fetch() attaches a recorder, sets up the control, connects and waits for
 * completion or an error. Tests that need other timing, another file or another sink make those
 * calls by hand. A recorder has to be attached before connectToHost(), because some refusals are
 * reported inside that call. The server and its folder are made once in initTestCase() and shared
 * by the tests.
 */
#include "peers/HttpPeer.h"
#include "platform/http/HttpControl.h"
#include "platform/http/PageEncoding.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// The Host and Accept-Encoding lines are here to be overruled:
// headerBlockSentExceptWhatTheStackOwns() expects no "bogus" to reach the server and just one
// Accept-Encoding line with gzip in it.
const QString kHeaderBlock = QStringLiteral(
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, */*\r\n"
    "Accept-Language: en-us\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)\r\n"
    "Host: bogus.invalid\r\n");

// Four anchors and two images that mix tag case, relative, root-relative and absolute addresses,
// and an escaped ampersand. encodings() spells out the lists they must give, so a change here has
// to be matched there.
const QByteArray kPage =
    "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY>\n"
    "<A HREF=\"sub/one.html\">one</A> <a href=\"http://WWW.Partner.TEST/\">p</a>\n"
    "<map><AREA HREF=\"/area.html\"></map><img src=\"pics/a.gif\"><IMG SRC=\"http://img.test/B.GIF\">\n"
    "<a href=\"x.html?a=1&amp;b=2\">e</a>\n"
    "</BODY></HTML>\n";

// Everything the control tells, in order.
struct Recorder {
    // Compared as a whole list in many tests, so a repeated, missing or misplaced event fails
    // them.
    QStringList events;
    // Appended to, not replaced: a list handed over twice shows up doubled.
    QStringList anchors;
    QStringList images;
    // Zero stands for no error so far, and ended() relies on that.
    int errorCode = 0;
    bool listsAtComplete = false;
    QByteArray fileAtComplete;

    // With autoStart false the recorder only notes the connection, and the test picks the moment
    // for startTransfer(), as closeIsFinal() does.
    void attach(http::HttpControl &c, bool autoStart = true)
    {
        c.setAnchorList([this](const QStringList &l) {
            anchors += l;
            events << QStringLiteral("anchors");
        });
        c.setImageList([this](const QStringList &l) {
            images += l;
            events << QStringLiteral("images");
        });
        // The event is noted before startTransfer() runs, so "connected" stays ahead of whatever
        // that call may report at once.
        QObject::connect(&c, &http::HttpControl::connected, &c, [this, &c, autoStart] {
            events << QStringLiteral("connected");
            if (autoStart)
                c.startTransfer();
        });
        // The file is read inside the handler to catch its content at the very moment completion
        // is told; a later read could hide a page written too late.
        QObject::connect(&c, &http::HttpControl::transferComplete, &c, [this, &c] {
            events << QStringLiteral("complete");
            listsAtComplete = events.contains(QStringLiteral("anchors")) && events.contains(QStringLiteral("images"));
            QFile f(c.localFile());
            if (f.open(QIODevice::ReadOnly))
                fileAtComplete = f.readAll();
        });
        QObject::connect(&c, &http::HttpControl::error, &c, [this](int code, const QString &) {
            events << QStringLiteral("error %1").arg(code);
            errorCode = code;
        });
        QObject::connect(&c, &http::HttpControl::socketClosed, &c, [this] { events << QStringLiteral("closed"); });
        QObject::connect(&c, &http::HttpControl::disconnected, &c, [this] { events << QStringLiteral("disconnected"); });
    }
    // True at the error itself, without waiting for "closed" and "disconnected". Tests that
    // compare those right after fetch() therefore also require them to come in the same round of
    // event processing as the error.
    bool ended() const
    {
        return events.contains(QStringLiteral("complete")) || errorCode != 0;
    }
};

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase() first, and feeds each X()
// from X_data() where there is one.
class TestHttpControl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void encodings_data();
    void encodings();
    void pageEncodingSniffed();
    void redirects_data();
    void redirects();
    void failures_data();
    void failures();
    void refusedDuringConnect_data();
    void refusedDuringConnect();
    void headerBlockSentExceptWhatTheStackOwns();
    void portUsedWhenAddressHasNone();
    void proxyCarriesTheRequest();
    void bodyCapBoundary();
    void localFileHoldsExactlyTheLastPage();
    void unwritableLocalFileFailsTheFetch();
    void closeIsFinal_data();
    void closeIsFinal();
    void closeFromListSinkStopsTheRest();
    void untrustedCertificateRefused();
    void scriptedAnswers_data();
    void scriptedAnswers();
    void endlessBody_data();
    void endlessBody();
    void serverClosesBetweenFetches();

private:
    int fetch(http::HttpControl &c, Recorder &r, const QString &url, int ms = 15000);
    QString m_dir;
    // Made before any _data() function runs, which lets those functions build addresses from it.
    std::unique_ptr<HttpPeer> m_peer;
};

void TestHttpControl::initTestCase()
{
    m_dir = testsupport::freshDir(QStringLiteral("www"));
    m_peer = std::make_unique<HttpPeer>(m_dir);
    // A failure here makes Qt Test skip the test functions, so none of them has to check m_peer.
    QVERIFY2(m_peer->ok(), "the loopback web server did not start");
    m_peer->put(QStringLiteral("page.html"), kPage);
}

// Returns what connectToHost() gave, not whether the page came: nonzero means the attempt began,
// and the outcome is in the recorder. A wait that runs out is not reported here; it shows as
// missing events in the caller's checks.
int TestHttpControl::fetch(http::HttpControl &c, Recorder &r, const QString &url, int ms)
{
    r.attach(c);
    c.setURL(url);
    c.setRequestHeaders(kHeaderBlock);
    c.setLocalFile(QDir(m_dir).filePath(QStringLiteral("out.tmp")));
    const int started = c.connectToHost();
    // On zero the refusal has already been recorded, and waiting would gain nothing.
    if (started)
        (void)QTest::qWaitFor([&] { return r.ended(); }, ms);
    return started;
}

void TestHttpControl::encodings_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/files/page.html");
    QTest::newRow("gzip") << QStringLiteral("/gzip/page.html");
    QTest::newRow("deflate") << QStringLiteral("/deflate/page.html");
    QTest::newRow("chunked") << QStringLiteral("/chunked/page.html");
}

void TestHttpControl::encodings()
{
    QFETCH(QString, path);
    http::HttpControl c;
    Recorder r;
    QVERIFY(fetch(c, r, m_peer->url(path)));
    // Cuts the last path segment: "/gzip/page.html" gives "/gzip" and then "/gzip/", the folder
    // that the page's relative links resolve against.
    const QString dir = m_peer->url(path.section(u'/', 0, -2) + u'/');
    QCOMPARE(r.events, (QStringList{"connected", "anchors", "images", "complete"}));
    // The absolute address keeps its upper-case host as written, "/area.html" goes to the server's
    // root and not to the folder, and &amp; has become a plain ampersand.
    QCOMPARE(r.anchors, (QStringList{dir + "sub/one.html", "http://WWW.Partner.TEST/", m_peer->url("/area.html"),
                                     dir + "x.html?a=1&b=2"}));
    QCOMPARE(r.images, (QStringList{dir + "pics/a.gif", "http://img.test/B.GIF"}));
    QVERIFY(r.listsAtComplete);
    QCOMPARE(r.fileAtComplete, kPage); // decoded before it is written
}

// The loopback server says UTF-8 in its Content-Type: a byte-order mark
// still wins, and the header wins over a meta element.
void TestHttpControl::pageEncodingSniffed()
{
    // The little-endian UTF-16 mark, so the loop below writes the low byte of each unit first:
    // U+00E9 becomes E9 00.
    QByteArray utf16 = "\xff\xfe";
    for (const QChar c : QStringLiteral("<a href='caf\u00e9.html'><img src=\"x.gif\">"))
        utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
    m_peer->put(QStringLiteral("utf16.html"), utf16);
    // The two bytes C3 A9 are one letter in UTF-8 but two in windows-1252. Had the meta element
    // won, the address would hold %C3%83%C2%A9 in place of the %C3%A9 expected below.
    m_peer->put(QStringLiteral("meta.html"), "<meta charset=windows-1252><a href='caf\xc3\xa9.html'>");
    // One value with the odd forms together: upper case in the name, spaces around the equals
    // sign, quotes, and a further parameter behind.
    QCOMPARE(http::charsetOfContentType(QStringLiteral("text/html; Charset = \"UTF-8\"; x=1")), QByteArray("UTF-8"));
    for (const QString &name : {QStringLiteral("utf16.html"), QStringLiteral("meta.html")}) {
        http::HttpControl c;
        Recorder r;
        QVERIFY(fetch(c, r, m_peer->url(QStringLiteral("/files/") + name)));
        QVERIFY2(r.events.contains(QStringLiteral("complete")), qPrintable(r.events.join(u' ')));
        QCOMPARE(r.anchors, QStringList{m_peer->url(QStringLiteral("/files/caf%C3%A9.html"))});
    }
}

void TestHttpControl::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<int>("code");
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("five, the most followed") << 5 << 0;
    // The sixth redirect is not followed; its own 301 status becomes the error.
    QTest::newRow("six") << 6 << http::kHttpStatusBase + 301;
}

void TestHttpControl::redirects()
{
    QFETCH(int, hops);
    QFETCH(int, code);
    http::HttpControl c;
    Recorder r;
    QVERIFY(fetch(c, r, m_peer->url(QStringLiteral("/redirect/%1/page.html").arg(hops))));
    QCOMPARE(r.errorCode, code);
    if (code == 0) {
        // Relative links resolve against where the page finally came from.
        QCOMPARE(c.finalUrl().toString(), m_peer->url("/redirect/0/page.html"));
        // Resolved against the first address, the link would still carry the starting hop count
        // instead of 0.
        QCOMPARE(r.anchors.value(0), m_peer->url("/redirect/0/sub/one.html"));
    } else {
        QVERIFY(r.anchors.isEmpty());
        QVERIFY(!r.events.contains(QStringLiteral("complete")));
    }
}

void TestHttpControl::failures_data()
{
    QTest::addColumn<QString>("url");
    // Zero leaves the control's own limit in place, since failures() then never calls
    // setTimeLimit().
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("wasConnected");
    QTest::newRow("404") << m_peer->url("/status/404") << 0 << http::kHttpStatusBase + 404 << true;
    QTest::newRow("500") << m_peer->url("/status/500") << 0 << http::kHttpStatusBase + 500 << true;
    QTest::newRow("missing file") << m_peer->url("/files/none.html") << 0 << http::kHttpStatusBase + 404 << true;
    QTest::newRow("slow past the time limit") << m_peer->url("/slow/4") << 1000 << http::code::TimedOut << true;
    // 9000000 is above the 8388608 bytes that bodyCapBoundary() shows to be the most accepted.
    QTest::newRow("oversize body") << m_peer->url("/big/9000000") << 0 << http::code::MessageTooLong << true;
    QTest::newRow("reset") << m_peer->url("/reset") << 0 << http::code::ConnectionReset << true;
    // The connect call still succeeds here and the refusal comes afterwards, unlike the cases of
    // refusedDuringConnect().
    QTest::newRow("closed port") << QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::freePort()) << 0
                                 << http::code::ConnectionRefused << false;
}

void TestHttpControl::failures()
{
    QFETCH(QString, url);
    QFETCH(int, timeLimit);
    QFETCH(int, code);
    QFETCH(bool, wasConnected);
    http::HttpControl c;
    if (timeLimit)
        c.setTimeLimit(timeLimit);
    Recorder r;
    QVERIFY(fetch(c, r, url));
    QCOMPARE(r.errorCode, code);
    // With a connection the 404 row expects connected, error, closed, disconnected. Without one
    // there is nothing to close, and the error stands alone.
    QStringList expected;
    if (wasConnected)
        expected << "connected";
    expected << QStringLiteral("error %1").arg(code);
    if (wasConnected)
        expected << "closed" << "disconnected";
    QCOMPARE(r.events, expected);
    QVERIFY(r.anchors.isEmpty()); // a failed page lists nothing, not even its error page
}

void TestHttpControl::refusedDuringConnect_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("code");
    QTest::newRow("unresolvable host") << QStringLiteral("http://no-such-host.invalid/links.html") << 49;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/") << 43;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << 43;
    QTest::newRow("no scheme") << QStringLiteral("www.site.test/links.html") << 43;
    // Sent as it stands, the line feed would end the request line early and turn the rest into a
    // header of its own.
    QTest::newRow("LF in address") << QStringLiteral("http://127.0.0.1/a\nX-Evil: 1") << 22;
    QTest::newRow("CR in address") << QStringLiteral("http://127.0.0.1/a\rb") << 22;
}

void TestHttpControl::refusedDuringConnect()
{
    QFETCH(QString, url);
    QFETCH(int, code);
    http::HttpControl c;
    Recorder r;
    QCOMPARE(fetch(c, r, url), 0);
    // Reported inside the connect call, and nothing follows.
    QCOMPARE(r.events, QStringList{QStringLiteral("error %1").arg(code)});
    // Runs the event loop, so that a second report still in the queue would be seen.
    QTest::qWait(100);
    QCOMPARE(r.events.size(), 1);
}

void TestHttpControl::headerBlockSentExceptWhatTheStackOwns()
{
    http::HttpControl c;
    Recorder r;
    QVERIFY(fetch(c, r, m_peer->url("/headers")));
    QVERIFY2(r.errorCode == 0, qPrintable(r.events.join(u',')));
    // The peer lists the headers it received as links; "Name: value" reads
    // as an absolute address, so each comes back as written.
    const QStringList got = r.anchors;
    QVERIFY(got.contains(QStringLiteral("Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                        "application/vnd.ms-excel, application/msword, */*")));
    QVERIFY(got.contains(QStringLiteral("Accept-Language: en-us")));
    QVERIFY(got.contains(QStringLiteral("User-Agent: Mozilla/4.0 (compatible; MSIE 4.01; Windows 95)")));
    // The Host line is made from the address fetched, port included.
    QVERIFY(got.contains(QStringLiteral("Host: 127.0.0.1:%1").arg(m_peer->port())));
    QVERIFY(!got.filter(QStringLiteral("bogus")).size());
    // The caller's own line also names gzip, so passing it on beside the stack's would make the
    // count two.
    QVERIFY(got.filter(QStringLiteral("Accept-Encoding:")).filter(QStringLiteral("gzip")).size() == 1);
}

void TestHttpControl::portUsedWhenAddressHasNone()
{
    http::HttpControl c;
    c.setPort(m_peer->port());
    Recorder r;
    QVERIFY(fetch(c, r, QStringLiteral("http://127.0.0.1/files/page.html")));
    QCOMPARE(r.errorCode, 0);
    QCOMPARE(r.anchors.value(0), m_peer->url("/files/sub/one.html"));

    // A port in the address wins over the control's.
    http::HttpControl c2;
    // Nothing is expected to listen on this port: if the control used it, the fetch would fail
    // instead of returning the page.
    c2.setPort(testsupport::freePort());
    Recorder r2;
    QVERIFY(fetch(c2, r2, m_peer->url("/files/page.html")));
    QCOMPARE(r2.errorCode, 0);
}

void TestHttpControl::proxyCarriesTheRequest()
{
    // Only the proxy knows this host; no lookup is made of it here.
    http::HttpControl c;
    c.setProxyServer(QStringLiteral("127.0.0.1:%1").arg(m_peer->port()));
    Recorder r;
    QVERIFY(fetch(c, r, QStringLiteral("http://pages.invalid/files/page.html")));
    QCOMPARE(r.errorCode, 0);
    // Links resolve against the address asked for; the proxy's address must not show in them.
    QCOMPARE(r.anchors.value(0), QStringLiteral("http://pages.invalid/files/sub/one.html"));
    QCOMPARE(c.hostName(), QStringLiteral("pages.invalid"));
}

void TestHttpControl::bodyCapBoundary()
{
    // 8388608 bytes is 8 MiB. A body of exactly that size is accepted, and one byte more is
    // refused.
    for (const auto &[size, code] : {std::pair{8388608, 0}, std::pair{8388609, http::code::MessageTooLong}}) {
        http::HttpControl c;
        Recorder r;
        QVERIFY(fetch(c, r, m_peer->url(QStringLiteral("/big/%1").arg(size))));
        QCOMPARE(r.errorCode, code);
    }
}

// The local file is written over in place: a shorter page after a longer
// one must leave nothing of the longer one behind.
void TestHttpControl::localFileHoldsExactlyTheLastPage()
{
    const QByteArray longPage = kPage + QByteArray(5000, 'L') + "\n";
    // The order matters: long to short, then to empty, shows that the file shrinks; long again
    // shows that it grows back. The last page is cut at 40 bytes, inside the BODY tag, and must be
    // stored as it came.
    const QByteArray pages[] = {longPage, kPage, QByteArray(), longPage, kPage.left(40)};
    http::HttpControl c;
    for (size_t i = 0; i < std::size(pages); ++i) {
        const QString name = QStringLiteral("seq%1.html").arg(i);
        m_peer->put(name, pages[i]);
        Recorder r;
        QVERIFY(fetch(c, r, m_peer->url(QStringLiteral("/files/") + name)));
        QCOMPARE(r.errorCode, 0);
        QCOMPARE(r.fileAtComplete, pages[i]);
        c.close();
    }
}

// A page that cannot be stored is no page: the fetch fails with the file
// error, and no transfer complete comes.
void TestHttpControl::unwritableLocalFileFailsTheFetch()
{
    http::HttpControl c;
    Recorder r;
    r.attach(c);
    c.setURL(m_peer->url(QStringLiteral("/files/page.html")));
    // Set by hand because fetch() would put its own path here. The folder does not exist, so the
    // file cannot be created.
    c.setLocalFile(QDir(m_dir).filePath(QStringLiteral("no-such-folder/out.tmp")));
    QVERIFY(c.connectToHost());
    QVERIFY(QTest::qWaitFor([&] { return r.ended(); }, 15000));
    QCOMPARE(r.errorCode, http::code::FileError);
    QVERIFY(!r.events.contains(QStringLiteral("complete")));
    QCOMPARE(r.events.last(), QStringLiteral("disconnected"));
}

void TestHttpControl::closeIsFinal_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("waitForConnected");
    QTest::addColumn<QStringList>("events");
    // No connection has been told yet, so closing tells nothing either, not even "closed".
    QTest::newRow("before the connection") << QStringLiteral("/files/page.html") << false << QStringList{};
    QTest::newRow("while the body is awaited") << QStringLiteral("/stall/1") << true
                                               << QStringList{"connected", "closed", "disconnected"};
    // The page has had time to arrive, yet neither list nor completion may come once close() has
    // been called.
    QTest::newRow("page in, not yet handed over") << QStringLiteral("/files/page.html") << true
                                                  << QStringList{"connected", "closed", "disconnected"};
}

void TestHttpControl::closeIsFinal()
{
    QFETCH(QString, path);
    QFETCH(bool, waitForConnected);
    QFETCH(QStringList, events);
    http::HttpControl c;
    Recorder r;
    r.attach(c, false);
    c.setURL(m_peer->url(path));
    QVERIFY(c.connectToHost());
    if (waitForConnected) {
        QVERIFY(QTest::qWaitFor([&] { return r.events.contains(QStringLiteral("connected")); }, 5000));
        QTest::qWait(200); // let the page (if any) arrive
        c.startTransfer(); // its delivery is queued; close comes first
    }
    c.close();
    // Checked with no event loop run in between: "closed" and "disconnected" have to be reported
    // inside close() itself.
    QCOMPARE(r.events, events);
    // Long enough for the delivery queued by startTransfer() to run, had close() not cancelled it.
    QTest::qWait(1500);
    QCOMPARE(r.events, events);
    QVERIFY(r.anchors.isEmpty() && r.images.isEmpty());
}

void TestHttpControl::closeFromListSinkStopsTheRest()
{
    http::HttpControl c;
    Recorder r;
    r.attach(c);
    // Takes the place of the recorder's own anchor sink. close() is called from within the
    // control's delivery, so the image list and the completion that normally follow must be
    // dropped.
    c.setAnchorList([&](const QStringList &) {
        r.events << "anchors";
        c.close();
    });
    c.setURL(m_peer->url("/files/page.html"));
    QVERIFY(c.connectToHost());
    QVERIFY(QTest::qWaitFor([&] { return r.events.contains(QStringLiteral("anchors")); }, 5000));
    QTest::qWait(300);
    QCOMPARE(r.events, (QStringList{"connected", "anchors", "closed", "disconnected"}));
}

void TestHttpControl::untrustedCertificateRefused()
{
    // A TLS server with a self-made certificate: the fetch must fail.
    const QString dir = testsupport::freshDir(QStringLiteral("tls"));
    QProcess ossl;
    // The -nodes option leaves the key without a passphrase, so the server below can start with
    // nobody to type one.
    ossl.start(QStringLiteral("/usr/bin/openssl"),
               {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                dir + "/key.pem", "-out", dir + "/cert.pem"});
    if (!ossl.waitForFinished(30000) || ossl.exitCode() != 0)
        QSKIP("openssl could not make a certificate");
    const quint16 port = testsupport::freePort();
    QProcess server;
    server.start(QStringLiteral("/usr/bin/openssl"),
                 {"s_server", "-accept", QString::number(port), "-cert", dir + "/cert.pem", "-key", dir + "/key.pem",
                  "-www", "-quiet"});
    QVERIFY(server.waitForStarted(5000));
    // waitForStarted() only tells that the process runs; it needs a moment more before it listens.
    QTest::qWait(500);
    http::HttpControl c;
    Recorder r;
    QVERIFY(fetch(c, r, QStringLiteral("https://127.0.0.1:%1/").arg(port)));
    // Stopped before the checks below, because a failing check returns from the function at once.
    server.kill();
    server.waitForFinished(3000);
    QCOMPARE(r.errorCode, http::code::ConnectFailed);
    QVERIFY(!r.events.contains(QStringLiteral("complete")));
}

namespace {
// One chunk on the wire: the size in hex, a line end, the data, a line end. The 15-byte link gives
// "f" as its size line; empty data would give the closing "0" chunk.
QByteArray chunk(const QByteArray &data) { return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n"; }
} // namespace

// Whole answers as a server writes them, the connection closed after each.
void TestHttpControl::scriptedAnswers_data()
{
    // 15 bytes long. The "f" sizes and "Content-Length: 15" further down are written out by hand
    // and must change with it.
    const QByteArray link = "<a href=x.html>";
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // qCompress() puts a four-byte length before the zlib stream; skipping it leaves what a server
    // would send.
    const QByteArray zlibStream = qCompress(link).mid(4);
    // Drops the two-byte zlib header and the four-byte checksum at the end, six bytes in all,
    // leaving raw deflate data.
    const QByteArray bareDeflate = zlibStream.mid(2, zlibStream.size() - 6);
    // The length 10 is given because the zero bytes would otherwise end the string early. The 0xFF
    // bytes open a block of the reserved type 3, so decoding fails on the data itself. 10 + 64
    // makes the 74 of Content-Length, so the body is not short.
    const QByteArray badGzip = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + QByteArray(64, '\xff');
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("listed"); // the page's one link came through

    QTest::newRow("chunk size that is no number") << chunked + "zz\r\n" + link + "\r\n0\r\n\r\n" << http::code::BrokenBody
                                                  << false;
    QTest::newRow("last chunk missing before the close") << chunked + chunk(link) << http::code::BrokenBody << false;
    // Hex 40 promises 64 bytes, and only 15 come.
    QTest::newRow("chunk cut short by the close") << chunked + "40\r\n" + link << http::code::BrokenBody << false;
    // The size is right, but an X stands where the line end belongs.
    QTest::newRow("no line end after a chunk") << chunked + "f\r\n" + link + "X0\r\n\r\n" << http::code::BrokenBody
                                               << false;
    QTest::newRow("length not reached before the close")
        << ok + "Content-Length: 100\r\n\r\n" + link << http::code::BrokenBody << false;
    QTest::newRow("corrupt gzip") << ok + "Content-Encoding: gzip\r\nContent-Length: 74\r\n\r\n" + badGzip
                                  << http::code::ConnectionAborted << false;

    QTest::newRow("chunk extension and trailer")
        << chunked + "f;name=value\r\n" + link + "\r\n0\r\nX-Trailer: 1\r\n\r\n" << 0 << true;
    // With neither a length nor chunks, the close is the proper end of the body and not an error.
    QTest::newRow("body up to the close") << ok + "\r\n" + link << 0 << true;
    QTest::newRow("interim answer first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 15\r\n\r\n" + link
                                          << 0 << true;
    QTest::newRow("deflate without its zlib wrapper")
        << ok + "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(bareDeflate.size()) + "\r\n\r\n"
               + bareDeflate
        << 0 << true;
}

void TestHttpControl::scriptedAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, code);
    QFETCH(bool, listed);
    // The row's name becomes part of an address, hence dashes for spaces: "corrupt gzip" is stored
    // as "answer-corrupt-gzip".
    const QString name = QStringLiteral("answer-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    m_peer->put(name, answer);
    http::HttpControl c;
    Recorder r;
    QVERIFY(fetch(c, r, m_peer->url(QStringLiteral("/raw/") + name)));
    QCOMPARE(r.errorCode, code);
    if (code != 0)
        QCOMPARE(r.events, (QStringList{"connected", QStringLiteral("error %1").arg(code), "closed", "disconnected"}));
    else
        QCOMPARE(r.events, (QStringList{"connected", "anchors", "images", "complete"}));
    QCOMPARE(r.anchors, listed ? QStringList{m_peer->url(QStringLiteral("/raw/x.html"))} : QStringList{});
}

// A page that never ends, sent as fast as loopback carries it: the fetch
// fails at the cap or ends with close(), and either way the server sees its
// connection closed, so that nothing goes on downloading. While the window
// thread is busy elsewhere the page is not read on behind its back: what
// the server got sent stays near the cap.
void TestHttpControl::endlessBody_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("code");
    QTest::newRow("past the cap") << http::HttpControl::kDefaultMaxBodySize << int(http::code::MessageTooLong);
    // 2 to the power 40 bytes, far more than can come in the 200 ms before the close, so the cap
    // plays no part. The shift is done in 64 bits because an int could not hold it.
    QTest::newRow("closed while it comes") << (qint64(1) << 40) << 0;
}

void TestHttpControl::endlessBody()
{
    QFETCH(qint64, cap);
    QFETCH(int, code);
    // Names this row's stream, so that sentBeforeClose() can be asked about it afterwards.
    const QString tag = QStringLiteral("control-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    http::HttpControl c;
    c.setMaxBodySize(cap);
    Recorder r;
    r.attach(c);
    c.setURL(m_peer->url(QStringLiteral("/endless/") + tag));
    QVERIFY(c.connectToHost());
    QVERIFY(QTest::qWaitFor([&] { return r.events.contains(QStringLiteral("connected")); }, 5000));
    if (code == 0) {
        // Closed, as Stop closes it, while the page pours in.
        QTimer::singleShot(200, &c, [&] { c.close(); });
        QVERIFY(QTest::qWaitFor([&] { return r.events.contains(QStringLiteral("disconnected")); }, 10000));
        QCOMPARE(r.events, (QStringList{"connected", "closed", "disconnected"}));
    } else {
        // A real sleep, not qWait(): no events run on this thread meanwhile, while the server is
        // free to go on sending.
        QThread::msleep(500); // the window thread busy with something else
        QVERIFY(QTest::qWaitFor([&] { return r.ended(); }, 10000));
        QCOMPARE(r.events, (QStringList{"connected", QStringLiteral("error %1").arg(code), "closed", "disconnected"}));
    }
    qint64 sent = -1;
    // A negative count is taken as still sending, so this waits until the server has seen the
    // connection go.
    QVERIFY2(QTest::qWaitFor([&] { return (sent = m_peer->sentBeforeClose(tag)) >= 0; }, 20000),
             "the server still sends the page");
    // Leaves 64 MiB above the cap for data already on its way or buffered. The other row is left
    // out, as its huge cap would make the bound meaningless.
    if (code != 0)
        QVERIFY2(sent < cap + 64 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes sent").arg(sent)));
}

// The server closes each connection after a whole answer that did not say
// so: every fetch still gets its page, on a new connection when the kept
// one has gone.
void TestHttpControl::serverClosesBetweenFetches()
{
    m_peer->put(QStringLiteral("closing.html"),
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 15\r\n\r\n<a href=x.html>");
    // One control for all three rounds, so that a connection kept from one round could be tried
    // again in the next.
    http::HttpControl c;
    for (int i = 0; i < 3; ++i) {
        Recorder r;
        QVERIFY(fetch(c, r, m_peer->url(QStringLiteral("/raw/closing.html"))));
        QCOMPARE(r.events, (QStringList{"connected", "anchors", "images", "complete"}));
        QCOMPARE(r.anchors, QStringList{m_peer->url(QStringLiteral("/raw/x.html"))});
        // The recorder ends with this round while the control lives on, so its signal handlers are
        // taken off first, and before close(), whose events are of no interest here.
        QObject::disconnect(&c, nullptr, nullptr, nullptr);
        c.close();
    }
}

// Runs the tests with a QCoreApplication: an event loop for the network, but no display needed.
QTEST_GUILESS_MAIN(TestHttpControl)
#include "tst_httpcontrol.moc"
