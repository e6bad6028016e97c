#include "platform/http/PageLinks.h"

#include <QTest>

// Link and image lists of pages, without the network.
class TestPageLinks : public QObject {
    Q_OBJECT
private slots:
    void lists_data();
    void lists();
    void deeplyNestedLinkIsFound();
};

void TestPageLinks::lists_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("images");




    QTest::newRow("relative made absolute against the page")
        << QByteArray("<a href='other.html'>x</a><a href='/root.html'></a><a href='../up/x.htm'></a>"
                      "<a href='//cdn.test/y'></a><a href='?q=1'></a><a href='#top'></a><a href=''></a>")
        << true
        << QStringList{"http://www.site.test/dir/other.html", "http://www.site.test/root.html",
                       "http://www.site.test/up/x.htm", "http://cdn.test/y", "http://www.site.test/dir/page.html?q=1",
                       "http://www.site.test/dir/page.html#top", "http://www.site.test/dir/page.html"}
        << QStringList{};
    QTest::newRow("absolute kept exactly as written")
        << QByteArray("<a href='HTTP://WWW.Other.TEST'>a</a><a href='mailto:Me@x.test'>m</a>"
                      "<a href='http://x.test/a/../b'>b</a><img src='HTTPS://img.test/A.GIF'>")
        << true << QStringList{"HTTP://WWW.Other.TEST", "mailto:Me@x.test", "http://x.test/a/../b"}
        << QStringList{"HTTPS://img.test/A.GIF"};
    QTest::newRow("base href honoured, first one only, also for links before it")
        << QByteArray("<html><head></head><body><a href='early.html'></a>"
                      "<base href='/other/'><base href='http://ignored.test/'>"
                      "<a href='late.html'></a><img src='i.png'></body></html>")
        << true << QStringList{"http://www.site.test/other/early.html", "http://www.site.test/other/late.html"}
        << QStringList{"http://www.site.test/other/i.png"};
    QTest::newRow("base without href is not a base")
        << QByteArray("<base target='_top'><base href='http://b.test/x/'><a href='y'></a>")
        << true << QStringList{"http://b.test/x/y"} << QStringList{};
    QTest::newRow("area links, document order, duplicates kept")
        << QByteArray("<a href='1'></a><map><area href='2'><area nohref></map><a href='1'></a>"
                      "<img src='a.gif'><img src='a.gif'><img alt=none>")
        << true
        << QStringList{"http://www.site.test/dir/1", "http://www.site.test/dir/2", "http://www.site.test/dir/1"}
        << QStringList{"http://www.site.test/dir/a.gif", "http://www.site.test/dir/a.gif"};
    QTest::newRow("entities decoded and blanks trimmed")
        << QByteArray("<a href=' http://x.test/?a=1&amp;b=2&#38;c=3 \n'></a><a href='&#104;ttp://y.test/'></a>"
                      "<img src='\t/p&#x2F;q.gif  '>")
        << true << QStringList{"http://x.test/?a=1&b=2&c=3", "http://y.test/"}
        << QStringList{"http://www.site.test/p/q.gif"};
    QTest::newRow("upper-case tags and attributes")
        << QByteArray("<HTML><BODY><A HREF=\"UP.HTML\">x</A><AREA HREF=\"http://a.test/\"><IMG SRC=\"PIC.JPG\"></BODY></HTML>")
        << true << QStringList{"http://www.site.test/dir/UP.HTML", "http://a.test/"}
        << QStringList{"http://www.site.test/dir/PIC.JPG"};
    QTest::newRow("script text and comments are not markup")
        << QByteArray("<script>document.write('<a href=\"no.html\">')</script><!-- <a href='no2'> -->"
                      "<a href='yes.html'></a>")
        << true << QStringList{"http://www.site.test/dir/yes.html"} << QStringList{};
    QTest::newRow("without expansion the addresses stay as written")
        << QByteArray("<base href='http://b.test/'><a href=' rel.html '></a><img src='../i.gif'>")
        << false << QStringList{"rel.html"} << QStringList{"../i.gif"};
    QTest::newRow("broken markup still yields its links")
        << QByteArray("<p><a href=one.html>one<a href=two.html>two</p></table><img src=x.png")
        << true << QStringList{"http://www.site.test/dir/one.html", "http://www.site.test/dir/two.html"}
        << QStringList{};
}

void TestPageLinks::lists()
{
    QFETCH(QByteArray, html);
    QFETCH(bool, expand);
    QFETCH(QStringList, anchors);
    QFETCH(QStringList, images);
    const http::PageLinks got = http::extractPageLinks(html, QUrl(QStringLiteral("http://www.site.test/dir/page.html")), expand);
    QCOMPARE(got.anchors, anchors);
    QCOMPARE(got.images, images);
}

void TestPageLinks::deeplyNestedLinkIsFound()
{
    QByteArray html;
    for (int i = 0; i < 3000; ++i)
        html += "<div>";
    html += "<a href='deep.html'></a>";
    const http::PageLinks got = http::extractPageLinks(html, QUrl(QStringLiteral("http://d.test/")));
    QCOMPARE(got.anchors, QStringList{QStringLiteral("http://d.test/deep.html")});
}

QTEST_GUILESS_MAIN(TestPageLinks)
#include "tst_pagelinks.moc"
