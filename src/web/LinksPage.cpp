#include "web/LinksPage.h"

#include "platform/dao/Criterion.h"
#include "web/HarvestRules.h"

#include <QUrl>

namespace linkspage {

namespace {

const QString kCrlf = QStringLiteral("\r\n");

// Appends text escaped, straight into the page's bytes.
void putEscaped(QByteArray &out, const QString &text)
{
    // Start of the stretch not yet written. For "a<b" the loop writes "a" and "&lt;" and sets this
    // to 2, and the code after the loop writes "b". Cuts fall only beside the four ASCII
    // characters, so a surrogate pair is not split before toUtf8.
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const char *ref = nullptr;
        switch (c) {
        case u'&': ref = "&amp;"; break;
        case u'<': ref = "&lt;"; break;
        case u'>': ref = "&gt;"; break;
        case u'"': ref = "&quot;"; break;
        // Continues the for loop, not just the switch: ordinary characters wait to be copied as
        // part of a longer stretch.
        default: continue;
        }
        out += QStringView(text).mid(from, i - from).toUtf8();
        out += ref;
        from = i + 1;
    }
    // Still 0 means nothing was replaced, since a replacement sets it to at least 1; the whole
    // text then goes out in one piece.
    if (from == 0)
        out += text.toUtf8();
    else
        out += QStringView(text).mid(from).toUtf8();
}

void put(QByteArray &out, const char *ascii) { out += ascii; }

// A text of the database shown on the page: isolated in its own direction,
// so that a right-to-left mark in one title cannot turn what follows it
// around. An empty text is written as nothing.
void putText(QByteArray &out, const QString &text)
{
    if (text.isEmpty())
        return;
    put(out, "<bdi>");
    putEscaped(out, text);
    put(out, "</bdi>");
}

// An address in an href: the characters an address may not hold literally
// (blanks, quotes, angle brackets, letters beyond ASCII) percent-encoded,
// the way a browser would send them.
void putAddress(QByteArray &out, const QString &address)
{
    putEscaped(out, QString::fromLatin1(QUrl(address, QUrl::TolerantMode).toEncoded()));
}

// The jump to a section: its name percent-encoded, which the browser
// decodes again to find the anchor.
void putJump(QByteArray &out, const QString &section)
{
    put(out, "#");
    putEscaped(out, QString::fromLatin1(QUrl::toPercentEncoding(section)));
}

void line(QByteArray &out, const char *ascii)
{
    out += ascii;
    out += "\r\n";
}

void putTocEntry(QByteArray &out, const QString &c)
{
    put(out, "<font face=\"Arial\" size=\"3\"><a href=\"");
    putJump(out, c);
    put(out, "\">");
    putText(out, c);
    put(out, "</a></font><br>\r\n");
}

void putToc(QByteArray &out, const QVector<Row> &rows)
{
    line(out, "<hr width=\"450\" align=\"left\">");
    line(out, "<p><font face=\"Arial\">The following categories are available:</font></p>");
    put(out, "<p>");
    QString last;
    for (const Row &r : rows) {
        if (r.status != kActive)
            continue;
        const QString c = CategoryName(r.category);
        if (SameSection(c, last))
            continue;
        putTocEntry(out, c);
        last = c;
    }
    line(out, "</p>");
    line(out, "<hr width=\"450\" align=\"left\">");
}

void putHead(QByteArray &out, const QString &site)
{
    line(out, "<!-- This document was created by Pairweave Ultrel -->");
    line(out, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\" >");
    line(out, "");
    line(out, "<HTML>");
    line(out, "<HEAD>");
    line(out, "    <META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    // The title is plain text: Unicode's own isolate marks stand in for
    // the <bdi> of the body.
    put(out, "    <TITLE>");
    putEscaped(out, QChar(0x2068) + site + QChar(0x2069));
    line(out, " Links Page</TITLE>");
    line(out, "</HEAD>");
    line(out, "");
    line(out, "<BODY>");
    line(out, "");
    put(out, "<p><font size=\"5\" face=\"Arial\"><a name=\"Top\">");
    putText(out, site);
    line(out, " Links Page</a></font></p>");
    line(out, "");
}

void putHeading(QByteArray &out, const QString &c)
{
    put(out, "    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"3\"><b><a name=\"");
    putEscaped(out, c);
    put(out, "\">");
    putText(out, c);
    line(out, "</a></b></font></td>      </tr>");
    line(out, "");
}

void putLink(QByteArray &out, const Row &r)
{
    line(out, "    <tr>");
    line(out, "      <td><font face=\"Arial\" size=\"2\">&nbsp;</font></td>");
    put(out, "      <td><font face=\"Arial\" size=\"2\">");
    // Only a web address becomes a link: anything else (a script, a file
    // of the reader's own computer) is shown as text.
    if (!r.homePage.isEmpty() && harvest::IsWebAddress(r.homePage)) {
        put(out, "<a href=\"");
        putAddress(out, r.homePage);
        put(out, "\">");
        putText(out, r.title);
        line(out, "</a><br>");
    } else {
        putText(out, r.title);
        if (!r.homePage.isEmpty()) {
            put(out, " (");
            putText(out, r.homePage);
            put(out, ")");
        }
        line(out, "<br>");
    }
    put(out, "        ");
    putText(out, r.description);
    line(out, "</font></td>");
    line(out, "    </tr>");
    line(out, "");
}

void putReturn(QByteArray &out)
{
    line(out, "    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"1\"><a href=\"#Top\">Return to top</a></font></td>      </tr>");
    line(out, "");
}

} // namespace

QString CategoryName(const QString &category)
{
    return category.isEmpty() ? QStringLiteral("Miscellaneous") : category;
}

bool SameSection(const QString &a, const QString &b) { return dao::compareText(a, b) == 0; }

QString Escape(const QString &text)
{
    QByteArray b;
    putEscaped(b, text);
    return QString::fromUtf8(b);
}

QString TocText(const QVector<Row> &rows)
{
    QByteArray b;
    putToc(b, rows);
    return QString::fromUtf8(b);
}

int ActiveCount(const QVector<Row> &rows)
{
    int n = 0;
    for (const Row &r : rows)
        n += r.status == kActive;
    return n;
}

QByteArray PageBytes(const QString &site, const QVector<Row> &rows)
{
    QByteArray out;
    // About what a link row takes, so that the page grows without copies.
    out.reserve(4096 + rows.size() * 420);
    putHead(out, site);
    putToc(out, rows);
    line(out, "");
    line(out, "<div align=\"left\">");
    // A table for layout only, which an empty summary tells readers.
    line(out, "      <table border=\"0\" width=\"450\" cellpadding=\"3\" summary=\"\">");
    line(out, "");

    QString current;
    const qsizetype n = rows.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Row &r = rows[i];
        if (r.status != kActive)
            continue;
        const QString c = CategoryName(r.category);
        if (!SameSection(c, current)) {
            current = c;
            putHeading(out, c);
        }
        putLink(out, r);
        // A section ends where the next row, whatever its status, has
        // another category, or where the rows end.
        if (i + 1 >= n || !SameSection(CategoryName(rows[i + 1].category), current))
            putReturn(out);
    }

    line(out, "      </table>");
    line(out, "</div>");
    line(out, "<p><font face=\"Arial\"><br>");
    line(out, "</font></p>");
    line(out, "");
    line(out, "");
    line(out, "</BODY>");
    line(out, "</HTML>");
    return out;
}

} // namespace linkspage
