#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace grid {
class DataGrid;
}

// The link grid's columns and the user's column layout: what is stored in
// the settings section "LinkGrid" (one value per shown column, in display
// order: the column's key and its width in twips) and how it is applied.
namespace linkgrid {

// The grid's 21 columns by index.
struct ColumnDesign {
    const char *caption;
    const char *key;
    int width; // twips
};
const QList<ColumnDesign> &columns();
constexpr int kColumnCount = 21;
// Columns by what they hold.
enum : int {
    colEmailQueue = 0, colTestQueue = 1, colTitle = 2, colDescription = 3, colHomePage = 4, colLinkPage = 5,
    colImageFile = 6, colFullName = 7, colEmail = 8, colOffers = 9, colStatus = 10, colResults = 11,
    colSiteName = 12, colLinkID = 13, colNotes = 14, colEmailQueueValue = 15, colTestQueueValue = 16,
    colStatusValue = 17, colResultsValue = 18, colCommentsValue = 19, colCategory = 20,
};

// A column shown in the layout, left to right.
struct Item {
    QString key;
    int width = 0;
    bool operator==(const Item &) const = default;
};
using Layout = QList<Item>;

// The eight columns shown when nothing is stored.
Layout defaultLayout();
bool isDefaultKey(const QString &key);
// Keys starting with "~" are never shown or offered.
inline bool isHiddenKey(const QString &key) { return key.startsWith(u'~'); }
// Keys starting with "*" are not offered once removed (until Default).
inline bool isStarredKey(const QString &key) { return key.startsWith(u'*'); }

// Reads a stored section. Each value is taken on its own: a name that is no
// column's key (or a key never shown), a key already taken, a width that is
// not a whole number or lies outside 1 to 32767 twips is skipped, and the
// rest still applies. No usable value: the default layout.
Layout parseLayout(const QList<QPair<QString, QString>> &stored);
// The same without the default: empty when no value is usable.
Layout parseStored(const QList<QPair<QString, QString>> &stored);

// Shows exactly the layout's columns in its order with its widths.
void applyLayout(grid::DataGrid &grid, const Layout &layout);
// Widens each shown column whose heading needs more room than its width.
void fitHeadings(grid::DataGrid &grid);
// The visible columns in display order with their widths.
Layout currentLayout(const grid::DataGrid &grid);
// As stored: key and width as decimal text, in display order.
QList<QPair<QString, QString>> toStored(const Layout &layout);

// The section name and its use through the settings store.
QString sectionName();
Layout loadStored();
// The stored layout, empty when nothing usable is stored.
Layout storedLayout();
void saveStored(const Layout &layout);

} // namespace linkgrid
