#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The HTML links page of a site, written from the rows of its link view:
// every database text escaped and isolated in its own direction, addresses
// linked only when they are web addresses, the page declared UTF-8, CR LF
// line ends.
namespace linkspage {

struct Row {
    int status = 0;
    QString title;
    QString homePage;
    QString description;
    QString category; // empty when the link has none
};

constexpr int kActive = 2;

// The section a row belongs to: its category, or "Miscellaneous".
QString CategoryName(const QString &category);

// Whether two category names head one section. The link view orders its
// rows by category as the database compares texts (letter case aside), so
// the page compares them the same way: "Books" and "books" are one section.
bool SameSection(const QString &a, const QString &b);

// &, <, > and " as character references.
QString Escape(const QString &text);

// The category list (with its rules), one entry per section of the page,
// in page order; each line ended by CR LF.
QString TocText(const QVector<Row> &rows);

// How many rows the page lists (the Active ones).
int ActiveCount(const QVector<Row> &rows);

// The whole page, UTF-8.
QByteArray PageBytes(const QString &site, const QVector<Row> &rows);

} // namespace linkspage
