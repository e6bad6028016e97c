/*
 * Table-driven checks of the text, size, address, browser and disk helpers. Each _data slot fills
 * rows that Qt Test hands one at a time to the slot of the same name, which fetches the columns
 * and compares. Helpers that warn the user run under a local ScriptedDialogs, which must hold its
 * answer before the call and afterwards tells what was shown. Browser launches go to a replaced
 * opener that records the address and decides whether the launch succeeds.
 */
#include "core/modCommonFunctions.h"

#include "platform/runtime/Dialogs.h"
#include "platform/system/Desktop.h"

#include <QDir>
#include <QLocale>
#include <QUrl>
#include <QTest>

class tst_CommonFunctions : public QObject {
    Q_OBJECT
private slots:
    // Expected texts such as "1,023.44KB" need a comma for thousands and a point for decimals, so
    // the locale is fixed here instead of taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void wrapText_data();
    void wrapText();
    void formatFileSize_data();
    void formatFileSize();
    void checks_data();
    void checks();
    void repeatAndNull();
    void openWebBrowser_data();
    void openWebBrowser();
    void diskFreeBytes();
};

void tst_CommonFunctions::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("wrapped");
    // A break falls after a space, which stays at the end of its line, and the last line gets a
    // break too. "aaa bbb" would be 7 characters against a width of 5, so each word stands alone.
    QTest::newRow("three words") << "aaa bbb ccc" << 5 << "aaa \nbbb \nccc\n";
    QTest::newRow("long word runs on") << "aaaaaaa bb cc" << 5 << "aaaaaaa \nbb \ncc\n";
    QTest::newRow("fits") << "ab cd" << 6 << "ab cd\n";
    // A line has to be shorter than the width: these 5 characters wrap at 5, while the row above
    // keeps them together at 6.
    QTest::newRow("exactly the width") << "ab cd" << 5 << "ab \ncd\n";
    QTest::newRow("given break") << "abc\r\n" << 5 << "abc\n\n";
    QTest::newRow("empty") << "" << 5 << "\n";
    QTest::newRow("break beyond width") << "abcdef gh\r\nij" << 4 << "abcdef \ngh\nij\n";
    QTest::newRow("lone LF is a character") << "ab\ncd" << 10 << "ab\ncd\n";
    QTest::newRow("width 1") << "a b" << 1 << "a \nb\n";
    // Each given CR LF comes out as a single LF, and two in a row leave an empty line. "klmnop"
    // has no space to break at and runs past the width of 4.
    QTest::newRow("several given breaks") << "ab\r\ncd ef gh\r\n\r\nij klmnop\r\nq" << 4 << "ab\ncd \nef \ngh\n\nij \nklmnop\nq\n";
    QTest::newRow("a break's LF counts in the next line") << "one two\r\nthree four five\r\n" << 6 << "one \ntwo\nthree four \nfive\n\n";
}

void tst_CommonFunctions::wrapText()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, wrapped);
    QCOMPARE(WrapText(text, qint16(width)), wrapped);
}

void tst_CommonFunctions::formatFileSize_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << " bytes ( bytes)";
    QTest::newRow("1023") << 1023 << "1,023 bytes (1,023 bytes)";
    QTest::newRow("1024") << 1024 << "1.0KB (1,024 bytes)";
    QTest::newRow("1536") << 1536 << "1.5KB (1,536 bytes)";
    // The step from KB to MB lies at 1,048,000 bytes, not at 1,048,576. Here 1047999 / 1024 gives
    // 1,023.44, and one byte more gives 0.9995 MB, which rounds to "1.0MB".
    QTest::newRow("1047999") << 1047999 << "1,023.44KB (1,047,999 bytes)";
    QTest::newRow("1048000") << 1048000 << "1.0MB (1,048,000 bytes)";
    QTest::newRow("1048576") << 1048576 << "1.0MB (1,048,576 bytes)";
    QTest::newRow("1.25 MB") << 1310720 << "1.25MB (1,310,720 bytes)";
}

void tst_CommonFunctions::formatFileSize()
{
    QFETCH(int, bytes);
    QFETCH(QString, text);
    QCOMPARE(FormatFileSize(bytes), text);
}

void tst_CommonFunctions::checks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("email");
    QTest::addColumn<bool>("scheme");
    QTest::newRow("address") << "me@example.com" << true << false;
    QTest::newRow("no dot") << "me@example" << false << false;
    // The address check asks for an "@" and a dot and nothing about their order or neighbours;
    // "a.b@c" below passes with the dot in front.
    QTest::newRow("dot and at only") << ".@" << true << false;
    QTest::newRow("http") << "http://example.com" << false << true;
    QTest::newRow("https") << "https://x" << false << true;
    // The scheme is matched in lower case only, but the next row shows that it may stand anywhere
    // in the text.
    QTest::newRow("capitals") << "HTTP://EXAMPLE.COM" << false << false;
    QTest::newRow("in a sentence") << "see http://x.org now" << false << true;
    QTest::newRow("at and dot anywhere") << "a.b@c" << true << false;
}

void tst_CommonFunctions::checks()
{
    QFETCH(QString, text);
    QFETCH(bool, email);
    QFETCH(bool, scheme);
    QCOMPARE(IsValidEmail(text), email);
    QCOMPARE(HasURLScheme(text), scheme);
}

void tst_CommonFunctions::repeatAndNull()
{
    QCOMPARE(RepeatString(QStringLiteral("  "), 3), QStringLiteral("      "));
    // The sign of the count is ignored, so -2 gives two copies; 0 gives an empty string.
    QCOMPARE(RepeatString(QStringLiteral("ab"), -2), QStringLiteral("abab"));
    QCOMPARE(RepeatString(QStringLiteral("ab"), 0), QString());
    QCOMPARE(NullToDefault(QVariant(), QStringLiteral("n/a")), QVariant(QStringLiteral("n/a")));
    // Zero is a value, not a null, and must come back unchanged.
    QCOMPARE(NullToDefault(QVariant(0), QStringLiteral("n/a")), QVariant(0));
}

void tst_CommonFunctions::openWebBrowser_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("browserOpens");
    QTest::addColumn<QString>("opened");   // what reached the browser; empty: nothing
    QTest::addColumn<QString>("boxTitle"); // the warning shown; empty: none
    QTest::newRow("web page") << "http://example.com/links.htm?a=1&b=2" << true << "http://example.com/links.htm?a=1&b=2" << "";
    QTest::newRow("https") << "https://example.com/" << true << "https://example.com/" << "";
    QTest::newRow("script address") << "javascript:alert(1)" << true << "" << "URL Failed";
    QTest::newRow("shell text") << "http://x; rm -rf ~" << true << "" << "URL Failed";
    QTest::newRow("other scheme") << "ftp://example.com/" << true << "" << "URL Failed";
    // Here the address does reach the opener, which reports failure; the refused addresses above
    // never get that far and bring the other warning.
    QTest::newRow("no browser") << "http://example.com/" << false << "http://example.com/" << "Browser Not Found";
}

void tst_CommonFunctions::openWebBrowser()
{
    QFETCH(QString, url);
    QFETCH(bool, browserOpens);
    QFETCH(QString, opened);
    QFETCH(QString, boxTitle);
    QStringList reached;
    sys::setUrlOpener([&](const QUrl &u) {
        reached << u.toString(QUrl::FullyEncoded);
        return browserOpens;
    });
    vb::ScriptedDialogs d;
    if (!boxTitle.isEmpty())
        d.answer(vb::vbOK);
    OpenWebBrowser(url);
    // The opener refers to locals of this slot, so it is removed before the first comparison,
    // which returns from the slot when it fails.
    sys::setUrlOpener(nullptr);
    // An empty column means the opener was not called at all, hence an empty list and not a list
    // with one empty string. A second call would fail here too.
    QCOMPARE(reached, opened.isEmpty() ? QStringList() : QStringList{opened});
    QVERIFY(d.unexpected().isEmpty());
    if (!boxTitle.isEmpty()) {
        QCOMPARE(d.shown().size(), 1);
        QCOMPARE(d.shown().first().title, boxTitle);
        QCOMPARE(d.shown().first().text, boxTitle == u"URL Failed" ? QStringLiteral("Web Page not Opened")
                                                                    : QStringLiteral("Could not find associated Browser"));
        QCOMPARE(vb::iconOf(d.shown().first().style), int(vb::vbExclamation));
    }
}

void tst_CommonFunctions::diskFreeBytes()
{
    vb::ScriptedDialogs d;
    QVERIFY(DiskFreeBytes(QDir::tempPath()) > 0);
    QVERIFY(d.shown().isEmpty());
    // Queued only now, so the successful call above had to manage without a box.
    d.answer(vb::vbOK);
    QCOMPARE(DiskFreeBytes(QStringLiteral("/no/such/folder")), -1);
    QCOMPARE(d.shown().size(), 1);
    // Only the end of the text is compared; the wording in front of it is left open.
    QVERIFY(d.shown().first().text.endsWith(QStringLiteral("\n\nError determining disk space free for drive /no/such/folder")));
}

QTEST_MAIN(tst_CommonFunctions)
#include "tst_commonfunctions.moc"
