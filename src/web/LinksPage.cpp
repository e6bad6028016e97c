/*
 * Writes a site's links page as UTF-8 bytes, from rows that must arrive grouped by category.
 * PageBytes runs the parts in page order, and each helper appends to the one QByteArray passed
 * along, so the order of calls is the order of the HTML. The category list and the table both skip
 * rows that are not active and compare neighbouring category names, which keeps list entries and
 * headings in step. Escape and TocText reuse the same helpers and convert the bytes back to text.
 */
#include "web/LinksPage.h"

#include "web/HarvestRules.h"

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

void line(QByteArray &out, const char *ascii)
{
    out += ascii;
    out += "\r\n";
}

// The link target is the escaped category name, the same text putHeading uses as its anchor name.
// Change both together or the entries lead nowhere.
void putTocEntry(QByteArray &out, const QString &c)
{
    put(out, "<font face=\"Arial\" size=\"3\"><a href=\"#");
    putEscaped(out, c);
    put(out, "\">");
    putEscaped(out, c);
    put(out, "</a><br>\r\n");
}

void putToc(QByteArray &out, const QVector<Row> &rows)
{
    line(out, "<hr width=\"450\" align=\"left\">");
    line(out, "<p><font face=\"Arial\">The following categories are available:</font></p>");
    put(out, "<p>");
    // CategoryName does not return an empty text, so the first active row differs from this and
    // gets an entry. Only neighbours are compared: rows in the order A, B, A would list A twice.
    QString last;
    for (const Row &r : rows) {
        if (r.status != kActive)
            continue;
        const QString c = CategoryName(r.category);
        if (c == last)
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
    // The declared charset has to agree with putEscaped, which writes UTF-8.
    line(out, "    <META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    put(out, "    <TITLE>");
    putEscaped(out, site);
    line(out, " Links Page</TITLE>");
    line(out, "</HEAD>");
    line(out, "");
    line(out, "<BODY>");
    line(out, "");
    // The name "Top" is the target of the link that putReturn writes after a section.
    put(out, "<p><font size=\"5\" face=\"Arial\"><a name=\"Top\">");
    putEscaped(out, site);
    line(out, " Links Page</font></p>");
    line(out, "");
}

void putHeading(QByteArray &out, const QString &c)
{
    put(out, "    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"3\"><b><a name=\"");
    putEscaped(out, c);
    put(out, "\">");
    putEscaped(out, c);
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
        // The address stands in double quotes, which putEscaped replaces, so a quote in the data
        // cannot end the attribute. Single quotes are not replaced, so an attribute in single
        // quotes would not be protected.
        put(out, "<a href=\"");
        putEscaped(out, r.homePage);
        put(out, "\">");
        putEscaped(out, r.title);
        line(out, "</a><br>");
    } else {
        putEscaped(out, r.title);
        if (!r.homePage.isEmpty()) {
            put(out, " (");
            putEscaped(out, r.homePage);
            put(out, ")");
        }
        line(out, "<br>");
    }
    put(out, "        ");
    putEscaped(out, r.description);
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

// Without an active row the page is still complete, with an empty category list and an empty
// table.
QByteArray PageBytes(const QString &site, const QVector<Row> &rows)
{
    QByteArray out;
    // About what a link row takes, so that the page grows without copies.
    out.reserve(4096 + rows.size() * 420);
    putHead(out, site);
    putToc(out, rows);
    line(out, "");
    line(out, "<div align=\"left\">");
    line(out, "      <table border=\"0\" width=\"450\" cellpadding=\"3\">");
    line(out, "");

    QString current;
    const qsizetype n = rows.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Row &r = rows[i];
        if (r.status != kActive)
            continue;
        const QString c = CategoryName(r.category);
        // The default name takes part in the comparison, so a row without a category and a
        // neighbour whose category is "Miscellaneous" share one section.
        if (c != current) {
            current = c;
            putHeading(out, c);
        }
        putLink(out, r);
        // A section ends where the next row, whatever its status, has
        // another category, or where the rows end.
        if (i + 1 >= n || CategoryName(rows[i + 1].category) != current)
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
