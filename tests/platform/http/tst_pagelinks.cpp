/*
 * Checks the link and image lists that http::extractPageLinks makes of a page, on fixed HTML and
 * on local documentation pages. Expected values come from table rows, from QUrl for the expansion
 * of plain addresses, and from http::reference::gumboPageLinks, a second reading of the same
 * markup. Qt Test runs each private slot, and a slot with a _data partner runs once per row,
 * fetching its columns by name, so column names, types and order must match on both sides. Some
 * rows hold backslash escapes that the test body turns into real bytes before the page is read,
 * and both extractors then get the same bytes. For encodings, http::pageAsUtf8 runs first, because
 * the extractors work on UTF-8.
 */
#include "GumboPageLinks.h"
#include "platform/http/PageEncoding.h"
#include "platform/http/PageLinks.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

namespace {
// Base of the tables' relative addresses. It has both a directory and a file name, so that "x"
// (goes to /dir/x), "?q" (keeps page.html) and "/x" (drops both) give different results.
const QUrl kPage(QStringLiteral("http://www.site.test/dir/page.html"));

// "\n", "\r", "\t", "\\" and "\xHH" written out, so that table rows stay
// readable.
QByteArray unescaped(const char *s)
{
    // Builds byte by byte from a C string, so input ends at the first NUL and a row that uses this
    // function cannot hold one.
    QByteArray out;
    for (const char *p = s; *p; ++p) {
        // A backslash that is the last character is kept as it is. The p[1] test also keeps the
        // step below from moving onto the terminator, after which the loop would run past the end.
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        // Takes two hex digits: for "\x1f" it appends byte 31 and leaves p on the "f", from where
        // the loop steps on. A row must write both digits, since p moves by two without looking
        // for the terminator.
        case 'x': out += char(QByteArray(p + 1, 2).toInt(nullptr, 16)); p += 2; break;
        // Drops the backslash and keeps the character after it, which is how "\\" becomes one
        // backslash.
        default: out += *p; break;
        }
    }
    return out;
}
} // namespace

// Link and image lists of pages, without the network.
class TestPageLinks : public QObject {
    Q_OBJECT
private slots:
    void lists_data();
    void lists();
    void deeplyNestedLinkIsFound();
    void expansionSameAsQUrl();
    void addressesAsTheUrlParserReadsThem_data();
    void addressesAsTheUrlParserReadsThem();
    void encodingSniffed_data();
    void encodingSniffed();
    void sameAsTreeBuild_data();
    void sameAsTreeBuild();
    void framesets_data();
    void framesets();
    void leavingForeignContent_data();
    void leavingForeignContent();
    void corpusSameAsTreeBuild();
};

void TestPageLinks::lists_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("images");




    // "../up/x.htm" climbs from /dir/ to /up/x.htm, "?q=1" and "#top" keep page.html, and an empty
    // href still makes an entry: the page itself.
    QTest::newRow("relative made absolute against the page")
        << QByteArray("<a href='other.html'>x</a><a href='/root.html'></a><a href='../up/x.htm'></a>"
                      "<a href='//cdn.test/y'></a><a href='?q=1'></a><a href='#top'></a><a href=''></a>")
        << true
        << QStringList{"http://www.site.test/dir/other.html", "http://www.site.test/root.html",
                       "http://www.site.test/up/x.htm", "http://cdn.test/y", "http://www.site.test/dir/page.html?q=1",
                       "http://www.site.test/dir/page.html#top", "http://www.site.test/dir/page.html"}
        << QStringList{};
    // An address with its own scheme is not normalised even with expansion on: the host keeps its
    // capitals and "/a/../b" is not shortened to "/b".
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
    // An area or img that lacks the address attribute adds no entry, unlike an empty href, which
    // does.
    QTest::newRow("area links, document order, duplicates kept")
        << QByteArray("<a href='1'></a><map><area href='2'><area nohref></map><a href='1'></a>"
                      "<img src='a.gif'><img src='a.gif'><img alt=none>")
        << true
        << QStringList{"http://www.site.test/dir/1", "http://www.site.test/dir/2", "http://www.site.test/dir/1"}
        << QStringList{"http://www.site.test/dir/a.gif", "http://www.site.test/dir/a.gif"};
    // "&#104;" is "h", so the second address shows its scheme only once decoded. Were it expanded
    // before decoding, it would pass for a relative one and land under /dir/.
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
    // With expansion off the base has no effect, but blanks at both ends are still trimmed.
    QTest::newRow("without expansion the addresses stay as written")
        << QByteArray("<base href='http://b.test/'><a href=' rel.html '></a><img src='../i.gif'>")
        << false << QStringList{"rel.html"} << QStringList{"../i.gif"};
    // The page ends inside the img tag, before any ">", so that tag does not count and the image
    // list is empty.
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
    // Three thousand elements are open when the link comes, and none is ever closed. An extractor
    // that gave up at some nesting depth would lose it.
    for (int i = 0; i < 3000; ++i)
        html += "<div>";
    html += "<a href='deep.html'></a>";
    // Leaves out the expand argument, so the absolute address expected below also fixes that
    // expansion is the default.
    const http::PageLinks got = http::extractPageLinks(html, QUrl(QStringLiteral("http://d.test/")));
    QCOMPARE(got.anchors, QStringList{QStringLiteral("http://d.test/deep.html")});
}

// Expansion has a path of its own for plain addresses; for those QUrl and
// the URL Standard agree, so whatever the plain address and base, the result
// must be what QUrl makes of them.
void TestPageLinks::expansionSameAsQUrl()
{
    // The bases vary what resolving has to take apart: no path, a bare "/", a query and fragment
    // to drop, user and port to keep, dot segments and "//" inside the path, and an empty query.
    const char *const bases[] = {
        "http://www.site.test/dir/page.html", "http://h.test", "http://h.test/", "http://h.test/a/b/c?x=1&y#frag",
        "https://u:p@h.test:8080/a/./b/../c", "http://h.test/a/b/", "http://h.test/a/b?", "http://h.test/a//b/c",
        "http://h.test/.."};
    // None of these characters needs percent-encoding. "&amp;" is written as markup needs it and
    // stands for a single "&"; ":" can turn the text before it into a scheme.
    const char *const pieces[] = {"a", "x.html", "/", ".", "..", "./", "../", "?", "#", "q=1", "&amp;", "=", ":", "@",
                                  "!", "$", "(", ")", "*", "+", ",", ";", "~", "-", "_", "//", "/..", "/.", "A", "0"};
    // Every address of up to three pieces, on one page per base.
    const qsizetype n = qsizetype(std::size(pieces));
    QByteArray html;
    QStringList written;
    // Reads i as a number of up to three digits in base 31 (30 pieces plus one), lowest digit
    // first, where digit 0 adds nothing. So 33 = 1 * 31 + 2 gives "x.html" then "a", hence
    // "x.htmla". That makes 29790 links; shorter addresses recur, because 1 and 31 both give "a".
    // Starting at 1 leaves out the empty address.
    for (qsizetype i = 1; i < (n + 1) * (n + 1) * (n + 1); ++i) {
        QByteArray ref;
        for (qsizetype k = i; k > 0; k /= n + 1)
            if (k % (n + 1) > 0)
                ref += pieces[k % (n + 1) - 1];
        html += "<a href=\"" + ref + "\">";
        // The address as it is after character references are decoded, which is what QUrl has to
        // be given. Both lists grow in step, so index i means the same address in each.
        written << QString::fromUtf8(QByteArray(ref).replace("&amp;", "&"));
    }
    // An address with a scheme is kept as written.
    const QRegularExpression absolute(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    for (const char *b : bases) {
        const QUrl base(QString::fromUtf8(b));
        const QStringList got = http::extractPageLinks(html, base, true).anchors;
        // Must hold before the loop, which pairs the lists by index: one lost or extra link would
        // shift every later pair.
        QCOMPARE(got.size(), written.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            const QString v = written[i].trimmed();
            if (v.startsWith(u"//"))
                continue; // QUrl takes hosts that are no hosts ("//.", "//@"); the table below has authorities
            QString want = absolute.match(v).hasMatch() ? v : base.resolved(QUrl(v, QUrl::TolerantMode)).toString();
            // QUrl leaves out the "/" of an empty path that the URL Standard writes.
            QUrl u(want);
            if (u.scheme().startsWith(u"http") && !u.host().isEmpty() && u.path().isEmpty()) {
                u.setPath(QStringLiteral("/"));
                want = u.toString();
            }
            // Fails by hand so that the message names the address and the base. With tens of
            // thousands of pairs, an index alone would say little.
            if (got[i] != want)
                QFAIL(qPrintable(QStringLiteral("%1 against %2: %3, QUrl %4").arg(v, base.toString(), got[i], want)));
        }
    }
}

// Addresses where the URL Standard (as browsers follow it) and QUrl part:
// what the link list holds is the Standard's serialised form. The rows'
// expectations are the href a WHATWG URL parser gives for the same address
// and base.
void TestPageLinks::addressesAsTheUrlParserReadsThem_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<bool>("expand");
    QTest::addColumn<QString>("listed");

    // C++ escapes are resolved first and unescaped() works on what is left. A backslash meant for
    // the page is therefore written as four: "cdn.test\\\\x.js" reaches the page as
    // "cdn.test\x.js", while two would leave "\x.j" to be read as a hex byte.
    const struct {
        const char *tag;
        // Goes between double quotes in the page, so a row writes a double quote as &quot;.
        const char *attribute;
        bool expand;
        // In broken UTF-8, E2 82 followed by "x" is one cut-off sequence and becomes one U+FFFD,
        // E2 82 AC is a whole euro sign, and a lone FF becomes another U+FFFD. When expanded,
        // U+FFFD is percent-encoded as its three bytes, %EF%BF%BD.
        const char *listed;
    } rows[] = {
        {"LF inside an absolute address", "http://partner.test/a\nb", false, "http://partner.test/ab"},
        {"line breaks and tabs inside a relative one", "rel\nat\r\nive\t.html", true,
         "http://www.site.test/dir/relative.html"},
        {"controls trimmed at both ends", "\x01\x1f http://partner.test/ \x02", false, "http://partner.test/"},
        {"a %20 stays %20", "a%20b.html", true, "http://www.site.test/dir/a%20b.html"},
        {"a stray % leaves the others alone", "?q=%41%zz", true, "http://www.site.test/dir/page.html?q=%41%zz"},
        {"a % at the end", "100%", true, "http://www.site.test/dir/100%"},
        {"same scheme without // is relative", "http:other.html", true, "http://www.site.test/dir/other.html"},
        {"same scheme with an absolute path", "http:/root.html", true, "http://www.site.test/root.html"},
        {"backslashes read as slashes", "..\\\\img\\\\a.gif", true, "http://www.site.test/img/a.gif"},
        {"backslashes before a host", "\\\\\\\\cdn.test\\\\x.js", true, "http://cdn.test/x.js"},
        {"blanks encoded in path, query and fragment", "a b?c d#e f", true,
         "http://www.site.test/dir/a%20b?c%20d#e%20f"},
        {"encoded dot segments", "%2e%2e/up.html", true, "http://www.site.test/up.html"},
        {"non-ASCII as UTF-8", "caf\xc3\xa9.html", true, "http://www.site.test/dir/caf%C3%A9.html"},
        {"apostrophe in a special query", "?q=it's", true, "http://www.site.test/dir/page.html?q=it%27s"},
        {"the path encode set", "a&quot;&lt;&gt;`{}.html", true, "http://www.site.test/dir/a%22%3C%3E%60%7B%7D.html"},
        {"the fragment encode set", "#a&quot;&lt;&gt;`b", true, "http://www.site.test/dir/page.html#a%22%3C%3E%60b"},
        {"invalid UTF-8 as one U+FFFD per broken sequence", "\xe2\x82x\xe2\x82\xac\xff", false,
         "\xef\xbf\xbdx\xe2\x82\xac\xef\xbf\xbd"},
        {"and encoded so when made absolute", "\xe2\x82.html", true, "http://www.site.test/dir/%EF%BF%BD.html"},
    };
    // The attribute stays escaped here and is undone in the test body; the expected text is undone
    // now, because its column is a QString.
    for (const auto &r : rows)
        QTest::newRow(r.tag) << QByteArray(r.attribute) << r.expand << QString::fromUtf8(unescaped(r.listed));
}

void TestPageLinks::addressesAsTheUrlParserReadsThem()
{
    QFETCH(QByteArray, attribute);
    QFETCH(bool, expand);
    QFETCH(QString, listed);
    // The same address goes into a link and an image, so each row checks that both lists follow
    // the same rules.
    const QByteArray html = "<a href=\"" + unescaped(attribute) + "\"><img src=\"" + unescaped(attribute) + "\">";
    const http::PageLinks got = http::extractPageLinks(html, kPage, expand);
    QCOMPARE(got.anchors, QStringList{listed});
    QCOMPARE(got.images, QStringList{listed});
}

// Which encoding a page is read in, and what its links then are.
void TestPageLinks::encodingSniffed_data()
{
    QTest::addColumn<QByteArray>("body");
    // The charset label alone, not a whole header line; an empty one stands for a page sent
    // without a charset.
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("listed");

    const QString cafe = QStringLiteral("caf\u00e9");
    // A lone E9 is "é" in ISO-8859-1 and windows-1252 but broken in UTF-8, where it would come out
    // as U+FFFD. A row using this page therefore fails if UTF-8 is chosen.
    const QByteArray page = "<a href='caf\xe9'>";
    // Writes each 16-bit unit as two bytes, low byte first if le is set: "é" (U+00E9) becomes E9
    // 00, or 00 E9 otherwise. The byte order mark is not included; the rows put it in front.
    auto utf16 = [](const QString &s, bool le) {
        QByteArray b;
        for (const QChar c : s) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            b += le ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
        }
        return b;
    };
    const QString text = QStringLiteral("<a href='caf\u00e9'>");
    QTest::newRow("UTF-16LE with its mark") << QByteArray("\xff\xfe") + utf16(text, true) << QByteArray() << cafe;
    QTest::newRow("UTF-16BE with its mark") << QByteArray("\xfe\xff") + utf16(text, false) << QByteArray() << cafe;
    QTest::newRow("the mark wins over the header")
        << QByteArray("\xff\xfe") + utf16(text, true) << QByteArray("iso-8859-2") << cafe;
    // Under the header's windows-1252 the bytes C3 A9 would be two characters, so "café" shows
    // that the mark decided.
    QTest::newRow("UTF-8 mark") << QByteArray("\xef\xbb\xbf<a href='caf\xc3\xa9'>") << QByteArray("windows-1252") << cafe;
    QTest::newRow("header charset") << page << QByteArray("ISO-8859-1") << cafe;
    // The meta is written before the link and says UTF-8, which would make the E9 a U+FFFD; the
    // header has to win.
    QTest::newRow("header charset over meta")
        << QByteArray("<meta charset=utf-8>") + page << QByteArray("latin1") << cafe;
    QTest::newRow("meta charset") << QByteArray("<meta charset='windows-1252'>") + page << QByteArray() << cafe;
    // Byte A4 is the euro sign in ISO-8859-15 but the currency sign in windows-1252, so the result
    // tells the named encoding from the fallback. The UTF-8 meta inside the comment must not be
    // picked up.
    QTest::newRow("meta http-equiv")
        << QByteArray("<!-- <meta charset=utf-8> --><meta http-equiv=Content-Type content='text/html; charset=iso-8859-15'>")
               + "<a href='\xa4'>"
        << QByteArray() << QStringLiteral("\u20ac");
    // A meta tag that can be read as single bytes cannot stand in a UTF-16 page, so the label is
    // not taken literally.
    QTest::newRow("meta naming UTF-16 means UTF-8")
        << QByteArray("<meta charset=utf-16><a href='caf\xc3\xa9'>") << QByteArray() << cafe;
    // The 1100 blanks push the meta out of the range that is searched. The fallback, windows-1252,
    // then reads C3 A9 as two characters.
    QTest::newRow("meta past the first 1024 bytes is not read")
        << QByteArray(1100, ' ') + "<meta charset=utf-8><a href='caf\xc3\xa9'>" << QByteArray()
        << QStringLiteral("caf\u00c3\u00a9");
    // Bytes 80 and 99 are the euro and trade mark signs in windows-1252 but control characters in
    // true ISO-8859-1, so the row tells the two apart.
    QTest::newRow("windows-1252 when nothing says")
        << QByteArray("<a href='\x80\x99'>") << QByteArray() << QStringLiteral("\u20ac\u2122");
    QTest::newRow("an unknown header label is passed over")
        << QByteArray("<meta charset=utf-8><a href='caf\xc3\xa9'>") << QByteArray("no-such-thing") << cafe;
}

void TestPageLinks::encodingSniffed()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, header);
    QFETCH(QString, listed);
    const QByteArray html = http::pageAsUtf8(body, header);
    QCOMPARE(http::extractPageLinks(html, kPage, false).anchors, QStringList{listed});
    // The reference reads the same converted bytes. If both checks fail, the conversion is the
    // likely cause; if one does, that extractor is.
    QCOMPARE(http::reference::gumboPageLinks(html, kPage, false).anchors, QStringList{listed});
}

namespace {
// Empty parts are dropped, so an empty address cannot be written this way; rows that expect one
// spell out a QStringList.
QStringList words(const char *list) { return QString::fromUtf8(list).split(u' ', Qt::SkipEmptyParts); }
} // namespace

// Pages where only the tokenizing rules tell a tag from text. Each row lists
// what must be found (as written, blank-separated); names with a digit 0 in
// them never are, so a row fails loudly if one turns up. The tree build of
// the reference must agree with the row as well as with the extractor.
void TestPageLinks::sameAsTreeBuild_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("images");

    // "<!-->" and "<!--->" close at once, "--!>" closes as "-->" does, and a second "<!--" does
    // not nest. "- ->" and "--!x" close nothing. The last comment is never closed and takes the
    // rest of the page.
    QTest::newRow("comments, abrupt and odd endings")
        << QByteArray("<!-- <a href=c0> --><a href=1><!--><a href=2><!---><a href=3><!-- x --!><a href=4>"
                      "<!-- <!-- <a href=c0b> --><a href=5><!----><a href=6><!-- a -- b <a href=c0c> -- --><a href=7>"
                      "<!--- -><a href=c0d> ---><a href=8><!-- --!x <a href=c0e> --!--><a href=9>"
                      "<!-- -- ! > <a href=c0f> --\\x3e--><a href=10><!-- <a href=c0g>")
        << words("1 2 3 4 5 6 7 8 9 10") << QStringList{};
    // Each of these ends at the first ">", quoted or not. The DOCTYPE stops inside its public
    // identifier and the "\">" left over is text. CDATA has no meaning outside svg and math, so it
    // stops at the ">" of cd0, not at "]]>".
    QTest::newRow("bogus comments, DOCTYPE and CDATA outside foreign content")
        << QByteArray("<!DOCTYPE html PUBLIC \"<a href=d0>\"><a href=1><? <a href=q0 ?><a href=2>"
                      "</ <a href=e0>><a href=3><!x <a href=x0>><a href=4><![CDATA[ <a href=cd0> ]]><a href=5>"
                      "</><a href=6><!><a href=7><!-x <a href=m0>><a href=8><!doctype><a href=9>")
        << words("1 2 3 4 5 6 7 8 9") << QStringList{};
    // After "<!--" inside a script, a "<script>" makes the next "</script>" close only that inner
    // one, so the script runs on to a second end tag. "-->" cancels this, even as part of "<!-->".
    // The name must be whole: "<scriptx>" does not count, while "<script/" does.
    QTest::newRow("script strings and escaped sections")
        << QByteArray("<script>var s = \"</a><a href='s0'>\"; if (a<b) x = '<a href=\"s0b\">';</script><a href=1>"
                      "<script><!-- document.write(\"<script></script>\"); <a href=s0c> </script><a href=2>"
                      "<script><!-- <script> </script><a href=s0d> --></script><a href=3>"
                      "<script><!--<script>--></script><a href=4>"
                      "<script><!--<script></script><a href=s0e></script><a href=5>"
                      "<SCRIPT>\"<a href=s0f>\"</SCRIPT ><a href=6>"
                      "<script>\"</scripty><a href=s0g>\"</script><a href=7>"
                      "<script><!--></script><a href=8><script><!--><script></script><a href=9>"
                      "<script type=x/y /><a href=s0h></script><a href=10>"
                      "<script><!-- <scriptx> </script><a href=11><script><!-- <script/></script>"
                      "<a href=s0i></script><a href=12>")
        << words("1 2 3 4 5 6 7 8 9 10 11 12") << QStringList{};
    // Text in these elements ends only at an end tag with the same whole name, in any case:
    // "</titlex>" does not end a title, "</title >" does. noscript is read as markup, as with
    // scripting off. The slash of "<style/>" is ignored in HTML, so its content still runs to
    // "</style>".
    QTest::newRow("raw text and RCDATA elements")
        << QByteArray("<style>a::after{content:\"<a href=st0>\"}</style><a href=1>"
                      "<textarea><a href=t0>&lt;</textarea><a href=2><title><img src=ti0></title><img src=i1>"
                      "<xmp><a href=x0></xmp><iframe><a href=f0></iframe><noembed><a href=n0></noembed>"
                      "<noframes><a href=nf0></noframes><a href=3><noscript><a href=4></noscript>"
                      "<title>a</titlex><a href=tt0></title ><a href=5><TEXTAREA></Textarea\\n><a href=6>"
                      "<style/><a href=sc0></style><a href=7>")
        << words("1 2 3 4 5 6 7") << words("i1");
    QTest::newRow("plaintext to the end")
        << QByteArray("<a href=1><plaintext><a href=p0></plaintext><a href=p0b>") << words("1") << QStringList{};
    // Of repeated attributes the first counts, whatever its case. An unquoted value takes in a
    // slash ("u7/"), a leading "=" belongs to the name (so "=href" is not href), and a NUL in a
    // name spoils it. The two empty addresses are entries of their own. u15 is missing, as its tag
    // never ends.
    QTest::newRow("attribute syntax")
        << QByteArray("<a href=u1 class=x><a class=x href=u2><a href = \"u3\" ><a href='u4'title=x>"
                      "<a  HREF=\"U5\" href=\"dup0\" hReF=dup0b><a/href=u6><a href=u7/><a x=\"y\"href=u8>"
                      "<a =href=u0 href=u9><a href=\"u10\"/><a hr\\0ef=n0 href=u11><a href=\"x\" <a href=dup0c>"
                      "<a href=''><a href=><img src=\"\t i1 \n\"><a href=a'b\"c<d=e`f>"
                      "<a href=\"u12\"src=y/><area href=u13 / ><a title=\"x > y\" href=u14><a href=\"u15")
        << QStringList{"u1", "u2", "u3", "u4", "U5", "u6", "u7/", "u8", "u9", "u10", "u11", "x", "", "",
                       "a'b\"c<d=e`f", "u12", "u13", "u14"}
        << words("i1");
    // In an attribute a name without ";" stays text if a letter, digit or "=" follows: "&ampx" is
    // kept, "&not." is decoded. Number 128 is read as windows-1252, hence the euro sign; 0,
    // surrogates and numbers past U+10FFFF give U+FFFD. Decoding happens once ("&amp;amp;" gives
    // "&amp;") and before trimming: "&#32;x&Tab;" ends as "x".
    QTest::newRow("character references")
        << QByteArray("<a href=\"?a=1&amp;b=2\"><a href=\"?x&amp\"><a href=\"?x&ampx\"><a href=\"?x&amp=1\">"
                      "<a href=\"&notit;\"><a href=\"&notin;\"><a href=\"&not\"><a href=\"&not.\"><a href=\"&#x80;\">"
                      "<a href=\"&#0;\"><a href=\"&#x110000;\"><a href=\"&#xD800;\"><a href=\"&#128;\">"
                      "<a href=\"&#65\"><a href=\"&#x41g\"><a href=\"&#\"><a href=\"&#x;\"><a href=\"&bogus;\">"
                      "<a href=\"&AMP;&lt;&gt\"><a href=\"&NotEqualTilde;\"><a href=\"&amp;amp;\"><a href=a&amp;b>"
                      "<a href=\"&#38;#38;\"><a href=\"&#x9F;&#x8d;\"><a href='&Aacute&aacute;&acirc'>"
                      "<a href=\"&#99999999999999999999;\"><a href=\"&frac12x&frac12;\"><a href=\"&#32;x&Tab;\">"
                      "<a href=\"&;&&#x&\"><a href=&amp>")
        << QStringList{"?a=1&b=2", "?x&", "?x&ampx", "?x&amp=1", "&notit;", u8"\u2209", u8"\u00ac", u8"\u00ac.",
                       u8"\u20ac", u8"\ufffd", u8"\ufffd", u8"\ufffd", u8"\u20ac", "A", "Ag", "&#", "&#x;",
                       "&bogus;", "&<>", u8"\u2242\u0338", "&amp;", "a&b", "&#38;", u8"\u0178\u008d",
                       u8"\u00c1\u00e1\u00e2", u8"\ufffd", u8"&frac12x\u00bd", "x", "&;&&#x&", "&"}
        << QStringList{};
    QTest::newRow("upper-case tags and the image alias")
        << QByteArray("<A HREF=1><AREA HREF=2><IMG SRC=3><Img sRc=4><IMAGE SRC=5><image src=6 />")
        << words("1 2") << words("3 4 5 6");
    // Inside svg, style, script, title and textarea are plain elements whose links count, and
    // image is not an img. foreignObject switches back to HTML rules, so style in there is raw
    // text again, until its end tag returns to svg. In the s3 link, xlink:href gives the address
    // and the later href does not.
    QTest::newRow("svg: foreign elements, CDATA, integration point")
        << QByteArray("<svg><a href=s1></a><a xlink:href=s2></a><a xlink:href=s3 href=s0></a>"
                      "<image href=si0 src=si0b/><style><a href=s4></style><script>\"<a href=s5>\"</script>"
                      "<title><a href=s6></a></title><![CDATA[<a href=cd0>]]><a href=s7>"
                      "<foreignObject><style><a href=fo0></style><a href=fo1></a></foreignObject><style>x</style>"
                      "<textarea><a href=s8></textarea></svg><style><a href=h0></style><a href=1>")
        << words("s1 s2 s3 s4 s5 s6 s7 fo1 s8 1") << QStringList{};
    // Inside mi the HTML rules hold, so the style there hides m0; directly in math it does not
    // hide m3. annotation-xml follows HTML rules only with a matching encoding, compared without
    // regard to case, which is why m0b is hidden and m4 is found.
    QTest::newRow("math: text integration points and annotation-xml")
        << QByteArray("<math><a href=m1></a><mi><a href=m2></a><style><a href=m0></style></mi>"
                      "<style><a href=m3></style><annotation-xml encoding=\"Text/HTML\"><style><a href=m0b></style>"
                      "</annotation-xml><annotation-xml><style><a href=m4></style></annotation-xml></math>"
                      "<title><a href=m0c></title><a href=1>")
        << words("m1 m2 m3 m4 1") << QStringList{};
    // p, img and a font with a color leave svg, after which style is raw text; a bare font stays
    // inside, so link 2 is found. "<svg/>" opens nothing that stays open, and "</div>" closes the
    // svg and g left open within the div.
    QTest::newRow("tags that break out of foreign content")
        << QByteArray("<svg><p><style><a href=b0></style><a href=1></p><svg><font color=red><style><a href=b0b>"
                      "</style></svg><svg><font><style><a href=2></style></font></svg>"
                      "<svg><img src=i1><style><a href=b0c></style><svg/><style><a href=b0d></style>"
                      "<math/><title><a href=b0e></title><div><svg><g></div><style><a href=b0f></style><a href=3>")
        << words("1 2 3") << words("i1");
    // textarea, input and a second select end the list, and so does a new td when it sits in a
    // table cell. A script inside select still hides its text. The title tag there is ignored, so
    // it starts no raw text and link 7 is found.
    QTest::newRow("select keeps no links, and what ends it")
        << QByteArray("<select><option><a href=sel0>x</a><img src=sel0b><area href=sel0c></select><a href=1>"
                      "<select><textarea><a href=t0></textarea><a href=2><select><script>\"<a href=s0>\"</script>"
                      "<a href=sel0d></select><a href=3><select><select><a href=4><select><input><a href=5>"
                      "<table><tr><td><select><a href=sel0e><td><a href=6></table>"
                      "<select><title></select><a href=7></title>")
        << words("1 2 3 4 5 6 7") << QStringList{};
    // Links written between a table's rows are moved in front of the table in a tree, yet are
    // listed where they were written, 3 after 2. Link 4 is still open when the next p starts; a
    // tree then holds a second copy of it, but the list must name it once.
    QTest::newRow("template content and misplaced table content")
        << QByteArray("<template><a href=1></a></template><table><tr><td><a href=2></a></td></tr><a href=3></a>"
                      "<img src=i1></table><p><a href=4>x<p>y</a><b><a href=5><div>z</div></b><img src=i2>")
        << words("1 2 3 4 5") << words("i1 i2");
    // A ">" in a quoted value does not end a tag, not even an end tag. The alt texts put the
    // deciding character just after sixteen others, and as the sixteenth itself, where a scan in
    // sixteen-byte steps could slip.
    QTest::newRow("end tags with attributes, quoted values across scan blocks")
        << QByteArray("<div></div class=\">\"><a href=1></div ><a href=2></p/><a href=3></a id='<a href=q0>'>"
                      "<a title=\"a title well past sixteen > bytes\" href=4><img alt='0123456789abcdef>' src=i1>"
                      "<img alt='0123456789abcde\"' src=i2><a href=\"abcdefghijklmnopqrstu5\">")
        << words("1 2 3 4 abcdefghijklmnopqrstu5") << words("i1 i2");
    // Only a letter right after "<" opens a tag: of "<<a" the first "<" is text. "</3" starts a
    // comment that ends at the next ">", which hides t0. A NUL inside the name makes it a name
    // other than "a".
    QTest::newRow("what is not a tag")
        << QByteArray("a < b <a href=1> <<a href=2> <3 <a href=3> a<=b <a href=4> </3 <a href=t0>> <a href=5>"
                      "<a\\0 href=n0><a href=6><\\x80a href=n0b><a href=7>")
        << words("1 2 3 4 5 6 7") << QStringList{};
}

void TestPageLinks::sameAsTreeBuild()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, anchors);
    QFETCH(QStringList, images);
    // The rows write NUL and other bytes as escapes so that the source stays
    // readable.
    html.replace("\\0", QByteArray(1, '\0')).replace("\\x80", "\x80").replace("\\x3e", ">").replace("\\n", "\n");
    const http::PageLinks ours = http::extractPageLinks(html, kPage, false);
    // Both extractors are held against the row rather than against each other, so an error they
    // share is still caught.
    QCOMPARE(ours.anchors, anchors);
    QCOMPARE(ours.images, images);
    const http::PageLinks tree = http::reference::gumboPageLinks(html, kPage, false);
    QCOMPARE(tree.anchors, anchors);
    QCOMPARE(tree.images, images);
}

// A <frameset> takes the place of the body, with every link and image in
// it, unless text or an element that keeps the body came first; after it
// nothing counts. Each row gives both lists; the tree build's link list
// differs only where gumbo has no rule of the current standard (an end tag
// </br> is read as <br>, which keeps the body).
void TestPageLinks::framesets_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("anchors");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QStringList>("tree");
    const QStringList none;
    // Uses the anchors for the tree column too, so a row where the two lists differ has to be
    // written out in full, as the last one is.
    auto row = [&](const char *name, const char *html, const QStringList &anchors, const QStringList &images) {
        QTest::newRow(name) << QByteArray(html) << anchors << images << anchors;
    };

    row("frameset first: nothing after it counts",
        "<html><head></head><frameset><a href=f0><frame src=f.html></frameset><a href=f0b>"
        "<noframes><a href=n0></noframes><img src=i0></html>",
        none, none);
    // Blanks, comments, a title and plain elements, even svg, do not keep the body; were "\\n" not
    // undone in the test, its characters would be text and would keep it.
    row("links before it go with the body",
        "<!DOCTYPE html><!-- c --><title>T</title>\\n <a href=b0><b><a href=b0b></b><div><span>"
        "<svg><a href=s0></a></svg><frameset><frame src=f></frameset><a href=f0>",
        none, none);
    // The type is compared without regard to case. Any other input keeps the body, as a row below
    // shows.
    row("a hidden input does not keep the body", "<a href=b0><input type=HIDDEN><frameset><a href=f0>", none, none);
    // Once the body is kept, the frameset tag is simply ignored, so the link after it counts as
    // well.
    row("text keeps the body", "<a href=1>x<frameset><a href=2>", words("1 2"), none);
    row("a bare < is text", "<a href=1> < <frameset><a href=2>", words("1 2"), none);
    row("text inside svg", "<svg><text>t</text></svg><a href=1><frameset><a href=2>", words("1 2"), none);
    row("an image", "<a href=1><img src=i1><frameset><a href=2>", words("1 2"), words("i1"));
    row("an explicit body tag", "<body><a href=1><frameset><a href=2>", words("1 2"), none);
    row("another input", "<a href=1><input type=text><frameset><a href=2>", words("1 2"), none);
    row("a table", "<a href=1><table></table><frameset><a href=2>", words("1 2"), none);
    row("a frameset in a template is ignored", "<template><a href=1><frameset></template><a href=2>", words("1 2"),
        none);
    // The columns are anchors, images, tree: the extractor finds both links, while in the tree
    // build the frameset removes the first and hides the second.
    QTest::newRow("an end tag br") << QByteArray("<a href=1></br><frameset><a href=2>") << words("1 2") << none
                                   << none;
}

void TestPageLinks::framesets()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, anchors);
    QFETCH(QStringList, images);
    QFETCH(QStringList, tree);
    html.replace("\\n", "\n");
    const http::PageLinks ours = http::extractPageLinks(html, kPage, false);
    QCOMPARE(ours.anchors, anchors);
    QCOMPARE(ours.images, images);
    const http::PageLinks built = http::reference::gumboPageLinks(html, kPage, false);
    QCOMPARE(built.anchors, tree);
    QCOMPARE(built.images, images);
}

// What ends <svg> and <math>, and what counts inside them. Each row gives
// the link list the current HTML rules make (addresses made absolute, so
// that a base counts) and the tree build's; they differ only where gumbo
// still follows the older rule for </p> and </br> in foreign content, which
// browsers no longer do.
void TestPageLinks::leavingForeignContent_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QStringList>("ours");
    QTest::addColumn<QStringList>("tree");

    // Needs expanded addresses to show anything: if either base counted, x.html would resolve
    // under another host.
    QTest::newRow("base inside svg or math is no base")
        << QByteArray("<svg><base href='http://evil.test/'/></svg><math><base href='http://evil.test/m/'></math>"
                      "<a href=x.html>")
        << words("x.html") << words("x.html");
    QTest::newRow("area inside svg or math is no link")
        << QByteArray("<svg><area href=s0></svg><math><area href=m0></area></math><map><area href=h1></map>"
                      "<svg><a href=s1></a><a xlink:href=s2></a></svg>")
        << words("h1 s1 s2") << words("h1 s1 s2");
    // "<style/>" is the probe in these rows. Inside svg or math it closes itself and the next link
    // is found; had the stray end tag before it left the foreign content, style would open raw
    // text and swallow that link. Here a new li, "</ul>" or a new div has already closed the
    // element in question, so "</li>" matches nothing.
    QTest::newRow("elements closed implicitly are no longer open")
        << QByteArray("<ul><li>a<li>b</li></ul><p><div></div><svg></li></p0><style/></svg><a href=f1>"
                      "<dl><dd>x<dt>y</dd></dl><math></dd></dt><style/></math><a href=f2>")
        << words("f1 f2") << words("f1 f2");
    // A td or th outside a table is ignored, so the end tag inside svg has no open element to
    // close and svg stays open.
    QTest::newRow("stray table parts outside a table open nothing")
        << QByteArray("<td><svg></td><style/></svg><a href=f1><tr><th><math></tr></th><style/></math><a href=f2>")
        << words("f1 f2") << words("f1 f2");
    // None of the end tags inside svg or math names an open element, so the probe must still find
    // itself in foreign content.
    QTest::newRow("names told apart exactly")
        << QByteArray("<samp><svg></i><style/></svg><a href=f1></samp><table><tr><td><math></mtext><style/></math>"
                      "<a href=f2></td></tr></table><fieldset><svg></label><style/></svg><a href=f3></fieldset>"
                      "<main><svg></colgroup><style/></svg><a href=f4></main>")
        << words("f1 f2 f3 f4") << words("f1 f2 f3 f4");
    // The opposite case: the end tag names an element opened outside and closes the foreign
    // content with it. style is raw text from there on and hides s0 and t0.
    QTest::newRow("end tags close open elements around foreign content")
        << QByteArray("<div><svg><g></div><style><a href=s0></style><span><math><mi></span><a href=f1>"
                      "<table><tr><td><svg></table><style><a href=t0></style><a href=f2>")
        << words("f1 f2") << words("f1 f2");
    // "</div>" inside foreignObject, and "</span>" inside desc, cannot reach the element outside,
    // so svg goes on after them. In the last part b is still open at "</foreignObject>", which
    // therefore ends nothing: style is still read by HTML rules and hides r0.
    QTest::newRow("an integration point bounds HTML end tags")
        << QByteArray("<div><svg><foreignObject><p></div></p></foreignObject><style/></svg><a href=f1></div>"
                      "<span><svg><desc></span></desc><style/></svg><a href=f2></span>"
                      "<svg><foreignObject><b></foreignObject><style><a href=r0></style><a href=f3>")
        << words("f1 f2 f3") << words("f1 f2 f3");
    // The form leaves the list of open elements, but span and svg, opened within it, stay open, so
    // the probe closes itself.
    QTest::newRow("a form end tag takes only the form off")
        << QByteArray("<form><span><svg></form><style/></svg><a href=f1></span>")
        << words("f1") << words("f1");
    // The extractor is out of svg when style comes, so p0 is raw text. The tree build is still
    // inside, where style hides nothing, and lists p0 as well.
    QTest::newRow("</p> leaves svg before it is read")
        << QByteArray("<svg></p><style><a href=p0></style><a href=p1>")
        << words("p1") << words("p0 p1");
    QTest::newRow("</br> leaves math before it is read")
        << QByteArray("<math><mrow></br><style><a href=b0></style><a href=b1>")
        << words("b1") << words("b0 b1");
    // The div has already closed the p, yet "</p>" still leaves svg. "<style/>" then opens raw
    // text that no end tag closes, and the link is gone; the tree build stays in svg and finds it.
    QTest::newRow("</p> with the p closed before: raw text follows")
        << QByteArray("<p><div></div><svg></p><style/></svg><a href=lost>")
        << QStringList{} << words("lost");
}

void TestPageLinks::leavingForeignContent()
{
    QFETCH(QByteArray, html);
    QFETCH(QStringList, ours);
    QFETCH(QStringList, tree);
    // The rows hold plain relative names, for which QUrl's resolving against the page gives the
    // expected absolute form.
    auto expanded = [](const QStringList &l) {
        QStringList out;
        for (const QString &v : l)
            out << kPage.resolved(QUrl(v)).toString();
        return out;
    };
    QCOMPARE(http::extractPageLinks(html, kPage, true).anchors, expanded(ours));
    QCOMPARE(http::reference::gumboPageLinks(html, kPage, true).anchors, expanded(tree));
}

// Real pages: the same lists as the tree build, as written and expanded.
void TestPageLinks::corpusSameAsTreeBuild()
{
    const QString root = QStringLiteral("/usr/share/doc/python3/html");
    QDirIterator it(root, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    // Counts pages so that a machine without the corpus reports a skip instead of a pass that
    // compared nothing.
    int pages = 0;
    qsizetype entries = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        // The bytes go in as they are, without pageAsUtf8, so both extractors take them as UTF-8.
        const QByteArray html = f.readAll();
        const QUrl url(QStringLiteral("http://docs.test/") + path.mid(root.size() + 1));
        for (const bool expand : {false, true}) {
            const http::PageLinks ours = http::extractPageLinks(html, url, expand);
            const http::PageLinks tree = http::reference::gumboPageLinks(html, url, expand);
            // Gives the path as the message, since in a loop over files the page is what a
            // maintainer needs in order to repeat the failure.
            QVERIFY2(ours.anchors == tree.anchors, qPrintable(path));
            QVERIFY2(ours.images == tree.images, qPrintable(path));
            // Runs once per mode, so each link or image is counted twice in the total.
            entries += ours.anchors.size() + ours.images.size();
        }
        ++pages;
    }
    if (pages == 0)
        QSKIP("no HTML corpus under /usr/share/doc/python3/html (package python3-doc)");
    // Two empty lists are equal too; without this, extractors that found nothing would pass.
    QVERIFY(entries > 0);
    qInfo("%d pages, %lld list entries, the same as the tree build", pages, qlonglong(entries));
}

// Makes a main() without a GUI application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPageLinks)
#include "tst_pagelinks.moc"
