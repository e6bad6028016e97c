/*
 * Converts the link grid's column layout between three forms: the settings section, a Layout list
 * and the live grid. Loading goes from the settings through parseStored to a Layout, which
 * applyLayout puts on the grid; saving goes from currentLayout through toStored back to the
 * settings. The column table supplies the valid keys and the default widths. Order in a Layout is
 * display order throughout, so no position is stored.
 */
#include "mainwindow/LinkGridLayout.h"

#include "platform/grid/DataGrid.h"
#include "platform/runtime/App.h"
#include "platform/settings/SettingsStore.h"

#include <QSet>
#include <algorithm>

namespace linkgrid {

const QList<ColumnDesign> &columns()
{
    // The rows must stay in the order of the col... enum, which indexes this list. The keys are
    // also the names in the settings: after a key is changed, values stored under the old one are
    // skipped.
    static const QList<ColumnDesign> c = {
        {"E-mail Queue", "*EmailQueue", 540},
        {"Test Queue", "*TestQueue", 540},
        {"Website", "Title", 1904},
        {"Description", "Description", 1814},
        {"Home Page", "HomePage", 1800},
        {"Link Page", "LinkPage", 1814},
        {"Image", "ImageFile", 1814},
        {"Webmaster", "FullName", 1814},
        {"E-mail Address", "Email", 1814},
        {"Offers", "*Offers", 585},
        {"Status", "*Status", 585},
        {"Results", "*TestResults", 675},
        {"SiteName", "~SiteName", 1814},
        {"~LinkID", "~LinkID", 1814},
        {"Note", "Notes", 480},
        {"EmailQueueValue", "~EmailQueueValue", 1814},
        {"*TestQueueValue", "~TestQueueValue", 1814},
        {"*StatusValue", "~StatusValue", 1814},
        {"*ResultsValue", "~ResultsValue", 1814},
        {"*CommentsValue", "~CommentsValue", 1814},
        {"Category", "Category", 1814},
    };
    return c;
}

Layout defaultLayout()
{
    const QList<ColumnDesign> &c = columns();
    Layout l;
    // The sequence here is the left-to-right order on screen, not just a selection.
    for (int index : {colEmailQueue, colTestQueue, colTitle, colHomePage, colOffers, colStatus, colResults, colNotes})
        l.append({QString::fromLatin1(c[index].key), c[index].width});
    return l;
}

bool isDefaultKey(const QString &key)
{
    const Layout d = defaultLayout();
    return std::any_of(d.begin(), d.end(), [&](const Item &i) { return i.key == key; });
}

Layout parseLayout(const QList<QPair<QString, QString>> &stored)
{
    const Layout l = parseStored(stored);
    return l.isEmpty() ? defaultLayout() : l;
}

Layout parseStored(const QList<QPair<QString, QString>> &stored)
{
    QSet<QString> known;
    for (const ColumnDesign &c : columns())
        if (!isHiddenKey(QString::fromLatin1(c.key)))
            known.insert(QString::fromLatin1(c.key));
    Layout l;
    QSet<QString> taken;
    for (const auto &[key, value] : stored) {
        if (!known.contains(key) || taken.contains(key))
            continue;
        bool ok = false;
        const int width = value.trimmed().toInt(&ok);
        if (!ok || width <= 0 || width > 32767)
            continue;
        // A key counts as taken only once its width was accepted, so a bad entry does not block a
        // later good one. "Title" with "abc", then "900", then "500" gives Title at 900: the first
        // is no number and the third is a repeat.
        taken.insert(key);
        l.append({key, width});
    }
    return l;
}

void applyLayout(grid::DataGrid &grid, const Layout &layout)
{
    grid.setRedraw(false);
    // Everything is hidden first, so columns shown earlier but absent from the layout disappear.
    for (int i = 0; i < grid.columnCount(); ++i)
        grid.column(i).setVisible(false);
    int position = 0;
    for (const Item &item : layout) {
        grid::Column *c = grid.findColumn(item.key);
        if (!c)
            continue;
        c->setVisible(true);
        // The position advances only for keys the grid has, so an unknown key leaves no gap: with
        // the second of three missing, the others get 0 and 1.
        c->setPosition(position++);
        c->setWidth(item.width);
    }
    grid.setRedraw(true);
}

void fitHeadings(grid::DataGrid &grid)
{
    grid.setRedraw(false);
    for (int i = 0; i < grid.columnCount(); ++i) {
        grid::Column &c = grid.column(i);
        // Widths only grow here. They are the grid's real widths, so a later currentLayout returns
        // the widened values.
        if (c.visible())
            c.setWidth(std::max(c.width(), grid.headingWidth(i)));
    }
    grid.setRedraw(true);
}

Layout currentLayout(const grid::DataGrid &grid)
{
    QList<const grid::Column *> shown;
    for (int i = 0; i < grid.columnCount(); ++i)
        if (grid.column(i).visible() && !isHiddenKey(grid.column(i).key()))
            shown.append(&grid.column(i));
    // The columns were collected by index, which need not match what is on screen, so they are
    // sorted by position; equal positions keep index order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const grid::Column *a, const grid::Column *b) { return a->position() < b->position(); });
    Layout l;
    for (const grid::Column *c : shown)
        l.append({c->key(), c->width()});
    return l;
}

QList<QPair<QString, QString>> toStored(const Layout &layout)
{
    QList<QPair<QString, QString>> out;
    for (const Item &i : layout)
        out.append({i.key, QString::number(i.width)});
    return out;
}

QString sectionName() { return QStringLiteral("LinkGrid"); }

Layout loadStored()
{
    return parseLayout(vb::GetAllSettings(vb::App::ProductName(), sectionName()));
}

Layout storedLayout()
{
    return parseStored(vb::GetAllSettings(vb::App::ProductName(), sectionName()));
}

void saveStored(const Layout &layout)
{
    // The old section goes first, otherwise columns no longer shown would keep their values and
    // reappear at the next load. Saving an empty layout leaves no values, after which loadStored
    // gives the default layout and storedLayout an empty one.
    vb::DeleteSetting(vb::App::ProductName(), sectionName());
    for (const auto &[key, value] : toStored(layout))
        vb::SaveSetting(vb::App::ProductName(), sectionName(), key, value);
}

} // namespace linkgrid
