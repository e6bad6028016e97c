/*
 * Checks how addresses are reduced, turned into requests and compared when a links page is
 * searched. Each test slot runs once for each row of the table its _data partner builds, and
 * fetches the columns by name, so the names and types in both must agree. StripWWW and
 * URLWithIPAddress can also change the string they are given, so their tests check the argument
 * after the call as well as the result.
 */
#include "web/LinksPageCheck.h"

#include <QTest>

// The address forms, the request address and the two matchers.
class TestAddressMatching : public QObject {
    Q_OBJECT
private slots:
    void stripWWW_data();
    void stripWWW();
    void urlWithIPAddress_data();
    void urlWithIPAddress();
    void requestAddress_data();
    void requestAddress();
    void anchorMatches_data();
    void anchorMatches();
    void imageMatches_data();
    void imageMatches();
};

void TestAddressMatching::stripWWW_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("result");
    QTest::newRow("leading www") << "HTTP://WWW.Site.COM/" << "http://site.com/";
    QTest::newRow("none") << "http://Site.com/" << "http://site.com/";
    QTest::newRow("only the first") << "http://www.a.com/www.b" << "http://a.com/www.b";
    QTest::newRow("anywhere, not only the host") << "http://a.com/x/www.b.html" << "http://a.com/x/b.html";
    QTest::newRow("inside a word") << "http://newww.site.com" << "http://nesite.com";
    QTest::newRow("empty") << "" << "";
}

void TestAddressMatching::stripWWW()
{
    QFETCH(QString, in);
    QFETCH(QString, result);
    // A copy is passed because the call lower-cases its argument; in must keep its letters for the
    // second comparison.
    QString address = in;
    QCOMPARE(StripWWW(address), result);
    QCOMPARE(address, in.toLower()); // lower-cased in place
}

// The result column is the returned address and after is the argument once the call is over. With
// an IP address given, both come out in lower case; with an empty one, both stay as they were.
void TestAddressMatching::urlWithIPAddress_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("after");
    QTest::newRow("no ip: unchanged, not lower-cased") << "http://WWW.Site.com/A" << "" << "http://WWW.Site.com/A"
                                                       << "http://WWW.Site.com/A";
    QTest::newRow("host and path") << "http://www.Site.com/Links/" << "10.0.0.1" << "http://10.0.0.1/links/"
                                   << "http://www.site.com/links/";
    QTest::newRow("host and slash") << "http://www.site.com/" << "10.0.0.1" << "http://10.0.0.1/"
                                    << "http://www.site.com/";
    // With no slash after the host, the result gets one, but the argument does not.
    QTest::newRow("no path at all") << "http://www.site.com" << "10.0.0.1" << "http://10.0.0.1/"
                                    << "http://www.site.com";
    QTest::newRow("no www") << "http://Site.com/x" << "10.0.0.1" << "http://site.com/x" << "http://site.com/x";
    QTest::newRow("no scheme") << "www.site.com/a/b" << "1.2.3.4" << "1.2.3.4/" << "www.site.com/a/b";
}

void TestAddressMatching::urlWithIPAddress()
{
    QFETCH(QString, in);
    QFETCH(QString, ip);
    QFETCH(QString, result);
    QFETCH(QString, after);
    QString address = in;
    // This comparison must come first, since it makes the call that changes address for the next
    // one.
    QCOMPARE(URLWithIPAddress(address, ip), result);
    QCOMPARE(address, after);
}

// An address that looks like a folder gets a closing slash, and one that names a file or carries a
// query is left alone. The last segment decides: "links" gets the slash, "links.php" does not.
void TestAddressMatching::requestAddress_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("request");
    QTest::newRow("folder gets a slash") << "http://a.com/links" << "http://a.com/links/";
    QTest::newRow("bare host gets a slash") << "http://www.a.com" << "http://www.a.com/";
    QTest::newRow("trailing slash kept") << "http://a.com/links/" << "http://a.com/links/";
    QTest::newRow(".htm") << "http://a.com/links.htm" << "http://a.com/links.htm";
    // The ending "html" counts even without a dot before it.
    QTest::newRow("html") << "http://a.com/linkshtml" << "http://a.com/linkshtml";
    QTest::newRow(".asp") << "http://a.com/l.asp" << "http://a.com/l.asp";
    QTest::newRow(".cfm") << "http://a.com/l.cfm" << "http://a.com/l.cfm";
    QTest::newRow(".exe") << "http://a.com/l.exe" << "http://a.com/l.exe";
    QTest::newRow(".cgi") << "http://a.com/l.cgi" << "http://a.com/l.cgi";
    QTest::newRow(".txt") << "http://a.com/l.txt" << "http://a.com/l.txt";
    QTest::newRow(".doc") << "http://a.com/l.doc" << "http://a.com/l.doc";
    QTest::newRow(".pl") << "http://a.com/l.pl" << "http://a.com/l.pl";
    QTest::newRow("capital ending names a file too") << "http://a.com/LINKS.HTM" << "http://a.com/LINKS.HTM";
    QTest::newRow("other file ending") << "http://a.com/links.php" << "http://a.com/links.php";
    QTest::newRow("query") << "http://a.com/links.php?page=2" << "http://a.com/links.php?page=2";
    // The query alone is enough to keep the slash away, though "links" has no file ending.
    QTest::newRow("query on a folder") << "http://a.com/links?x" << "http://a.com/links?x";
    // The dot in "v1.2" does not count, because the segment after it, "links", has none.
    QTest::newRow("dot in an earlier segment only") << "http://a.com/v1.2/links" << "http://a.com/v1.2/links/";
    // With no path, the text after the last slash is the host itself; its dots must not make
    // ".com" pass for a file ending.
    QTest::newRow("host dots are no file") << "http://links.a.com" << "http://links.a.com/";
}

void TestAddressMatching::requestAddress()
{
    QFETCH(QString, page);
    QFETCH(QString, request);
    QCOMPARE(LinksPageRequestAddress(page), request);
}

// The entry is the address found and the form is the one looked for. They match when they are
// equal apart from letter case, or when the entry is the form plus exactly one slash.
void TestAddressMatching::anchorMatches_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("match");
    QTest::newRow("letter case") << "HTTP://WWW.SITE.COM/" << "http://www.site.com/" << true;
    QTest::newRow("one slash added to the form") << "http://Site.com/x/" << "http://site.com/x" << true;
    // The reverse of the row above: the slash is on the form here, and that does not match.
    QTest::newRow("never removed from the entry") << "http://site.com" << "http://site.com/" << false;
    QTest::newRow("two slashes") << "http://site.com//" << "http://site.com" << false;
    QTest::newRow("no trimming") << " http://site.com" << "http://site.com" << false;
    QTest::newRow("scheme differs") << "https://site.com/" << "http://site.com/" << false;
    QTest::newRow("empty entry") << "" << "http://site.com" << false;
    // An empty or near-empty entry must not match just because a slash may be added.
    QTest::newRow("slash entry") << "/" << "http://site.com" << false;
}

void TestAddressMatching::anchorMatches()
{
    QFETCH(QString, entry);
    QFETCH(QString, form);
    QFETCH(bool, match);
    QCOMPARE(AnchorMatches(entry, form), match);
}

// Only the text after the entry's last slash is compared with the image name, whole and without
// regard to letter case. "banner2.gif" therefore does not match "banner.gif".
void TestAddressMatching::imageMatches_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("match");
    QTest::newRow("name after the last slash, any case") << "http://a.com/img/BANNER.GIF" << "Banner.gif" << true;
    QTest::newRow("no slash: the whole entry") << "banner.gif" << "BANNER.GIF" << true;
    QTest::newRow("other name") << "http://a.com/banner2.gif" << "banner.gif" << false;
    QTest::newRow("folder of that name") << "http://a.com/banner.gif/x.png" << "banner.gif" << false;
    // Nothing follows the last slash, so the name compared is empty and the folder before it does
    // not count.
    QTest::newRow("trailing slash") << "http://a.com/banner.gif/" << "banner.gif" << false;
}

void TestAddressMatching::imageMatches()
{
    QFETCH(QString, entry);
    QFETCH(QString, image);
    QFETCH(bool, match);
    QCOMPARE(ImageMatches(entry, image), match);
}

// Runs without a GUI application, so no display is needed. The moc include below has to stay
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAddressMatching)
#include "tst_addressmatching.moc"
